// The scan's progress: the caller number of each record, reported to a sink that shows it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>


namespace korven::analysis {

inline constexpr std::size_t kCallerNumberLength = 50;

// Where a scan reports its progress, as a progress field that shows "#" and the caller number
// of the latest record over what longer numbers before it left. The scan calls it from its own
// thread only; what the field looks like and where it stands is the sink's.
class ProgressSink {
 public:
  // The scan begins: the field is to show that it runs, even when no record follows for long.
  virtual void begin() = 0;
  // `cells` from the '#' on are to show; the latest number ends after `latest` of them, and
  // cells past `cells` keep what they showed. Any byte may stand in the cells.
  virtual void show(std::string_view cells, std::size_t latest) = 0;
  // A long stretch without records goes on: a chance to repaint.
  virtual void keep_moving() = 0;

 protected:
  ~ProgressSink() = default;
};

// The fast scan reports the caller numbers in batches: it keeps the cells one report per record
// would have left, and hands them over every kRecordsPerProgressReport records and at its end.
// The sink then shows exactly what one report per record leaves, which the plain scan makes.
inline constexpr unsigned kRecordsPerProgressReport = 64;

// The progress field as one report of "#%s" per record leaves it.
struct ProgressField {
  std::array<char, 1 + kCallerNumberLength> cells{'#'};
  std::size_t touched = 0;   // cells written so far: the longest "#%s" yet
  std::size_t last = 0;      // length of the latest "#%s"
  unsigned unshown = 0;      // records since the sink was last given the cells
};

// Hands the kept cells to the sink, if a record came since the last time.
void show_progress(ProgressSink& sink, ProgressField& progress);

// For a long stretch without records: shows the kept cells and lets the sink repaint.
void keep_progress_moving(ProgressSink& sink, ProgressField& progress);

// Takes the caller number from `rest`, the text after "CALLER #", every space left out, and
// reports "#%s" with it on its own.
void report_caller_number(ProgressSink& sink, std::string_view rest);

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

// What report_caller_number would leave, into the kept cells; those past the number keep what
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
  return ++progress.unshown == kRecordsPerProgressReport;
}

}  // namespace korven::analysis
