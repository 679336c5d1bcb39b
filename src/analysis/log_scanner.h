// The callers log scanner: counts callers per hour of day and finds the first and last date.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/tally.h"
#include "platform/console.h"
#include "platform/text_input.h"

namespace korven::analysis {

// What a scan counts.
struct ScanChoices {
  bool skip_local_logons = false;
  // 0: every record. Else only the records dated (MM/DD/YY or MM-DD-YY, a calendar date) within
  // that many days ending on the newest such date of the log; the title's dates are then the
  // oldest and the newest date counted, blank when none was.
  std::uint32_t last_days = 0;
};

// Consumes the log's first line; takes the from-date from it when it is the log's header.
void read_log_header(platform::InputStream& log, DateRange& range);

// Reads the rest of the log, showing each caller number on console row 13.
void scan_callers_log(platform::InputStream& log, ScanChoices choices,
                      HourTally& tally, DateRange& range, platform::Console& console);

// Where the records of a scan were taken from: straight from the input buffer, or by line reads.
struct ScanStatistics {
  std::uint64_t records_from_buffer = 0;
  std::uint64_t records_by_lines = 0;
  std::uint64_t parallel_ranges = 0;  // ranges scanned on threads of their own
};

// As above, also telling how the scan went (for tests and benchmarks).
void scan_callers_log(platform::InputStream& log, ScanChoices choices,
                      HourTally& tally, DateRange& range, platform::Console& console,
                      ScanStatistics& statistics);

// For tests: the scan with its parallel ranges starting near the given offsets of the log's
// file (each moved on to the next point that no record spans), reading chunk_bytes at once.
void scan_callers_log_in_ranges(platform::InputStream& log, ScanChoices choices,
                                HourTally& tally, DateRange& range, platform::Console& console,
                                ScanStatistics& statistics,
                                std::span<const std::uint64_t> starts_near,
                                std::size_t chunk_bytes);

// The same scan done one line read at a time, the plain way; scan_callers_log must always agree
// with it. Kept for tests and benchmarks.
void scan_callers_log_by_lines(platform::InputStream& log, ScanChoices choices,
                               HourTally& tally, DateRange& range, platform::Console& console);
void scan_callers_log_by_lines(platform::InputStream& log, ScanChoices choices,
                               HourTally& tally, DateRange& range, platform::Console& console,
                               ScanStatistics& statistics);

}  // namespace korven::analysis
