#include "analysis/line_scan.h"

#include <optional>
#include <string_view>

namespace korven::analysis {

namespace {

// Steps of the scan between two reports of its progress. A step reads at most one buffer of the
// input, so records far apart still let the latest number show soon; on a log whose every line
// stops the fast path, the look costs little beside 64 line reads.
constexpr unsigned kStepsPerProgressCheck = 64;

enum class LineStep {
  kEndOfLog,    // nothing more could be read
  kEndedLine,   // the last read delivered a line end
  kInsideLine,  // the last read stopped inside a line (its limit, or the end of the log)
};

LineStep step_of(std::string_view text) {
  return !text.empty() && text.back() == '\n' ? LineStep::kEndedLine : LineStep::kInsideLine;
}

// One step of the plain scan: reads a line, and when it begins a record, its called-at line.
template <bool kInWindow, bool kDetails>
LineStep scan_next_line(platform::InputStream& log, ScanContext& scan, LineBuffer& line) {
  const std::optional<std::size_t> length = platform::read_line(log, line, line.size());
  if (!length) return LineStep::kEndOfLog;
  std::string_view text(line.data(), *length);
  const std::size_t marker = text.find(kCallerMarker);
  if (marker == std::string_view::npos) return step_of(text);
  begin_record(scan, body_of(text), marker, line.data() + line.size());
  // When the log ends here the buffer still holds the record's first line, which then stands in
  // for the called-at line.
  if (const std::optional<std::size_t> next = platform::read_line(log, line, line.size())) {
    text = std::string_view(line.data(), *next);
  }
  const std::string_view body = body_of(text);
  finish_record<kInWindow, kDetails>(scan, body, find_called_at_markers(body));
  ++scan.statistics.records_by_lines;
  return step_of(text);
}

template <bool kInWindow, bool kDetails>
void scan_stream_to_end(platform::InputStream& log, ScanContext& scan, FastScanState& state,
                        LineBuffer& line) {
  // After a read that stopped inside a line the fast path waits for a line end, so that a very
  // long line is not mapped again and again.
  bool try_fast = true;
  for (unsigned steps = 1;; ++steps) {
    if (try_fast) scan_buffered<kInWindow, kDetails>(log, scan, state);
    if (scan.progress_sink != nullptr && steps % kStepsPerProgressCheck == 0) {
      keep_progress_moving(*scan.progress_sink, scan.progress);
    }
    const LineStep step = scan_next_line<kInWindow, kDetails>(log, scan, line);
    if (step == LineStep::kEndOfLog) break;
    try_fast = step == LineStep::kEndedLine;
  }
}

template <bool kInWindow, bool kDetails>
void scan_lines_to_end(platform::InputStream& log, ScanContext& scan, LineBuffer& line) {
  while (scan_next_line<kInWindow, kDetails>(log, scan, line) != LineStep::kEndOfLog) {
  }
}

}  // namespace

void scan_stream(platform::InputStream& log, ScanContext& scan, FastScanState& state,
                 LineBuffer& line) {
  const bool details = scan.details != nullptr;
  if (scan.days != nullptr) {
    details ? scan_stream_to_end<true, true>(log, scan, state, line)
            : scan_stream_to_end<true, false>(log, scan, state, line);
  } else {
    details ? scan_stream_to_end<false, true>(log, scan, state, line)
            : scan_stream_to_end<false, false>(log, scan, state, line);
  }
}

void scan_lines(platform::InputStream& log, ScanContext& scan, LineBuffer& line) {
  const bool details = scan.details != nullptr;
  if (scan.days != nullptr) {
    details ? scan_lines_to_end<true, true>(log, scan, line)
            : scan_lines_to_end<true, false>(log, scan, line);
  } else {
    details ? scan_lines_to_end<false, true>(log, scan, line)
            : scan_lines_to_end<false, false>(log, scan, line);
  }
}

}  // namespace korven::analysis
