#include "analysis/parallel_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "analysis/line_scan.h"
#include "analysis/scan_space.h"
#include "platform/dos_text.h"
#include "platform/read_at.h"
#include "platform/thread.h"

namespace korven::analysis {

namespace {

// Below this much log one scan is as fast, and each range must be worth its thread.
constexpr std::uint64_t kLeastParallelBytes = 32 << 20;
constexpr std::uint64_t kLeastRangeBytes = 8 << 20;

// "CALLER #" in text with its CRs dropped. Its first character occurs in it only once, so a
// mismatch can only restart the match at that character.
bool holds_caller_marker(std::string_view text) {
  static_assert(kCallerMarker.find(kCallerMarker[0], 1) == std::string_view::npos);
  std::size_t matched = 0;
  for (const char c : text) {
    if (c == platform::kCarriageReturn) continue;
    if (c == kCallerMarker[matched]) {
      if (++matched == kCallerMarker.size()) return true;
    } else {
      matched = c == kCallerMarker[0] ? 1 : 0;
    }
  }
  return false;
}

bool may_end_a_range(std::string_view line) {
  return line.find(platform::kEndOfText) == std::string_view::npos && !holds_caller_marker(line);
}

// Reads the chunk of a range at `at`, `to` the range's end, into `room`: its bytes up to the
// last point in it that a range may end at, all of them at the range's end. Nothing when the read
// fails (then `read_error`) or comes short, or when no such point stands in the chunk. A range's
// reads fail here only.
std::optional<std::span<char>> read_chunk(const platform::InputStream& log, ReadAt read_at,
                                          std::uint64_t at, std::uint64_t to,
                                          std::span<char> room, bool& read_error) {
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), to - at));
  const std::span<char> chunk = room.first(wanted);
  const std::optional<std::size_t> got = read_at(log, at, chunk);
  read_error = !got;
  if (!got || *got != wanted) return std::nullopt;
  if (at + wanted == to) return chunk;
  const std::optional<std::size_t> end = last_range_end(chunk);
  if (!end) return std::nullopt;
  return chunk.first(*end);
}

// Whether a Ctrl-Z stands in bytes, which the maps covered as `coverage` tells.
bool holds_end_of_text(const MapCoverage& coverage, std::span<const char> bytes) {
  if (!coverage.gap && !coverage.irregular && coverage.mapped >= bytes.size()) return false;
  return std::string_view(bytes.data(), bytes.size()).find(platform::kEndOfText) !=
         std::string_view::npos;
}

void scan_range(RangeWorker& worker, RangeResult& result, DayWindow& days,
                const platform::InputStream& log, ReadAt read_at, std::uint64_t from,
                std::uint64_t to, std::size_t chunk_bytes, bool skip_local_logons,
                std::uint32_t last_days, const NodeList* nodes, DetailCount* details,
                ProgressSink* progress_sink, std::atomic<bool>& abandoned) {
  result.tally = {};
  result.range = {};
  result.text_ended = false;
  result.read_failed = false;
  result.failed = false;
  ScanContext scan{skip_local_logons, true, result.tally, result.range, progress_sink};
  scan.nodes = nodes;
  if (last_days > 0) {
    start_day_window(days, last_days);
    scan.days = &days;
  }
  scan.details = details;
  worker.state.window_size = kMappedBytes;
  const std::span<char> room = std::span<char>(worker.chunk).first(chunk_bytes);
  for (std::uint64_t at = from; at < to && !abandoned;) {
    bool read_error = false;
    const std::optional<std::span<char>> chunk = read_chunk(log, read_at, at, to, room, read_error);
    if (read_error) {
      result.read_failed = true;
      break;
    }
    if (!chunk) {
      result.failed = true;
      abandoned = true;
      break;
    }
    // The chunk is scanned where it was read; a Ctrl-Z in it ends the text there, as it ends
    // the input's reads.
    platform::InputStream in;
    platform::open_input_buffered(in, *chunk);
    worker.state.coverage = {chunk->data()};
    scan_stream(in, scan, worker.state, worker.line);
    result.text_ended = holds_end_of_text(worker.state.coverage, *chunk);
    if (result.text_ended) break;
    at += chunk->size();
  }
  worker.state.coverage = {};
  if (details != nullptr && last_days == 0) end_date_stretch(*details, result.tally);
  result.progress = scan.progress;
  result.statistics = scan.statistics;
}

