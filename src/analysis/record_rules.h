// The rules of a record that both scan paths apply: the caller number of its first line, and
// the date, hour and local-logon mark of its called-at line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/day_window.h"
#include "analysis/detail_count.h"
#include "analysis/log_markers.h"
#include "analysis/log_scanner.h"
#include "analysis/node_filter.h"
#include "analysis/progress_line.h"
#include "analysis/tally.h"
#include "platform/dos_text.h"
#include "platform/fixed_text.h"

namespace korven::analysis {

// The last date text a window of the last days read, kept for the next record, which mostly
// holds the same date.
struct LastDate {
  std::uint64_t bytes = 0;  // the 8 characters as they stand
  bool known = false;
  bool calendar = false;    // they are a calendar date, `day`
  DayNumber day = 0;
};

// What one scan works on and keeps between records. A range of a parallel scan that runs on a
// thread of its own reports no progress.
struct ScanContext {
  bool skip_local_logons;
  bool batched_progress;  // numbers kept in `progress` and shown in batches, else one by one
  HourTally& tally;
  DateRange& range;
  ProgressSink* progress_sink;
  DayWindow* days = nullptr;  // the window of the last days, or null to count every record
  const NodeList* nodes = nullptr;  // --node: count only these nodes' callers; null: every node
  DetailCount* details = nullptr;   // the details of the records counted, or null for none
  LastDate last_date{};
  ProgressField progress{};
  ScanStatistics statistics{};
};

// Hands the kept cells to the progress sink, if the scan has one.
void hand_over_progress(ScanContext& scan);

// What follows the first `from` characters of text (nothing when text is shorter).
inline std::string_view rest_of(std::string_view text, std::size_t from) {
  from = std::min(from, text.size());
  return {text.data() + from, text.size() - from};
}

// A line's text without its line end. Every marker, number and date is taken from this.
inline std::string_view body_of(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

namespace record_detail {

inline bool is_control(char character) {
  const auto byte = static_cast<unsigned char>(character);
  return byte < 0x20 || byte == 0x7F;
}

// The high bit of each byte of x below 0x20 or equal to 0x7F. Exact up to the lowest such
// byte; above it a byte may be flagged that is not, but none is ever missed.
inline std::uint64_t control_flags(std::uint64_t x) {
  constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t below_space = (x - kEveryByte * 0x20) & ~x & kHighBits;
  const std::uint64_t del = x ^ (kEveryByte * 0x7F);
  return below_space | ((del - kEveryByte) & ~del & kHighBits);
}

}  // namespace record_detail

// Copies up to kDateLength characters of body from `from` on, each control byte as '?'.
[[gnu::always_inline]] inline void copy_date(std::string_view body, std::size_t from,
                                             FixedText<kDateLength>& date) {
  static_assert(kDateLength == sizeof(std::uint64_t));
  if (from + kDateLength <= body.size()) {  // the usual case, in one piece
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, body.data() + from, kDateLength);
    if (record_detail::control_flags(bytes) == 0) {
      date.assign(std::string_view(body.data() + from, kDateLength));
      return;
    }
  }
  std::array<char, kDateLength> copied{};
  std::size_t length = 0;
  for (std::size_t i = from; i < body.size() && length < kDateLength; ++i) {
    copied[length++] = record_detail::is_control(body[i]) ? '?' : body[i];
  }
  date.assign(std::string_view(copied.data(), length));
}

// The hour: the decimal reading of its (at most two) characters.
[[gnu::always_inline]] inline int read_hour(std::string_view text) {
  if (text.size() == 2 && platform::is_decimal_digit(text[0]) &&
      platform::is_decimal_digit(text[1])) {
    return (text[0] - '0') * 10 + (text[1] - '0');  // the usual case
  }
  return static_cast<std::int32_t>(platform::read_decimal(text));
}

// The hour of a called-at line whose " called at " starts at called_at: read_hour of the two
// characters there. Two digits are the usual case, read without the views.
[[gnu::always_inline]] inline int hour_of_called_at(std::string_view body, std::size_t called_at) {
  const std::size_t at = called_at + kHourOffset;
  if (at + kHourLength <= body.size()) {
    const unsigned tens = static_cast<unsigned char>(body[at]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(body[at + 1]) - unsigned{'0'};
    if (std::max(tens, ones) < 10) return static_cast<int>(tens * 10 + ones);
  }
  return read_hour(rest_of(body, at).substr(0, kHourLength));
}

// The first line of a record: takes and reports its caller number, from `rest`, what follows
// "CALLER #" in the line's body; bytes up to readable_end, past the end of it, may be read.
[[gnu::always_inline]] inline void begin_record_at_rest(ScanContext& scan, std::string_view rest,
                                                        const char* readable_end) {
  if (!scan.batched_progress) {
    report_caller_number(*scan.progress_sink, rest);
  } else if (keep_caller_number(scan.progress, rest, readable_end)) {
    hand_over_progress(scan);
  }
}

// The same, `marker` where the first "CALLER #" of body starts.
[[gnu::always_inline]] inline void begin_record(ScanContext& scan, std::string_view body,
                                                std::size_t marker, const char* readable_end) {
  begin_record_at_rest(scan, rest_of(body, marker + kCallerMarker.size()), readable_end);
}

struct CalledAtMarkers {
  std::size_t called_at = std::string_view::npos;  // the first " called at "
  bool using_node = false;
  bool local_logon = false;
  bool usual = false;  // known to be node_of_usual_line's usual line
};

// The node of a usable called-at line, as node_of_line reads it.
[[gnu::always_inline]] inline std::uint32_t node_of_called_at(std::string_view body,
                                                              const CalledAtMarkers& markers) {
  return markers.usual ? node_of_usual_line(body, markers.called_at)
                       : node_of_line(body, markers.called_at);
}

inline CalledAtMarkers find_called_at_markers(std::string_view body) {
  return {body.find(kCalledAtMarker), body.find(kUsingNodeMarker) != std::string_view::npos,
          body.find(kLocalLogonMarker) != std::string_view::npos};
}

// The called-at line of a record counted by the window of the last days: only a record whose
// line is usable and whose date is a calendar date counts, in its day. An excluded local logon,
// or a record on a node --node leaves out, still moves the window, its date being one of the
// log's. kDetails: scan.details is set.
template <bool kDetails>
[[gnu::always_inline]] inline void finish_record_in_window(ScanContext& scan,
                                                           std::string_view body,
                                                           const CalledAtMarkers& markers) {
  const std::size_t called_at_offset = markers.called_at;
  if (called_at_offset == std::string_view::npos || !markers.using_node) return;
  const std::string_view date =
      rest_of(body, called_at_offset + kDateOffset).substr(0, kDateLength);
  if (date.size() != kDateLength) return;
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, date.data(), kDateLength);
  LastDate& last = scan.last_date;
  if (!last.known || bytes != last.bytes) {
    last = {bytes, true, false, 0};
    last.calendar = read_calendar_date(date, last.day);
  }
  if (!last.calendar) return;
  if ((scan.skip_local_logons && markers.local_logon) ||
      (scan.nodes != nullptr && !is_listed_node(*scan.nodes, node_of_called_at(body, markers)))) {
    see_day(*scan.days, last.day);
    return;
  }
  count_record(*scan.days, last.day,
               hour_of_called_at(body, called_at_offset));
  if constexpr (kDetails) {
    count_node_day(*scan.details, last.day, node_of_called_at(body, markers));
  }
}

// The called-at line of a record: its date, and unless it is an excluded local logon, its count.
// A line without both markers leaves the dates as they were, so that a record the board is still
// writing cannot blank them; it counts in the total only, like an hour outside 00 to 23.
[[gnu::always_inline]] inline bool usable_called_at(const CalledAtMarkers& markers) {
  return markers.called_at != std::string_view::npos && markers.using_node;
}

// The date of a usable called-at line, `called_at` where its marker starts, as the latest.
[[gnu::always_inline]] inline void take_date(ScanContext& scan, std::string_view body,
                                             std::size_t called_at) {
  copy_date(body, called_at + kDateOffset, scan.range.to_date);
  if (!scan.range.from_date_known) {
    scan.range.from_date = scan.range.to_date;
    scan.range.from_date_known = true;
  }
}

// The count of a record of the whole log, whose called-at line is usable or not. kDetails:
// scan.details is set; they are counted before the tally, which they take the hours from.
template <bool kDetails>
[[gnu::always_inline]] inline void count_record_of_whole_log(ScanContext& scan,
                                                             std::string_view body,
                                                             const CalledAtMarkers& markers,
                                                             bool usable) {
  if (scan.skip_local_logons && markers.local_logon) return;
  std::uint32_t node = kNoNode;
  if (scan.nodes != nullptr || kDetails) {
    if (usable) node = node_of_called_at(body, markers);
    // Under --node a record counts only on a listed node, which only a usable line names.
    if (scan.nodes != nullptr && !is_listed_node(*scan.nodes, node)) [[unlikely]] return;
  }
  if constexpr (kDetails) {
    if (usable) {
      count_details(*scan.details, scan.tally, body, markers.called_at, node);
    } else {
      count_unusable_details(*scan.details);
    }
  }
  ++scan.tally.total;
  if (!usable) return;
  const int hour = hour_of_called_at(body, markers.called_at);
  if (hour >= 0 && hour < static_cast<int>(scan.tally.counts.size())) {
    ++scan.tally.counts[static_cast<std::size_t>(hour)];
  }
}

template <bool kDetails>
[[gnu::always_inline]] inline void finish_record_of_whole_log(ScanContext& scan,
                                                              std::string_view body,
                                                              const CalledAtMarkers& markers) {
  const bool usable = usable_called_at(markers);
  if (usable) take_date(scan, body, markers.called_at);
  count_record_of_whole_log<kDetails>(scan, body, markers, usable);
}

// kInWindow: the scan counts the last days only (scan.days is set); kDetails: the details too
// (scan.details is set). Chosen once per stretch of the scan, so that a scan pays nothing for
// what it does not count.
template <bool kInWindow, bool kDetails>
[[gnu::always_inline]] inline void finish_record(ScanContext& scan, std::string_view body,
                                                 const CalledAtMarkers& markers) {
  if constexpr (kInWindow) {
    finish_record_in_window<kDetails>(scan, body, markers);
  } else {
    finish_record_of_whole_log<kDetails>(scan, body, markers);
  }
}

}  // namespace korven::analysis
