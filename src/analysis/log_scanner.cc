#include "analysis/log_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "analysis/scan_bytes.h"

namespace korven::analysis {

namespace {

constexpr std::string_view kHeaderMarker = ">>> This callers log was started at ";
constexpr std::string_view kOnMarker = " on ";

// Where the hour and the date stand, counted from the leading space of " called at ".
constexpr std::size_t kHourOffset = 11;
constexpr std::size_t kHourLength = 2;
constexpr std::size_t kDateOffset = 23;
constexpr std::size_t kDateLength = 8;
constexpr std::size_t kFromDateOffset = kOnMarker.size();

constexpr int kProgressRow = 13;
constexpr int kProgressLabelColumn = 5;
constexpr int kProgressNumberColumn = 23;
constexpr std::string_view kProgressLabel = "Processing Caller ";

constexpr std::size_t kCallerNumberLength = 50;

// The fast scan writes the caller numbers to the console in batches: it keeps what its writes
// would have left from column 23 on, and hands that over every kRecordsPerConsoleUpdate
// records and at its end. The console then holds exactly what one write per record leaves,
// which is what the plain scan does.
constexpr unsigned kRecordsPerConsoleUpdate = 64;

// Row 13 from column 23 on as the writes of "#%s" leave it, before the bytes are made safe
// for the console. The current record's caller number stands after the '#'.
struct ProgressField {
  std::array<char, 1 + kCallerNumberLength> cells{'#'};
  std::size_t touched = 0;   // cells written so far: the longest "#%s" yet
  std::size_t last = 0;      // length of the latest "#%s"
  unsigned unshown = 0;      // records since the console was last updated
};

// A line read takes at most kLineLimit characters and leaves room for its terminator.
using LineBuffer = std::array<char, platform::kLineLimit + 1>;

struct ScanContext {
  bool skip_local_logons;
  bool batched_progress;  // numbers shown through `progress`, else written one by one
  HourTally& tally;
  DateRange& range;
  platform::Console& console;
  FixedText<kCallerNumberLength> caller_number{};
  ProgressField progress{};
  LineBuffer line{};
  ByteMaps maps{};
  std::array<std::uint16_t, kBitListSize> candidates{};  // where "CALLER #" may start
  std::size_t window_size = kMappedBytes;                 // bytes the fast path maps at once
  ScanStatistics statistics{};
};

bool skips_local_logons(const run::RunSettings& settings) {
  const std::string_view choice = settings.local_logon_choice.view();
  return !choice.empty() && (choice[0] == 'N' || choice[0] == 'n');
}

bool is_control(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte < 0x20 || byte == 0x7F;
}

// What follows the first `from` characters of text (nothing when text is shorter).
std::string_view rest_of(std::string_view text, std::size_t from) {
  from = std::min(from, text.size());
  return {text.data() + from, text.size() - from};
}

// A line's text without its line end. Every marker, number and date is taken from this.
std::string_view body_of(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each byte of x below 0x20 or equal to 0x7F. Exact up to the lowest such
// byte; above it a byte may be flagged that is not.
std::uint64_t control_flags(std::uint64_t x) {
  const std::uint64_t below_space = (x - kEveryByte * 0x20) & ~x & kHighBits;
  const std::uint64_t del = x ^ (kEveryByte * 0x7F);
  return below_space | ((del - kEveryByte) & ~del & kHighBits);
}

// The high bit of each space of x, exact up to the lowest space.
std::uint64_t space_flags(std::uint64_t x) {
  const std::uint64_t y = x ^ (kEveryByte * ' ');
  return (y - kEveryByte) & ~y & kHighBits;
}

// Copies up to kDateLength characters of body from `from` on, each control byte as '?'.
[[gnu::always_inline]] inline void copy_date(std::string_view body, std::size_t from,
                                             FixedText<kDateLength>& date) {
  static_assert(kDateLength == sizeof(std::uint64_t));
  if (from + kDateLength <= body.size()) {  // the usual case, in one piece
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, body.data() + from, kDateLength);
    if (control_flags(bytes) == 0) {
      date.assign(std::string_view(body.data() + from, kDateLength));
      return;
    }
  }
  std::array<char, kDateLength> copied{};
  std::size_t length = 0;
  for (std::size_t i = from; i < body.size() && length < kDateLength; ++i) {
    copied[length++] = is_control(body[i]) ? '?' : body[i];
  }
  date.assign(std::string_view(copied.data(), length));
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading white space, one sign, then digits up to the first other character; no digit gives 0.
[[gnu::always_inline]] inline int read_decimal(std::string_view text) {
  if (text.size() == 2 && is_digit(text[0]) && is_digit(text[1])) {
    return (text[0] - '0') * 10 + (text[1] - '0');  // the usual case
  }
  std::size_t i = 0;
  while (i < text.size() && is_white_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

void start_progress_line(platform::Console& console) {
  platform::console_move(console, 1, kProgressRow);
  platform::console_clear_to_end_of_row(console);
  platform::console_move(console, kProgressLabelColumn, kProgressRow);
  platform::console_write(console, kProgressLabel);
}

void show_progress(ScanContext& scan) {
  ProgressField& progress = scan.progress;
  if (progress.unshown == 0) return;
  std::array<char, 1 + kCallerNumberLength> safe{};
  const std::string_view shown = platform::sanitize_for_console(
      std::string_view(progress.cells.data(), progress.touched), safe);
  platform::console_move(scan.console, kProgressNumberColumn, kProgressRow);
  platform::console_write(scan.console, shown);
  platform::console_move(scan.console, kProgressNumberColumn + static_cast<int>(progress.last),
                         kProgressRow);
  progress.unshown = 0;
}

// Writes "#%s" with the caller number at column 23 of row 13, as the plain scan does.
void write_caller_number(ScanContext& scan, std::string_view rest) {
  std::array<char, kCallerNumberLength> number{};
  std::size_t length = 0;
  for (const char character : rest) {
    if (character == ' ') continue;
    if (length == number.size()) break;
    number[length++] = character;
  }
  scan.caller_number.assign(std::string_view(number.data(), length));
  std::array<char, 1 + kCallerNumberLength> shown{'#'};
  const std::string_view safe = platform::sanitize_for_console(
      scan.caller_number.view(), std::span<char>(shown).subspan(1));
  platform::console_move(scan.console, kProgressNumberColumn, kProgressRow);
  platform::console_write(scan.console, std::string_view(shown.data(), 1 + safe.size()));
}

// The same into the kept cells; those past the number keep what longer numbers left there.
// Bytes up to readable_end may be read.
[[gnu::always_inline]] inline void keep_caller_number(ScanContext& scan, std::string_view rest,
                                                      const char* readable_end) {
  ProgressField& progress = scan.progress;
  std::size_t from = 0;
  while (from < rest.size() && rest[from] == ' ') ++from;
  const std::size_t count = rest.size() - from;
  std::size_t length = 1;  // after the '#'
  std::uint64_t bytes = 0;
  if (count <= sizeof bytes && readable_end - (rest.data() + from) >= 8) {
    // The usual short number: its bytes go in at once, unless a space stands among them.
    std::memcpy(&bytes, rest.data() + from, sizeof bytes);
    const std::uint64_t taken = count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    if ((space_flags(bytes) & taken) == 0) {
      std::uint64_t cells = 0;
      std::memcpy(&cells, progress.cells.data() + 1, sizeof cells);
      cells = (bytes & taken) | (cells & ~taken);
      std::memcpy(progress.cells.data() + 1, &cells, sizeof cells);
      length += count;
      from = rest.size();
    }
  }
  for (; from < rest.size() && length < progress.cells.size(); ++from) {
    if (rest[from] != ' ') progress.cells[length++] = rest[from];
  }
  progress.last = length;
  progress.touched = std::max(progress.touched, progress.last);
  if (++progress.unshown == kRecordsPerConsoleUpdate) show_progress(scan);
}

// The first line of a record: takes and shows its caller number and empties the to-date.
// `marker` is where the first "CALLER #" of body starts; bytes up to readable_end, past the
// end of body, may be read.
[[gnu::always_inline]] inline void begin_record(ScanContext& scan, std::string_view body,
                                                std::size_t marker, const char* readable_end) {
  const std::string_view rest = rest_of(body, marker + kCallerMarker.size());
  if (scan.batched_progress) {
    keep_caller_number(scan, rest, readable_end);
  } else {
    write_caller_number(scan, rest);
  }
  scan.range.to_date.clear();
}

struct CalledAtMarkers {
  std::size_t called_at = std::string_view::npos;  // the first " called at "
  bool using_node = false;
  bool local_logon = false;
};

CalledAtMarkers find_called_at_markers(std::string_view body) {
  return {body.find(kCalledAtMarker), body.find(kUsingNodeMarker) != std::string_view::npos,
          body.find(kLocalLogonMarker) != std::string_view::npos};
}

// The called-at line of a record: its date, and unless it is an excluded local logon, its count.
// A line without both markers, or an hour outside 00 to 23, counts in the total only.
[[gnu::always_inline]] inline void finish_record(ScanContext& scan, std::string_view body,
                                                 const CalledAtMarkers& markers) {
  const std::size_t called_at_offset = markers.called_at;
  const bool usable = called_at_offset != std::string_view::npos && markers.using_node;
  if (usable) copy_date(body, called_at_offset + kDateOffset, scan.range.to_date);
  if (!scan.range.from_date_known) {
    scan.range.from_date = scan.range.to_date;
    scan.range.from_date_known = true;
  }
  if (scan.skip_local_logons && markers.local_logon) return;
  ++scan.tally.total;
  if (!usable) return;
  const std::string_view hour_text =
      rest_of(body, called_at_offset + kHourOffset).substr(0, kHourLength);
  const int hour = read_decimal(hour_text);
  if (hour >= 0 && hour < static_cast<int>(scan.tally.counts.size())) {
    ++scan.tally.counts[static_cast<std::size_t>(hour)];
  }
}

// ---- The plain scan ---------------------------------------------------------------------------

enum class LineStep {
  kEndOfLog,    // nothing more could be read
  kEndedLine,   // the last read delivered a line end
  kInsideLine,  // the last read stopped inside a line (its limit, or the end of the log)
};

LineStep step_of(std::string_view text) {
  return !text.empty() && text.back() == '\n' ? LineStep::kEndedLine : LineStep::kInsideLine;
}

// One step of the plain scan: reads a line, and when it begins a record, its called-at line.
LineStep scan_next_line(platform::InputStream& log, ScanContext& scan) {
  const std::optional<std::size_t> length = platform::read_line(log, scan.line, scan.line.size());
  if (!length) return LineStep::kEndOfLog;
  std::string_view text(scan.line.data(), *length);
  const std::size_t marker = text.find(kCallerMarker);
  if (marker == std::string_view::npos) return step_of(text);
  begin_record(scan, body_of(text), marker, scan.line.data() + scan.line.size());
  // When the log ends here the buffer still holds the record's first line, which then stands in
  // for the called-at line.
  if (const std::optional<std::size_t> next =
          platform::read_line(log, scan.line, scan.line.size())) {
    text = std::string_view(scan.line.data(), *next);
  }
  const std::string_view body = body_of(text);
  finish_record(scan, body, find_called_at_markers(body));
  ++scan.statistics.records_by_lines;
  return step_of(text);
}

// ---- The fast path ----------------------------------------------------------------------------
//
// It works on the buffered raw bytes and does what the line reads would do wherever that is
// plain. In a stretch without irregular bytes (a Ctrl-Z, or a CR not directly before LF), line
// reads deliver the lines as they stand minus the CR of each CR LF; a line without "CALLER #"
// in its raw bytes has none in any of its pieces either, so only the two lines of a record need
// their length checked against the read limit. Everything else is left to scan_next_line.
//
// Positions are indexes into the unread bytes; `at` is always where the next line read would
// start. The maps of a window cover [window, window + kMappedBytes).

// 64 bits of map from bit i on, bit i lowest. Reads map[i / 64 + 1], which ByteMaps provides.
[[gnu::always_inline]] inline std::uint64_t bits_from(std::span<const std::uint64_t> map, std::size_t i) {
  const std::size_t word = i / 64;
  const std::size_t shift = i % 64;
  return map[word] >> shift | (map[word + 1] << (63 - shift)) << 1;
}

// next_bit where the 64 bits from `from` on hold none.
std::size_t next_bit_far(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  for (std::size_t word = from / 64 + 1; 64 * word < to; ++word) {
    if (map[word] != 0) {
      return std::min(to, 64 * word + static_cast<std::size_t>(std::countr_zero(map[word])));
    }
  }
  return to;
}

// The first set bit of map in [from, to) (bit indexes, to at most kMappedBytes), or `to`.
[[gnu::always_inline]] inline std::size_t next_bit(std::span<const std::uint64_t> map,
                                                  std::size_t from, std::size_t to) {
  if (from >= to) return to;
  if (const std::uint64_t near = bits_from(map, from); near != 0) {
    return std::min(to, from + static_cast<std::size_t>(std::countr_zero(near)));
  }
  return next_bit_far(map, from, to);
}

// The index one past the last set bit of map in [from, to), or `from`: the start of the line
// that holds byte `to`, when `from` is where a line read starts.
std::size_t after_last_bit(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  while (to > from) {
    const std::size_t word = (to - 1) / 64;
    std::uint64_t bits = map[word];
    const std::size_t used = to - 64 * word;  // bits of this word below `to`
    if (used < 64) bits &= (std::uint64_t{1} << used) - 1;
    if (bits != 0) {
      const std::size_t found = 64 * word + 63 - static_cast<std::size_t>(std::countl_zero(bits));
      return std::max(from, found + 1);
    }
    to = 64 * word;
  }
  return from;
}

// The body of the regular line [start, newline] as one read delivers it, or nothing when the
// read limit would cut it.
std::optional<std::string_view> regular_line_body(const char* bytes, std::size_t start,
                                                  std::size_t newline) {
  std::size_t body_end = newline;
  if (body_end > start && bytes[body_end - 1] == '\r') --body_end;
  if (body_end - start + 1 > platform::kLineLimit) return std::nullopt;
  return std::string_view(bytes + start, body_end - start);
}

// Notes the marker, if any, that starts at body[at], a space followed by 'c', 'u' or 'L'.
void note_marker(std::string_view body, std::size_t at, CalledAtMarkers& found) {
  const std::string_view rest = rest_of(body, at);
  if (rest.size() < 2) return;
  switch (rest[1]) {
    case kCalledAtMarker[1]:
      if (found.called_at == std::string_view::npos && rest.starts_with(kCalledAtMarker)) {
        found.called_at = at;
      }
      break;
    case kUsingNodeMarker[1]:
      found.using_node = found.using_node || rest.starts_with(kUsingNodeMarker);
      break;
    case kLocalLogonMarker[1]:
      found.local_logon = found.local_logon || rest.starts_with(kLocalLogonMarker);
      break;
    default:
      break;
  }
}

// The markers of a regular called-at line body that starts at bit index `from` of the maps.
CalledAtMarkers mapped_called_at_markers(const ByteMaps& maps, std::size_t from,
                                         std::string_view body) {
  CalledAtMarkers found;
  if (body.size() <= 64) {
    // The usual line holds two candidates: " called at " and, after it, " using Node ".
    std::uint64_t bits = bits_from(maps.spaces, from);
    if (body.size() < 64) bits &= (std::uint64_t{1} << body.size()) - 1;
    const std::uint64_t after_first = bits & (bits - 1);
    if (after_first != 0 && (after_first & (after_first - 1)) == 0) {
      const std::string_view first =
          rest_of(body, static_cast<std::size_t>(std::countr_zero(bits)));
      const std::string_view second =
          rest_of(body, static_cast<std::size_t>(std::countr_zero(after_first)));
      if (first.starts_with(kCalledAtMarker) && second.starts_with(kUsingNodeMarker)) {
        return {body.size() - first.size(), true, false};
      }
    }
  }
  for (std::size_t done = 0; done < body.size(); done += 64) {
    std::uint64_t bits = bits_from(maps.spaces, from + done);
    if (body.size() - done < 64) bits &= (std::uint64_t{1} << (body.size() - done)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      note_marker(body, done + static_cast<std::size_t>(std::countr_zero(bits)), found);
    }
  }
  return found;
}

bool is_caller_marker_at(const char* bytes, std::size_t at) {
  return std::memcmp(bytes + at, kCallerMarker.data(), kCallerMarker.size()) == 0;
}

// The smallest window: where the fast path keeps stopping short (a stray CR in every line,
// long caller lines), each try maps little more than the line it stops at.
constexpr std::size_t kSmallestWindow = 512;

// Scans records in the buffered bytes as far as it plainly can and consumes what it scanned.
// Within a window, positions count from the window's first byte.
void scan_buffered(platform::InputStream& log, ScanContext& scan) {
  const std::span<const char> bytes = platform::unread_bytes(log);
  const ByteMaps& maps = scan.maps;
  std::size_t window = 0;  // where the current window starts in bytes
  bool stopped = false;
  bool stopped_short = false;  // before the end of the buffered bytes, or at an irregular byte
  while (!stopped) {
    const char* const base = bytes.data() + window;
    const std::size_t reach = std::min(bytes.size() - window, scan.window_size);
    const bool irregular = map_bytes(bytes, window, window + reach, scan.maps);
    // [0, regular) holds no irregular byte; past it the window ends or one stands.
    const std::size_t regular = irregular ? next_bit(maps.irregular, 0, reach) : reach;
    const bool last_window = regular < reach || window + reach == bytes.size();
    const bool at_the_end = regular == reach && window + reach == bytes.size();
    const std::size_t candidates = list_set_bits(maps.caller, (reach + 63) / 64, scan.candidates);
    std::size_t candidate = 0;
    std::size_t at = 0;
    for (;;) {
      std::size_t marker = regular;
      while (candidate < candidates) {
        const std::size_t next = scan.candidates[candidate++];
        if (next + kCallerMarker.size() > regular) break;  // no later one fits either
        if (next >= at && is_caller_marker_at(base, next)) {
          marker = next;
          break;
        }
      }
      if (marker == regular) {
        // No record starts here: go on from the start of the last, unfinished line.
        const std::size_t next = after_last_bit(maps.line_ends, at, regular);
        stopped = last_window || next == 0;
        stopped_short = stopped && !at_the_end;
        at = next;
        break;
      }
      const bool line_starts_here = (marker == at) | (base[marker - (marker > 0)] == '\n');
      const std::size_t start =
          line_starts_here ? marker : after_last_bit(maps.line_ends, at, marker);
      const std::size_t first_end = next_bit(maps.line_ends, marker + kCallerMarker.size(), regular);
      const std::size_t second_end =
          first_end == regular ? regular : next_bit(maps.line_ends, first_end + 1, regular);
      if (second_end == regular) {  // the record goes on past the window
        stopped = last_window || start == 0;
        stopped_short = stopped && !at_the_end;
        at = start;
        break;
      }
      const std::optional<std::string_view> first = regular_line_body(base, start, first_end);
      const std::optional<std::string_view> second =
          regular_line_body(base, first_end + 1, second_end);
      if (!first || !second) {
        stopped = stopped_short = true;
        at = start;
        break;
      }
      begin_record(scan, *first, marker - start, bytes.data() + bytes.size());
      finish_record(scan, *second, mapped_called_at_markers(maps, first_end + 1, *second));
      ++scan.statistics.records_from_buffer;
      at = second_end + 1;
    }
    window += at;
  }
  scan.window_size = stopped_short ? std::max(kSmallestWindow, scan.window_size / 4)
                                   : std::min(kMappedBytes, scan.window_size * 2);
  platform::consume_unread(log, window);
}

}  // namespace

void read_log_header(platform::InputStream& log, DateRange& range) {
  LineBuffer line{};
  const std::optional<std::size_t> length = platform::read_line(log, line, line.size());
  if (!length) return;
  const std::string_view body = body_of(std::string_view(line.data(), *length));
  const std::size_t on = body.find(kOnMarker);
  if (on == std::string_view::npos || body.find(kHeaderMarker) == std::string_view::npos) return;
  copy_date(body, on + kFromDateOffset, range.from_date);
  range.from_date_known = true;
}

void scan_callers_log_by_lines(platform::InputStream& log, const run::RunSettings& settings,
                               HourTally& tally, DateRange& range, platform::Console& console,
                               ScanStatistics& statistics) {
  ScanContext scan{skips_local_logons(settings), false, tally, range, console};
  start_progress_line(console);
  while (scan_next_line(log, scan) != LineStep::kEndOfLog) {
  }
  statistics = scan.statistics;
}

void scan_callers_log_by_lines(platform::InputStream& log, const run::RunSettings& settings,
                               HourTally& tally, DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log_by_lines(log, settings, tally, range, console, statistics);
}

void scan_callers_log(platform::InputStream& log, const run::RunSettings& settings,
                      HourTally& tally, DateRange& range, platform::Console& console,
                      ScanStatistics& statistics) {
  ScanContext scan{skips_local_logons(settings), true, tally, range, console};
  start_progress_line(console);
  // After a read that stopped inside a line the fast path waits for a line end, so that a very
  // long line is not mapped again and again.
  bool try_fast = true;
  for (;;) {
    if (try_fast) scan_buffered(log, scan);
    const LineStep step = scan_next_line(log, scan);
    if (step == LineStep::kEndOfLog) break;
    try_fast = step == LineStep::kEndedLine;
  }
  show_progress(scan);
  statistics = scan.statistics;
}

void scan_callers_log(platform::InputStream& log, const run::RunSettings& settings,
                      HourTally& tally, DateRange& range, platform::Console& console) {
  ScanStatistics statistics;
  scan_callers_log(log, settings, tally, range, console, statistics);
}

}  // namespace korven::analysis
