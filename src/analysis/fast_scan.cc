#include "analysis/fast_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace korven::analysis {

namespace {

// The fast path works on the buffered raw bytes and does what the line reads would do wherever
// that is plain. In a stretch without irregular bytes (a Ctrl-Z, or a CR not directly before
// LF), line reads deliver the lines as they stand minus the CR of each CR LF; a line without
// "CALLER #" in its raw bytes has none in any of its pieces either, so only the two lines of a
// record need their length checked against the read limit. Everything else is left to the line
// reads of the plain scan.
//
// Positions are indexes into the unread bytes; `at` is always where the next line read would
// start. The maps of a window cover [window, window + kMappedBytes).

// The body of the regular line [start, newline] as one read delivers it, or nothing when the
// read limit would cut it.
std::optional<std::string_view> regular_line_body(const char* bytes, std::size_t start,
                                                  std::size_t newline) {
  std::size_t body_end = newline;
  if (body_end > start && bytes[body_end - 1] == platform::kCarriageReturn) --body_end;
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

// Whether the bytes at `at` are `marker`, of 8 to 16 bytes: two loads of 8 bytes each, the
// second where the marker's last 8 stand.
template <std::size_t kSize>
[[gnu::always_inline]] inline bool holds_at(const char* at, const char (&marker)[kSize]) {
  constexpr std::size_t kLength = kSize - 1;
  static_assert(kLength >= 8 && kLength <= 16);
  std::uint64_t head = 0, tail = 0, want_head = 0, want_tail = 0;
  std::memcpy(&head, at, 8);
  std::memcpy(&tail, at + kLength - 8, 8);
  std::memcpy(&want_head, marker, 8);
  std::memcpy(&want_tail, marker + kLength - 8, 8);
  return ((head ^ want_head) | (tail ^ want_tail)) == 0;
}

// The low `count` bits, all 64 from 64 on.
[[gnu::always_inline]] inline std::uint64_t low_bits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The markers of a regular called-at line body that starts at bit index `from` of the maps, by
// the full rules: every marker starts at a bit of the spaces map.
[[gnu::noinline]] CalledAtMarkers called_at_markers_by_rules(const ByteMaps& maps,
                                                             std::size_t from,
                                                             std::string_view body) {
  CalledAtMarkers found;
  for (std::size_t done = 0; done < body.size(); done += kBitsFromReach) {
    std::uint64_t bits = bits_from(maps.spaces, from + done) &
                         low_bits(std::min(body.size() - done, kBitsFromReach));
    for (; bits != 0; bits &= bits - 1) {
      note_marker(body, done + static_cast<std::size_t>(std::countr_zero(bits)), found);
    }
  }
  return found;
}

// The same where the first bit of the spaces map is not the usual line's " called at ": a
// caller's name ("Lisa Lewis") may hold a bit or two before it. The bits before " called at "
// may only add " LOCAL LOG ON" (a " using Node " there adds nothing, the one after the date being
// found); those after it are read as on the usual line.
[[gnu::noinline]] CalledAtMarkers called_at_markers_past_name(const ByteMaps& maps,
                                                              std::size_t from,
                                                              std::string_view body) {
  constexpr std::size_t kUsingNodeAfter = kDateOffset + kDateLength;
  constexpr int kNameBits = 2;
  static_assert(std::string_view(" called at ") == kCalledAtMarker &&
                std::string_view(" using Node ") == kUsingNodeMarker &&
                std::string_view(" LOCAL LOG ON") == kLocalLogonMarker);
  const auto marker_at = [&](std::size_t at, const auto& marker) {
    return body.size() - at >= sizeof marker - 1 && holds_at(body.data() + at, marker);
  };
  const std::uint64_t near = bits_from(maps.spaces, from);
  std::uint64_t left = near;
  for (int bit = 0; bit <= kNameBits && left != 0; ++bit, left &= left - 1) {
    // Past kBitsFromReach the bits are not all the map's: the rules look there.
    const auto at = static_cast<std::size_t>(std::countr_zero(left));
    if (at >= body.size() || at >= kBitsFromReach) break;
    if (!marker_at(at, " called at ")) continue;
    // The line's first " called at ": the usual line's, or the rules'.
    const std::size_t rest = body.size() - at;
    if (rest > kBitsFromReach || rest < kUsingNodeAfter + kUsingNodeMarker.size() ||
        !holds_at(body.data() + at + kUsingNodeAfter, " using Node ")) {
      break;
    }
    std::uint64_t others = bits_from(maps.spaces, from + at) & low_bits(rest);
    const bool usual = (others & low_bits(kUsingNodeAfter) & ~std::uint64_t{1}) == 0;
    others &= ~(std::uint64_t{1} | std::uint64_t{1} << kUsingNodeAfter);
    CalledAtMarkers found{at, true, false, usual};
    for (; others != 0; others &= others - 1) {
      found.local_logon = found.local_logon ||
                          marker_at(at + static_cast<std::size_t>(std::countr_zero(others)),
                                    " LOCAL LOG ON");
    }
    for (std::uint64_t name = near & low_bits(at); name != 0; name &= name - 1) {
      found.local_logon = found.local_logon ||
                          marker_at(static_cast<std::size_t>(std::countr_zero(name)),
                                    " LOCAL LOG ON");
    }
    return found;
  }
  return called_at_markers_by_rules(maps, from, body);
}

// The same, the usual line first: it holds " called at " at its first bit and " using Node "
// where the date and hour after it end; any other bit may only add " LOCAL LOG ON". Without a
// bit between the two, that " using Node " is the first after " called at ": the line is usual.
[[gnu::always_inline]] inline CalledAtMarkers mapped_called_at_markers(const ByteMaps& maps,
                                                                       std::size_t from,
                                                                       std::string_view body) {
  constexpr std::size_t kUsingNodeAfter = kDateOffset + kDateLength;
  static_assert(kUsingNodeAfter < kBitsFromReach);
  // The bits may go on past the body: then the first of them is past it too, and the rest from
  // there has no room for the markers (or is no rest at all, its size wrapped round).
  const std::uint64_t near = bits_from(maps.spaces, from);
  // The top bit spares the count a test for 0; near is tested below.
  const auto first = static_cast<std::size_t>(std::countr_zero(near | std::uint64_t{1} << 63));
  if (near != 0 && body.size() - first <= kBitsFromReach) {
    const std::string_view rest(body.data() + first, body.size() - first);
    static_assert(std::string_view(" called at ") == kCalledAtMarker &&
                  std::string_view(" using Node ") == kUsingNodeMarker);
    if (rest.size() >= kUsingNodeAfter + kUsingNodeMarker.size() &&
        holds_at(rest.data(), " called at ") &&
        holds_at(rest.data() + kUsingNodeAfter, " using Node ")) {
      std::uint64_t others = bits_from(maps.spaces, from + first) &
                             ((std::uint64_t{1} << rest.size()) - 1);
      const bool usual = (others & low_bits(kUsingNodeAfter) & ~std::uint64_t{1}) == 0;
      others &= ~(std::uint64_t{1} | std::uint64_t{1} << kUsingNodeAfter);
      CalledAtMarkers found{first, true, false, usual};
      for (; others != 0; others &= others - 1) {
        found.local_logon = found.local_logon ||
                            rest_of(rest, static_cast<std::size_t>(std::countr_zero(others)))
                                .starts_with(kLocalLogonMarker);
      }
      return found;
    }
  }
  return called_at_markers_past_name(maps, from, body);
}

bool is_caller_marker_at(const char* bytes, std::size_t at) {
  return std::memcmp(bytes + at, kCallerMarker.data(), kCallerMarker.size()) == 0;
}

// The smallest window: where the fast path keeps stopping short (a stray CR in every line,
// long caller lines), each try maps little more than the line it stops at.
constexpr std::size_t kSmallestWindow = 512;

// Where the records of a window end: `resume` is where the next line read starts; `cut` tells
// that a line there is too long for one read, which only the plain scan handles.
struct WindowEnd {
  std::size_t resume;
  bool cut;
};

// Keeps the caller numbers of the records a window took, as one keep per record would have left
// the progress field: the latest alone, unless an earlier one may have been longer (its cells
// would show past the latest), when all of them in turn. `widest` bounds the digits of every
// earlier one.
void keep_window_numbers(ScanContext& scan, FastScanState& state, const char* base,
                         std::size_t count, std::size_t widest, const char* readable_end) {
  if (count == 0) return;
  const auto rest_of_record = [&](std::size_t i) {
    return std::string_view(base + state.numbers[i].rest, state.numbers[i].size);
  };
  if (!scan.batched_progress) {
    for (std::size_t i = 0; i < count; ++i) {
      begin_record_at_rest(scan, rest_of_record(i), readable_end);
    }
    return;
  }
  ProgressField& progress = scan.progress;
  const ProgressField before = progress;
  keep_caller_number(progress, rest_of_record(count - 1), readable_end);
  if (progress.last < progress.cells.size() && widest + 1 > progress.last) {
    progress = before;
    for (std::size_t i = 0; i < count; ++i) {
      keep_caller_number(progress, rest_of_record(i), readable_end);
    }
  }
  progress.unshown = static_cast<unsigned>(before.unshown + count);
  if (progress.unshown >= kRecordsPerProgressReport) hand_over_progress(scan);
}

// The called-at line whose date is the latest a window took.
struct LatestDate {
  std::string_view body;
  std::size_t called_at = 0;
};

// Where a record's two lines stand in its window: its caller number's first byte, just after
// "CALLER #", and the line ends of its first and second line.
struct RecordLines {
  std::size_t number = 0;
  std::size_t first_end = 0;
  std::size_t second_end = 0;
};

// The lines of the next record of a window whose bytes [0, regular) hold no irregular byte, its
// line read starting at `at`; or none (second_end 0), and `end`, where the window's records end.
[[gnu::always_inline]] inline RecordLines find_next_record(const ByteMaps& maps, const char* base,
                                                           std::size_t regular,
                                                           std::size_t& candidate, std::size_t at,
                                                           WindowEnd& end) {
  std::size_t marker = regular;
  for (;;) {  // the list ends in a start past every window
    const std::size_t next = maps.starts[candidate++];
    if (next + kCallerMarker.size() > regular) break;  // no later one fits either
    if (next >= at && is_caller_marker_at(base, next)) {
      marker = next;
      break;
    }
  }
  // No record starts here: go on from the start of the last, unfinished line.
  if (marker == regular) {
    end = {after_last_bit(maps.line_ends, at, regular), false};
    return {};
  }
  // The record's line starts at `at` or after it.
  const auto start = [&] {
    const bool line_starts_here = (marker == at) | (base[marker - (marker > 0)] == '\n');
    return line_starts_here ? marker : after_last_bit(maps.line_ends, at, marker);
  };
  const std::size_t number = marker + kCallerMarker.size();
  const std::size_t first_end = next_bit(maps.line_ends, number, regular);
  const std::size_t second_end =
      first_end == regular ? regular : next_bit(maps.line_ends, first_end + 1, regular);
  // The record goes on past the window.
  if (second_end == regular) {
    end = {start(), false};
    return {};
  }
  // Both lines fit one read each where the two together would.
  if (second_end - at >= platform::kLineLimit) [[unlikely]] {
    const std::size_t line_start = start();
    if (second_end - line_start >= platform::kLineLimit &&
        (!regular_line_body(base, line_start, first_end) ||
         !regular_line_body(base, first_end + 1, second_end))) {
      end = {line_start, true};
      return {};
    }
  }
  return {number, first_end, second_end};
}

// Scans the records of one window, whose bytes [0, regular) hold no irregular byte: counts them
// and notes their numbers and their latest date for scan_window to keep.
template <bool kInWindow, bool kDetails>
WindowEnd scan_window_records(ScanContext& scan, FastScanState& state, const char* base,
                              std::size_t regular, std::size_t& records,
                              std::size_t& widest, LatestDate& latest_date) {
  // Each record's lines are found before the one before it is read, so that the loads of the
  // two overlap.
  std::size_t candidate = 0;
  WindowEnd end{};
  RecordLines record = find_next_record(state.maps, base, regular, candidate, 0, end);
  while (record.second_end != 0) {
    const RecordLines next =
        find_next_record(state.maps, base, regular, candidate, record.second_end + 1, end);
    const std::size_t number = record.number;
    const std::size_t first_end = record.first_end;
    const std::size_t second_end = record.second_end;
    // The lines' bodies: each ends before its CR, if any. The first holds the marker, and the
    // byte before the second's line end is that of the first at worst.
    const std::size_t first_body_end =
        first_end - (base[first_end - 1] == platform::kCarriageReturn);
    const std::string_view second(base + first_end + 1,
                                  second_end - (base[second_end - 1] == platform::kCarriageReturn) -
                                      (first_end + 1));
    // The number's bytes end with the first line's body; the byte at `number` is readable, the
    // line end at worst, and a leading space is left out of the number.
    const std::size_t number_size = first_body_end - number;
    state.numbers[records++] = {static_cast<std::uint16_t>(number),
                                static_cast<std::uint16_t>(number_size)};
    widest = std::max(widest, number_size - (base[number] == ' '));
    const CalledAtMarkers markers = mapped_called_at_markers(state.maps, first_end + 1, second);
    if constexpr (kInWindow) {
      finish_record_in_window<kDetails>(scan, second, markers);
    } else {
      // Of the dates only the window's last is copied, at its end; the scan's first at once.
      const bool usable = usable_called_at(markers);
      if (usable) {
        if (!scan.range.from_date_known) [[unlikely]] take_date(scan, second, markers.called_at);
        latest_date = {second, markers.called_at};
      }
      count_record_of_whole_log<kDetails>(scan, second, markers, usable);
    }
    record = next;
  }
  return end;
}

// Scans the records of one window, and keeps their numbers and latest date.
template <bool kInWindow, bool kDetails>
WindowEnd scan_window(ScanContext& scan, FastScanState& state, const char* base,
                      std::size_t regular, const char* readable_end) {
  std::size_t records = 0;
  std::size_t widest = 0;
  LatestDate latest_date;
  const WindowEnd end = scan_window_records<kInWindow, kDetails>(scan, state, base, regular,
                                                       records, widest, latest_date);
  scan.statistics.records_from_buffer += records;
  keep_window_numbers(scan, state, base, records, widest, readable_end);
  if (latest_date.body.data() != nullptr) take_date(scan, latest_date.body, latest_date.called_at);
  return end;
}

// Notes that the maps covered `size` bytes at `at`, within the bytes coverage.begin starts.
void note_coverage(MapCoverage& coverage, const char* at, std::size_t size, bool irregular) {
  const auto from = static_cast<std::size_t>(at - coverage.begin);
  coverage.gap = coverage.gap || from > coverage.mapped;
  coverage.mapped = std::max(coverage.mapped, from + size);
  coverage.irregular = coverage.irregular || irregular;
}

}  // namespace

template <bool kInWindow, bool kDetails>
void scan_buffered(platform::InputStream& log, ScanContext& scan, FastScanState& state) {
  const std::span<const char> bytes = platform::unread_bytes(log);
  const char* const readable_end = bytes.data() + bytes.size();
  std::size_t window = 0;  // where the current window starts in bytes
  bool stopped_short = false;  // before the end of the buffered bytes, or at an irregular byte
  for (bool stopped = false; !stopped;) {
    const std::size_t reach = std::min(bytes.size() - window, state.window_size);
    const bool irregular = map_bytes(bytes, window, window + reach, state.maps, state.form);
    if (state.coverage.begin != nullptr) {
      note_coverage(state.coverage, bytes.data() + window, reach, irregular);
    }
    // [0, regular) holds no irregular byte; past it the window ends or one stands.
    const std::size_t regular = irregular ? next_bit(state.maps.irregular, 0, reach) : reach;
    state.maps.starts[state.maps.start_count] = std::numeric_limits<std::uint16_t>::max();
    const bool last_window = regular < reach || window + reach == bytes.size();
    const bool at_the_end = regular == reach && window + reach == bytes.size();
    const WindowEnd end =
        scan_window<kInWindow, kDetails>(scan, state, bytes.data() + window, regular, readable_end);
    // A window that scanned nothing would be mapped again from the same byte.
    stopped = end.cut || last_window || end.resume == 0;
    stopped_short = stopped && (end.cut || !at_the_end);
    window += end.resume;
  }
  state.window_size = stopped_short ? std::max(kSmallestWindow, state.window_size / 4)
                                    : std::min(kMappedBytes, state.window_size * 2);
  platform::consume_unread(log, window);
}

template void scan_buffered<false, false>(platform::InputStream&, ScanContext&, FastScanState&);
template void scan_buffered<false, true>(platform::InputStream&, ScanContext&, FastScanState&);
template void scan_buffered<true, false>(platform::InputStream&, ScanContext&, FastScanState&);
template void scan_buffered<true, true>(platform::InputStream&, ScanContext&, FastScanState&);

}  // namespace korven::analysis
