// The progress line on console row 13: "Processing Caller " and the number of each record.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/fixed_text.h"

namespace korven::analysis {

inline constexpr std::size_t kCallerNumberLength = 50;

// The fast scan writes the caller numbers to the console in batches: it keeps what its writes
// would have left from column 23 on, and hands that over every kRecordsPerConsoleUpdate
// records and at its end. The console then holds exactly what one write per record leaves,
// which is what the plain scan does.
inline constexpr unsigned kRecordsPerConsoleUpdate = 64;

// Row 13 from column 23 on as the writes of "#%s" leave it, before the bytes are made safe
// for the console. The current record's caller number stands after the '#'.
struct ProgressField {
  std::array<char, 1 + kCallerNumberLength> cells{'#'};
  std::size_t touched = 0;   // cells written so far: the longest "#%s" yet
  std::size_t last = 0;      // length of the latest "#%s"
  unsigned unshown = 0;      // records since the console was last updated
};

// Clears row 13, writes the label at column 5 and paints it at once, so that it shows even when
// no record follows for a long time.
void start_progress_line(platform::Console& console);

// Hands the kept cells to the console, if a record came since the last time.
void show_progress(platform::Console& console, ProgressField& progress);

// For a long stretch without records: shows the kept cells and lets the console paint when its
// refresh interval has passed.
void keep_progress_moving(platform::Console& console, ProgressField& progress);

// Takes the caller number from `rest`, the text after "CALLER #", every space left out, and
// writes "#%s" with it at column 23 of row 13.
void write_caller_number(platform::Console& console, std::string_view rest,
                         FixedText<kCallerNumberLength>& caller_number);

namespace progress_detail {

// The high bit of each space of x, exact up to the lowest space; never missing one.
inline std::uint64_t space_flags(std::uint64_t x) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t y = x ^ (kEveryByte * ' ');
  return (y - kEveryByte) & ~y & kHighBits;
}

// Eight bytes as one number whose low byte is the first, whatever the machine's byte order.
inline std::uint64_t load_first_low(const char* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

inline void store_first_low(char* bytes, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(bytes, &value, sizeof value);
}

}  // namespace progress_detail

// What write_caller_number would leave, into the kept cells; those past the number keep what
// longer numbers left there. Bytes up to readable_end may be read. True when the kept cells are
// due to be shown.
[[gnu::always_inline]] inline bool keep_caller_number(ProgressField& progress,
                                                      std::string_view rest,
                                                      const char* readable_end) {
  std::size_t from = 0;
  while (from < rest.size() && rest[from] == ' ') ++from;
  const std::size_t count = rest.size() - from;
  std::size_t length = 1;  // after the '#'
  if (count <= sizeof(std::uint64_t) && readable_end - (rest.data() + from) >= 8) {
    // The usual short number: its bytes go in at once, unless a space stands among them.
    const std::uint64_t bytes = progress_detail::load_first_low(rest.data() + from);
    const std::uint64_t taken =
        count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    if ((progress_detail::space_flags(bytes) & taken) == 0) {
      const std::uint64_t cells = progress_detail::load_first_low(progress.cells.data() + 1);
      progress_detail::store_first_low(progress.cells.data() + 1,
                                       (bytes & taken) | (cells & ~taken));
      length += count;
      from = rest.size();
    }
  }
  for (; from < rest.size() && length < progress.cells.size(); ++from) {
    if (rest[from] != ' ') progress.cells[length++] = rest[from];
  }
  progress.last = length;
  progress.touched = std::max(progress.touched, progress.last);
  return ++progress.unshown == kRecordsPerConsoleUpdate;
}

}  // namespace korven::analysis