// The cells of a later part of the log over those of an earlier one, as its writes would leave
// them.
void merge_progress(ProgressField& into, const ProgressField& later) {
  if (later.touched == 0) return;  // no record there
  std::copy_n(later.cells.begin(), later.touched, into.cells.begin());
  into.touched = std::max(into.touched, later.touched);
  into.last = later.last;
  into.unshown = 1;
}

// Where the ranges start: at `begin`, then at the first range end after each offset in `near`.
// Returns how many, each start after the one before and before `end`.
std::size_t choose_starts(const platform::InputStream& log, ReadAt read_at, std::uint64_t begin,
                          std::uint64_t end, std::span<const std::uint64_t> near,
                          std::span<std::uint64_t> starts, std::span<char, kProbeBytes> probe) {
  std::size_t count = 0;
  starts[count++] = begin;
  for (const std::uint64_t offset : near) {
    if (count == starts.size()) break;
    if (offset <= starts[count - 1] || offset >= end) continue;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), end - offset));
    const std::optional<std::size_t> got = read_at(log, offset, probe.first(wanted));
    if (!got) continue;  // a read error there is met by the range that reads those bytes
    const std::optional<std::size_t> found = first_range_end(probe.first(*got));
    if (!found || offset + *found >= end || offset + *found <= starts[count - 1]) continue;
    starts[count++] = offset + *found;
  }
  return count;
}

// The ranges of a parallel scan, which its threads take in turn, each the next not yet taken.
struct RangeQueue {
  const platform::InputStream* log;
  const ScanContext* scan;
  ScanSpace* space;
  const ScanPlan* plan;
  std::span<const std::uint64_t> starts;
  std::uint64_t end;
  std::size_t chunk_bytes;
  std::uint32_t last_days;
  std::atomic<std::size_t> next;
  std::atomic<bool> abandoned;
  const platform::CoreSet* cores;  // to keep each thread on its own, or null
};

// A thread of the scan, its worker's index.
struct RangeThread {
  RangeQueue* queue;
  std::size_t index;
};

// Scans `range`, then the next of the queue in turn until none is left, on worker `index`,
// reporting progress to sink.
void take_ranges(RangeQueue& queue, std::size_t index, ProgressSink* sink, std::size_t range) {
  const ScanContext& scan = *queue.scan;
  ScanSpace& space = *queue.space;
  for (; !queue.abandoned && range < queue.starts.size(); range = queue.next++) {
    // The range's details, under a window with the node days after the scan's, if it has them.
    DetailCount* details = nullptr;
    if (scan.details != nullptr) {
      const std::size_t node_days_each = scan.details->node_days.size();
      start_detail_count(space.range_details[range],
                         std::span<NodeCounts>(space.node_days)
                             .subspan((range + 1) * node_days_each, node_days_each));
      details = &space.range_details[range];
    }
    // Under a window of the last days, the range's own (unused without one).
    DayWindow& days = space.range_windows[queue.last_days > 0 ? range : 0];
    const std::uint64_t to = range + 1 < queue.starts.size() ? queue.starts[range + 1] : queue.end;
    scan_range(space.workers[index], space.results[range], days, *queue.log, queue.plan->read_at,
               queue.starts[range], to, queue.chunk_bytes, scan.skip_local_logons, queue.last_days,
               scan.nodes, details, sink, queue.abandoned);
  }
}

void run_range_thread(void* argument) {
  const RangeThread& thread = *static_cast<const RangeThread*>(argument);
  if (thread.queue->cores != nullptr) {
    platform::keep_thread_on(*thread.queue->cores, static_cast<unsigned>(thread.index));
  }
  take_ranges(*thread.queue, thread.index, nullptr, thread.queue->next++);
}

