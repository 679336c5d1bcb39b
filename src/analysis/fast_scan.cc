#include "analysis/fast_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// Where the records of a window end: `resume` is where the next line read starts; `cut` tells
// that a line there is too long for one read, which only the plain scan handles.
struct WindowEnd {
  std::size_t resume;
  bool cut;
};

// Scans the records of one window, whose bytes [0, regular) hold no irregular byte.
template <bool kInWindow>
WindowEnd scan_window(ScanContext& scan, FastScanState& state, const char* base,
                      std::size_t regular, std::size_t candidates, const char* readable_end) {
  const ByteMaps& maps = state.maps;
  std::size_t candidate = 0;
  std::size_t at = 0;
  for (;;) {
    std::size_t marker = regular;
    while (candidate < candidates) {
      const std::size_t next = state.candidates[candidate++];
      if (next + kCallerMarker.size() > regular) break;  // no later one fits either
      if (next >= at && is_caller_marker_at(base, next)) {
        marker = next;
        break;
      }
    }
    // No record starts here: go on from the start of the last, unfinished line.
    if (marker == regular) return {after_last_bit(maps.line_ends, at, regular), false};
    const bool line_starts_here = (marker == at) | (base[marker - (marker > 0)] == '\n');
    const std::size_t start =
        line_starts_here ? marker : after_last_bit(maps.line_ends, at, marker);
    const std::size_t first_end = next_bit(maps.line_ends, marker + kCallerMarker.size(), regular);
    const std::size_t second_end =
        first_end == regular ? regular : next_bit(maps.line_ends, first_end + 1, regular);
    if (second_end == regular) return {start, false};  // the record goes on past the window
    const std::optional<std::string_view> first = regular_line_body(base, start, first_end);
    const std::optional<std::string_view> second =
        regular_line_body(base, first_end + 1, second_end);
    if (!first || !second) return {start, true};
    begin_record(scan, *first, marker - start, readable_end);
    finish_record<kInWindow>(scan, *second, mapped_called_at_markers(maps, first_end + 1, *second));
    ++scan.statistics.records_from_buffer;
    at = second_end + 1;
  }
}

}  // namespace

template <bool kInWindow>
void scan_buffered(platform::InputStream& log, ScanContext& scan, FastScanState& state) {
  const std::span<const char> bytes = platform::unread_bytes(log);
  const char* const readable_end = bytes.data() + bytes.size();
  std::size_t window = 0;  // where the current window starts in bytes
  bool stopped_short = false;  // before the end of the buffered bytes, or at an irregular byte
  for (bool stopped = false; !stopped;) {
    const std::size_t reach = std::min(bytes.size() - window, state.window_size);
    const bool irregular = map_bytes(bytes, window, window + reach, state.maps, state.form);
    // [0, regular) holds no irregular byte; past it the window ends or one stands.
    const std::size_t regular = irregular ? next_bit(state.maps.irregular, 0, reach) : reach;
    const bool last_window = regular < reach || window + reach == bytes.size();
    const bool at_the_end = regular == reach && window + reach == bytes.size();
    const std::size_t candidates =
        list_set_bits(state.maps.caller, (reach + 63) / 64, state.candidates);
    const WindowEnd end =
        scan_window<kInWindow>(scan, state, bytes.data() + window, regular, candidates, readable_end);
    // A window that scanned nothing would be mapped again from the same byte.
    stopped = end.cut || last_window || end.resume == 0;
    stopped_short = stopped && (end.cut || !at_the_end);
    window += end.resume;
  }
  state.window_size = stopped_short ? std::max(kSmallestWindow, state.window_size / 4)
                                    : std::min(kMappedBytes, state.window_size * 2);
  platform::consume_unread(log, window);
}

template void scan_buffered<false>(platform::InputStream&, ScanContext&, FastScanState&);
template void scan_buffered<true>(platform::InputStream&, ScanContext&, FastScanState&);

}  // namespace korven::analysis
