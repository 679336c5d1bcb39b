/*
 * Offers the disk only as it is: the other variants get a reason to skip and a false return.
 */
#include "tests/support/disk_variant.h"

namespace korven::testing {

std::string why_no_variant(DiskVariant variant) {
  return variant == DiskVariant::kAsItIs
             ? ""
             : "Windows has no anonymous temporaries and no exchange: its temporaries are named";
}

bool make_disk_variant(DiskVariant variant) { return variant == DiskVariant::kAsItIs; }

}  // namespace korven::testing