// Scans the ranges that start at `starts` and end at `end` on `thread_count` threads, this one
// first among them, taking the first range. False when they are not all scanned: a read failed,
// or a thread could not be started (then no range is scanned here, and those started stop at
// once).
bool scan_ranges(const platform::InputStream& log, const ScanContext& scan, ScanSpace& space,
                 const ScanPlan& plan, std::span<const std::uint64_t> starts, std::uint64_t end,
                 std::size_t chunk_bytes, std::size_t thread_count) {
  // With a processor for each thread, each is kept on its own: left to the system, two of them
  // may take turns on one while another stands idle.
  const platform::CoreSet cores = platform::thread_cores();
  RangeQueue queue{&log,
                   &scan,
                   &space,
                   &plan,
                   starts,
                   end,
                   chunk_bytes,
                   scan.days != nullptr ? scan.days->days_in_window : 0,
                   {1},
                   {false},
                   cores.count >= thread_count ? &cores : nullptr};
  std::array<RangeThread, kMostRangeThreads> jobs{};
  std::array<platform::Thread, kMostRangeThreads> threads{};
  std::size_t started = 1;
  for (; started < thread_count; ++started) {
    jobs[started] = {&queue, started};
    if (!plan.start_thread(threads[started], run_range_thread, &jobs[started])) {
      queue.abandoned = true;
      break;
    }
  }
  const bool kept = queue.cores != nullptr && platform::keep_thread_on(cores, 0);
  // The first range here, so that the progress is shown from the log's start.
  if (!queue.abandoned) take_ranges(queue, 0, scan.progress_sink, 0);
  for (std::size_t i = 1; i < started; ++i) platform::join_thread(threads[i]);
  if (kept) platform::let_thread_run_on(cores);
  return !queue.abandoned;
}

// Adds what the ranges found to `scan`, in the order of the log, up to a Ctrl-Z that ended the
// text in one of them (kTextEnded) or a range that a read error ended (kReadFailed, that range's
// part not added).
ParallelOutcome merge_ranges(ScanContext& scan, const ScanSpace& space, std::size_t count) {
  const std::span<const RangeResult> ranges =
      std::span<const RangeResult>(space.results).first(count);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const RangeResult& worker = ranges[i];
    if (worker.read_failed) return ParallelOutcome::kReadFailed;
    for (std::size_t hour = 0; hour < scan.tally.counts.size(); ++hour) {
      scan.tally.counts[hour] += worker.tally.counts[hour];
    }
    scan.tally.total += worker.tally.total;
    if (!scan.range.from_date_known && worker.range.from_date_known) {
      scan.range.from_date = worker.range.from_date;
      scan.range.from_date_known = true;
    }
    // A range's from-date is known once it met a usable called-at line: then its to-date is
    // the latest of the log so far.
    if (worker.range.from_date_known) scan.range.to_date = worker.range.to_date;
    if (scan.days != nullptr) merge_day_window(*scan.days, space.range_windows[i]);
    if (scan.details != nullptr) merge_detail_count(*scan.details, space.range_details[i]);
    merge_progress(scan.progress, worker.progress);
    scan.statistics.records_from_buffer += worker.statistics.records_from_buffer;
    scan.statistics.records_by_lines += worker.statistics.records_by_lines;
    ++scan.statistics.parallel_ranges;
    if (worker.text_ended) return ParallelOutcome::kTextEnded;
  }
  return ParallelOutcome::kGoOn;
}

}  // namespace

