/*
 * Wraps pipe(): ends[0] is the read end, ends[1] the write end.
 */
#include <unistd.h>

#include "tests/support/descriptor_pipe.h"

namespace korven::testing {

DescriptorPipe open_descriptor_pipe() {
  int ends[2];
  if (pipe(ends) != 0) return {};
  return {ends[0], ends[1]};
}

}  // namespace korven::testing
