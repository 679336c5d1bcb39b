// What a scan of the callers log finds: callers per hour and the dates the log spans.
#pragma once

#include <array>
#include <cstdint>

#include "platform/fixed_text.h"

namespace korven::analysis {

struct HourTally {
  std::array<std::uint32_t, 24> counts{};  // callers per hour 00 to 23
  std::uint32_t total = 0;                 // records counted
};

struct DateRange {
  FixedText<8> from_date;
  FixedText<8> to_date;
  bool from_date_known = false;
};

}  // namespace korven::analysis