std::optional<std::size_t> first_range_end(std::span<const char> bytes) {
  const std::string_view text(bytes.data(), bytes.size());
  std::size_t line_start = text.find('\n');
  if (line_start == std::string_view::npos) return std::nullopt;
  ++line_start;
  for (std::size_t line_end; (line_end = text.find('\n', line_start)) != std::string_view::npos;
       line_start = line_end + 1) {
    if (may_end_a_range(text.substr(line_start, line_end + 1 - line_start))) return line_end + 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> last_range_end(std::span<const char> bytes) {
  const std::string_view text(bytes.data(), bytes.size());
  std::size_t line_end = text.rfind('\n');
  while (line_end != std::string_view::npos) {
    const std::size_t before = line_end == 0 ? std::string_view::npos : text.rfind('\n', line_end - 1);
    const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    if (may_end_a_range(text.substr(line_start, line_end + 1 - line_start))) return line_end + 1;
    line_end = before;
  }
  return std::nullopt;
}

ParallelOutcome scan_in_parallel(platform::InputStream& log, ScanContext& scan, ScanSpace& space,
                                 const ScanPlan& plan) {
  const std::optional<std::uint64_t> size = platform::regular_file_size(log);
  const std::optional<std::uint64_t> begin = platform::input_offset(log);
  if (!size || !begin || *begin >= *size || scan.progress_sink == nullptr) {
    return ParallelOutcome::kNotTaken;
  }
  const std::uint64_t length = *size - *begin;
  // A window of the last days keeps a range's own for each range (the details only a small one).
  const std::size_t most_ranges = scan.days != nullptr ? kMostRangeThreads : kMostRanges;
  std::array<std::uint64_t, kMostRanges> near{};
  std::span<const std::uint64_t> starts_near = plan.starts_near;
  std::size_t threads = plan.threads;
  if (starts_near.empty()) {
    threads = static_cast<std::size_t>(std::min<std::uint64_t>(
        {platform::usable_cores(), kMostRangeThreads, length / kLeastRangeBytes}));
    if (length < kLeastParallelBytes || threads < 2) return ParallelOutcome::kNotTaken;
    const std::uint64_t ranges =
        std::min<std::uint64_t>(most_ranges, std::max<std::uint64_t>(threads, length / kLeastRangeBytes));
    for (std::size_t i = 1; i < ranges; ++i) near[i - 1] = *begin + i * length / ranges;
    starts_near = std::span<const std::uint64_t>(near).first(static_cast<std::size_t>(ranges - 1));
  }
  const std::size_t chunk_bytes = std::clamp<std::size_t>(plan.chunk_bytes, 1024, kRangeChunkBytes);

  // The ranges end where the log's last bytes at the start allow; a board still writing its
  // last record leaves that record to the one scan that reads on.
  const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(kProbeBytes, length));
  const std::span<char> probe = std::span<char>(space.probe).first(tail);
  const std::optional<std::size_t> got = plan.read_at(log, *size - tail, probe);
  // After a read error here the one scan meets it, or a Ctrl-Z before it.
  if (!got || *got != tail) return ParallelOutcome::kNotTaken;
  std::optional<std::size_t> last_end;
  if (tail == length) {
    last_end = last_range_end(probe);
  } else if (const std::optional<std::size_t> first = first_range_end(probe)) {
    last_end = last_range_end(probe.subspan(*first));
    last_end = last_end ? *first + *last_end : *first;
  }
  if (!last_end) return ParallelOutcome::kNotTaken;
  const std::uint64_t end = *size - tail + *last_end;

  std::array<std::uint64_t, kMostRanges> starts{};
  const std::size_t count = choose_starts(log, plan.read_at, *begin, end, starts_near,
                                          std::span<std::uint64_t>(starts).first(most_ranges),
                                          space.probe);
  if (plan.starts_near.empty() && count < 2) return ParallelOutcome::kNotTaken;
  // The node days of the scan's window and of each range's must fit their store.
  if (scan.details != nullptr && (count + 1) * scan.details->node_days.size() > kNodeDayStore) {
    return ParallelOutcome::kNotTaken;
  }
  threads = std::min<std::size_t>({threads == 0 ? count : threads, count, kMostRangeThreads});
  if (!scan_ranges(log, scan, space, plan, std::span<const std::uint64_t>(starts).first(count),
                   end, chunk_bytes, threads)) {
    return ParallelOutcome::kNotTaken;
  }
  const ParallelOutcome merged = merge_ranges(scan, space, count);
  if (merged == ParallelOutcome::kGoOn && platform::input_seek(log, end)) return merged;
  // The log is not read on: should it refuse to be positioned, the rest of it is lost as to a
  // read error (rather than bytes read twice).
  if (merged != ParallelOutcome::kTextEnded) {
    platform::end_with_read_error(log);
    return ParallelOutcome::kReadFailed;
  }
  return merged;
}

}  // namespace korven::analysis
