// The parallel scan against the plain scan, with range starts forced at every kind of place
// that could tell them apart.
#include "analysis/parallel_scan.h"
#include "analysis/node_filter.h"
#include "analysis/bit_maps.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_scan.h"
#include "tests/support/program_run.h"

namespace korven::analysis {
namespace {

std::optional<std::size_t> first_end(const std::string& bytes) {
  return first_range_end(std::span<const char>(bytes.data(), bytes.size()));
}
std::optional<std::size_t> last_end(const std::string& bytes) {
  return last_range_end(std::span<const char>(bytes.data(), bytes.size()));
}

TEST(ParallelScan, RangesEndOnlyAfterALineNoRecordCanSpan) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> first, last;
  };
  using std::nullopt;
  const Case cases[] = {
      {"part\nclean\n", 11, 11},             // the part before the first line end is no line
      {"clean\nCALLER #1\n", nullopt, 6},    // a record's first line may not end a range
      {"x\nCALLER #1\nnext\n", 17, 17},      // its called-at line may: the record is whole
      {"x\nCAL\rLER #1\nnext\n", 18, 18},    // the marker counts with its CRs dropped
      {"x\nCCALLER #\nnext\n", 17, 17},      // a repeated first letter still finds it
      {"x\nCALLER\r\n#\nnext\n", 10, 17},    // a line end between does not make one
      {"x\nab\x1A" "cd\nnext\n", 13, 13},    // a Ctrl-Z ends the text: never a range end
      {"x\nno line end", nullopt, 2},          // bytes[0] starts a line for the last
      {"", nullopt, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(first_end(c.bytes), c.first);
    EXPECT_EQ(last_end(c.bytes), c.last);
  }
}

std::string called_at(const std::string& hour, const std::string& date) {
  return "Jane Roe called at " + hour + ":05:33 on " + date + " using Node 1\r\n";
}

// A log with every kind of place a range could start at wrongly: runs of caller lines, long
// lines whose pieces hold markers, stray CRs, a caller line split by a CR, and what `ending`
// puts at its end.
std::string awkward_log(const std::string& ending) {
  std::string log = ">>> This callers log was started at 09:00:00 on 03/01/94\r\n";
  for (int round = 0; round < 2; ++round) {
    const std::string r = std::to_string(round);
    log += "CALLER #1" + r + "\r\n" + called_at("0" + r, "03/0" + r + "/94");
    log += "CALLER #2" + r + "\r\nCALLER #3" + r + "\r\nCALLER #4" + r + "\r\n" +
           called_at("1" + r, "04/0" + r + "/94");
    log += std::string(250, '-') + "CALLER #5" + r + std::string(340, '+') + "\r\n" +
           called_at("2" + r, "05/0" + r + "/94");
    log += "CALLER #6" + r + std::string(247, '.') + called_at("03", "06/0" + r + "/94");
    log += "CAL\rLER #7" + r + "\r\nab\rcd " + called_at("04", "07/0" + r + "/94");
    log += "stray\r\r\nCALLER #8" + r + "\n" + called_at("05", "08/0" + r + "/94") + "\r\n";
    log += "Sysop called at 23:00:00 on 09/0" + r + "/94 using Node 1 LOCAL LOG ON\r\n";
  }
  return log + ending;
}

// The logs whose every byte is tried as a range's start: each a case of its own, so that they run
// side by side.
const std::vector<std::pair<const char*, std::string>>& every_start_logs() {
  static const std::vector<std::pair<const char*, std::string>> logs = {
      {"PlainEnd", awkward_log("the end\r\n")},
      {"CtrlZInside", awkward_log("CALLER #99\r\n" + called_at("12", "12/12/94") + "x\x1A" +
                                  "CALLER #98\r\n" + called_at("13", "12/13/94") +
                                  awkward_log(""))},
      {"RecordBeingWritten", awkward_log("CALLER #97\r\nJane called at 1")},
      {"CallerLineLast", awkward_log("CALLER #96\r\n")},
  };
  return logs;
}

class EveryRangeStart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryRangeStart, GivesThePlainScan) {
  testing::ScratchFolder folder;
  const auto& [name, log] = every_start_logs()[GetParam()];
  folder.write("log", log);
  const std::array<ScanOutcome, 2> plain = {scan_log(log, false, ScanPath::kByLines),
                                            scan_log(log, true, ScanPath::kByLines)};
  std::size_t parallel = 0;
  for (std::uint64_t start = 0; start <= log.size(); ++start) {
    const bool skip = start % 2 == 1;
    const std::uint64_t starts[] = {start};
    const ScanOutcome ranged = scan_file_in_ranges(folder.file("log"), skip, starts, 1024);
    expect_same(ranged, plain[skip ? 1 : 0], std::string(name) + ", start near " + std::to_string(start));
    if (::testing::Test::HasFailure()) return;
    parallel += ranged.statistics.parallel_ranges == 2 ? 1 : 0;
  }
  // Starts in the log's last lines are dropped, but most must have made two ranges.
  EXPECT_GT(parallel, log.size() / 3) << name;
}

INSTANTIATE_TEST_SUITE_P(ParallelScan, EveryRangeStart,
                         ::testing::Range<std::size_t>(0, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& case_info) {
                           return std::string(every_start_logs()[case_info.param].first);
                         });

// A range scans each chunk where it was read and looks for a Ctrl-Z only where its maps did not
// see the whole chunk regular. Here they cannot: the Ctrl-Z stands in a line longer than the
// maps' window, past the window, amid regular records; the records after it do not count.
TEST(ParallelScan, CtrlZPastTheMapsInALongLineEndsTheText) {
  testing::ScratchFolder folder;
  std::string records;
  for (int i = 10; i < 40; ++i) {
    records += "CALLER #" + std::to_string(i) + "\r\n" +
               called_at(std::to_string(i % 14 + 10), "03/14/94");
  }
  const std::string head =
      ">>> This callers log was started at 09:00:00 on 03/01/94\r\n" + records;
  const std::string log = head + std::string(kMappedBytes + 4000, 'x') + "\x1A" + "\r\n" +
                          records + records;
  folder.write("log", log);
  const ScanOutcome plain = scan_log(log, false, ScanPath::kByLines);
  ASSERT_EQ(plain.tally.total, scan_log(head, false, ScanPath::kByLines).tally.total);
  // Each first start makes a second range that holds the long line, the other a third range
  // after it, which must not count.
  for (const std::uint64_t start : {std::uint64_t{200}, std::uint64_t{head.size() / 2},
                                    std::uint64_t{head.size() - 200}}) {
    const std::uint64_t starts[] = {start, log.size() - records.size()};
    const ScanOutcome ranged =
        scan_file_in_ranges(folder.file("log"), false, starts, kRangeChunkBytes);
    expect_same(ranged, plain, "start near " + std::to_string(start));
    EXPECT_EQ(ranged.statistics.parallel_ranges, 2u) << start;  // the third not merged
  }
}

TEST(ParallelScan, ManyRangesOnGeneratedLogs) {
  testing::ScratchFolder folder;
  std::mt19937 random(12);
  for (unsigned seed = 0; seed < 150; ++seed) {
    LogGenerator generator(seed, seed % 2 == 0 ? 3 : 20);
    const std::string log = generator.make(100 + seed % 300);
    folder.write("log", log);
    const bool skip = seed % 3 != 0;
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, 0, nullptr, true);
    std::vector<std::uint64_t> starts(1 + random() % 15);
    for (std::uint64_t& start : starts) start = random() % (log.size() + 1);
    std::sort(starts.begin(), starts.end());
    for (const std::size_t chunk : {std::size_t{1024}, std::size_t{5000}, kRangeChunkBytes}) {
      const ScanOutcome ranged =
          scan_file_in_ranges(folder.file("log"), skip, starts, chunk, 0, nullptr, chunk != 5000);
      expect_same(ranged, plain, "seed " + std::to_string(seed) + ", chunk " + std::to_string(chunk));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// More ranges than threads, which take them in turn, merge as one scan; with the details each
// range keeps a count of its own, so at most one range a thread's worth are made.
TEST(ParallelScan, FewerThreadsTakeManyRangesInTurn) {
  testing::ScratchFolder folder;
  std::mt19937 random(16);
  // The most ranges merged: plainly, with the details, and under a window of the last days with
  // and without the details.
  std::size_t most_plain = 0, most_details = 0, most_window = 0, most_long_window = 0;
  for (unsigned seed = 0; seed < 40; ++seed) {
    LogGenerator generator(seed, seed % 2 == 0 ? 3 : 20, LogDates::kVaried);
    const std::string log = generator.make(400 + seed % 300);
    folder.write("log", log);
    const unsigned kind = seed / 2 % 4;  // each kind on logs of both trap rates
    const bool details = kind == 1 || kind == 2;
    const std::uint32_t days = kind == 2 ? 7 : kind == 3 ? 3000 : 0;
    const ScanOutcome plain =
        scan_log(log, false, ScanPath::kByLines, 4096, days, nullptr, details);
    std::vector<std::uint64_t> starts(20 + random() % 44);
    for (std::uint64_t& start : starts) start = random() % (log.size() + 1);
    std::sort(starts.begin(), starts.end());
    for (const std::size_t threads : {1u, 2u, 3u}) {
      ScanPlan plan;
      plan.starts_near = starts;
      plan.chunk_bytes = 1024;
      plan.threads = threads;
      const ScanOutcome ranged = scan_file(folder.file("log"), false, plan, days, nullptr, details);
      expect_same(ranged, plain, "seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
      if (::testing::Test::HasFailure()) return;
      std::size_t& most = kind == 0 ? most_plain : kind == 1 ? most_details
                          : kind == 2 ? most_window : most_long_window;
      most = std::max<std::size_t>(most, ranged.statistics.parallel_ranges);
    }
  }
  EXPECT_GT(most_plain, kMostRangeThreads);
  EXPECT_GT(most_details, kMostRangeThreads);
  // A range's own window of the last days for each thread: one range a thread.
  EXPECT_LE(most_window, kMostRangeThreads);
  EXPECT_LE(most_long_window, kMostRangeThreads);
  EXPECT_GT(most_long_window, 1u);
}

// Every range applies --node as the plain scan does, with and without a window of days.
TEST(ParallelScan, NodesInManyRanges) {
  testing::ScratchFolder folder;
  std::mt19937 random(14);
  const char* const kLists[] = {"1", "2,4", "3,1,2,4", "0"};
  for (unsigned seed = 0; seed < 60; ++seed) {
    LogGenerator generator(seed, seed % 2 == 0 ? 3 : 20, LogDates::kVaried);
    const std::string log = generator.make(100 + seed % 300);
    folder.write("log", log);
    NodeList nodes;
    ASSERT_TRUE(read_node_list(kLists[seed % 4], nodes));
    const std::uint32_t days = seed % 3 == 0 ? 7 : 0;
    const ScanOutcome plain = scan_log(log, false, ScanPath::kByLines, 4096, days, &nodes, true);
    const ScanOutcome every = scan_log(log, false, ScanPath::kByLines, 4096, days);
    EXPECT_LE(plain.tally.total, every.tally.total);
    if (seed % 4 == 0 || seed % 4 == 1) {
      EXPECT_LT(plain.tally.total, every.tally.total) << seed;
    }
    if (seed % 4 == 3) {
      EXPECT_EQ(plain.tally.total, 0u) << seed;  // node 0: no such line
    }
    std::vector<std::uint64_t> starts(1 + random() % 15);
    for (std::uint64_t& start : starts) start = random() % (log.size() + 1);
    std::sort(starts.begin(), starts.end());
    const ScanOutcome ranged =
        scan_file_in_ranges(folder.file("log"), false, starts, 1024, days, &nodes, true);
    expect_same(ranged, plain, "seed " + std::to_string(seed));
    if (::testing::Test::HasFailure()) return;
  }
}

// Each range's window merged: the same days, hours and title dates as one window over the log,
// whatever range holds the newest date.
TEST(ParallelScan, LastDaysInManyRanges) {
  testing::ScratchFolder folder;
  std::mt19937 random(13);
  constexpr std::array<std::uint32_t, 5> kLastDays = {1, 2, 7, 30, 3653};
  unsigned in_ranges = 0;
  for (unsigned seed = 0; seed < 150; ++seed) {
    LogGenerator generator(seed, seed % 2 == 0 ? 3 : 20, LogDates::kVaried);
    const std::string log = generator.make(50 + seed % 300);
    folder.write("log", log);
    const bool skip = seed % 3 != 0;
    const std::uint32_t days = kLastDays[seed % kLastDays.size()];
    const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, days, nullptr, true);
    std::vector<std::uint64_t> starts(1 + random() % 15);
    for (std::uint64_t& start : starts) start = random() % (log.size() + 1);
    std::sort(starts.begin(), starts.end());
    for (const std::size_t chunk : {std::size_t{1024}, kRangeChunkBytes}) {
      const ScanOutcome ranged = scan_file_in_ranges(folder.file("log"), skip, starts, chunk, days,
                                                     nullptr, chunk == 1024);
      expect_same(ranged, plain, "seed " + std::to_string(seed) + ", chunk " +
                                     std::to_string(chunk) + ", days " + std::to_string(days));
      if (::testing::Test::HasFailure()) return;
      in_ranges += ranged.statistics.parallel_ranges > 1;
    }
  }
  EXPECT_GT(in_ranges, 200U);  // or this compares the one-range scan with itself
}

// Under a window the details keep each day's nodes, the scan's and every range's from one store:
// a window too long for it with the ranges asked for leaves the log to the one scan. Without the
// nodes they need no store: the ranges take any window, and only the nodes stay at zero.
TEST(ParallelScan, DetailsOfAWindowInRangesWhileTheirDaysFit) {
  testing::ScratchFolder folder;
  LogGenerator generator(7, 3, LogDates::kVaried);
  const std::string log = generator.make(2000);
  folder.write("log", log);
  std::vector<std::uint64_t> starts;
  for (std::uint64_t i = 1; i < 8; ++i) starts.push_back(i * log.size() / 8);
  struct Case {
    std::uint32_t days;
    bool in_ranges;
  };
  // 8 ranges and the scan: 9 windows of 405 days fit 3653, of 406 they do not.
  for (const Case c : {Case{7, true}, Case{405, true}, Case{406, false}, Case{3653, false}}) {
    const ScanOutcome plain = scan_log(log, false, ScanPath::kByLines, 4096, c.days, nullptr, true);
    const ScanOutcome ranged =
        scan_file_in_ranges(folder.file("log"), false, starts, 1024, c.days, nullptr, true);
    expect_same(ranged, plain, "days " + std::to_string(c.days));
    EXPECT_EQ(ranged.statistics.parallel_ranges, c.in_ranges ? 8u : 0u) << c.days;
    // Without the details the ranges take any window.
    EXPECT_EQ(scan_file_in_ranges(folder.file("log"), false, starts, 1024, c.days)
                  .statistics.parallel_ranges,
              8u);
    ScanOutcome without_nodes = plain;
    ASSERT_GT(without_nodes.details.dated_callers, 0u);
    without_nodes.details.node_callers.fill(0);
    without_nodes.details.higher_node_callers = 0;
    without_nodes.details.no_node_callers = 0;
    for (const bool by_lines : {true, false}) {
      ScanPlan plan;
      plan.by_lines = by_lines;
      const ScanOutcome one = scan_file(folder.file("log"), false, plan, c.days, nullptr, true, false);
      expect_same(one, without_nodes, "one scan without nodes, days " + std::to_string(c.days));
    }
    const ScanOutcome ranged_without =
        scan_file_in_ranges(folder.file("log"), false, starts, 1024, c.days, nullptr, true, false);
    expect_same(ranged_without, without_nodes, "without nodes, days " + std::to_string(c.days));
    EXPECT_EQ(ranged_without.statistics.parallel_ranges, 8u) << c.days;
  }
}

// Two scans at once, each in ranges with a window of days and a working state of its own, find
// what each finds alone: they share nothing.
TEST(ParallelScan, TwoScansAtOnceEachFindWhatItFindsAlone) {
  testing::ScratchFolder folder;
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::array<std::string, 2> logs;
    std::array<ScanOutcome, 2> plain;
    std::array<std::vector<std::uint64_t>, 2> starts;
    for (std::size_t i = 0; i < logs.size(); ++i) {
      LogGenerator generator(seed * 2 + static_cast<unsigned>(i), 5, LogDates::kVaried);
      logs[i] = generator.make(400 + 100 * i);
      folder.write("log" + std::to_string(i), logs[i]);
      plain[i] = scan_log(logs[i], i == 0, ScanPath::kByLines, 4096, 7);
      for (std::size_t k = 1; k < 8; ++k) starts[i].push_back(k * logs[i].size() / 8);
    }
    std::array<ScanOutcome, 2> ranged;
    std::thread other([&] {
      ranged[1] =
          scan_file_in_ranges(folder.file("log1"), false, starts[1], kRangeChunkBytes, 7);
    });
    ranged[0] = scan_file_in_ranges(folder.file("log0"), true, starts[0], kRangeChunkBytes, 7);
    other.join();
    for (std::size_t i = 0; i < logs.size(); ++i) {
      expect_same(ranged[i], plain[i],
                  "seed " + std::to_string(seed) + ", log " + std::to_string(i));
      EXPECT_GT(ranged[i].statistics.parallel_ranges, 1U);  // or no ranges ran at once
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// The newest date in one range and the oldest counted ones in another, split at every point.
TEST(ParallelScan, LastDaysAcrossEveryRangeStart) {
  testing::ScratchFolder folder;
  std::string log = ">>> This callers log was started at 09:00:00 on 03/01/94\r\n";
  const char* dates[] = {"12/29/99", "12/30/99", "02/30/99", "01/01/00", "12-28-99", "12/31/99",
                         "01/01/90", "12/30/99", "01/02/00", "12/31/99"};
  for (int i = 0; i < 10; ++i) {
    log += "CALLER #" + std::to_string(i) + "\r\n" + called_at(std::to_string(10 + i), dates[i]);
    if (i == 4) {  // the newest date, a local logon's
      log += "CALLER #99\r\nSysop called at 23:00:00 on 01/03/00 using Node 1 LOCAL LOG ON\r\n";
    }
  }
  folder.write("log", log);
  for (const std::uint32_t days : {1U, 3U, 4U}) {
    for (const bool skip : {false, true}) {
      const ScanOutcome plain = scan_log(log, skip, ScanPath::kByLines, 4096, days, nullptr, true);
      EXPECT_EQ(plain.range.to_date.view(), skip ? (days == 1 ? "" : "01/02/00") : "01/03/00");
      for (std::uint64_t start = 0; start <= log.size(); ++start) {
        const std::uint64_t starts[] = {start};
        expect_same(scan_file_in_ranges(folder.file("log"), skip, starts, 1024, days, nullptr, true),
                    plain,
                    "days " + std::to_string(days) + ", start near " + std::to_string(start));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A start of a range's thread that fails at the call numbered failing_start.
int thread_starts = 0;
int failing_start = 0;
bool start_failing_at(platform::Thread& thread, platform::ThreadBody body, void* argument) {
  if (++thread_starts == failing_start) return false;
  return platform::start_thread(thread, body, argument);
}

// A thread the system cannot start leaves the log to the one-thread scan: the same counts,
// dates and progress, and no range counted as scanned; the threads started before it stop.
TEST(ParallelScan, ThreadThatCannotStartGivesTheOneThreadScan) {
  testing::ScratchFolder folder;
  LogGenerator generator(7, 3);
  const std::string log = generator.make(3000);
  folder.write("log", log);
  std::vector<std::uint64_t> starts;
  for (std::uint64_t i = 1; i < 6; ++i) starts.push_back(i * log.size() / 6);
  ScanPlan plan;
  plan.starts_near = starts;
  plan.chunk_bytes = 1024;
  plan.start_thread = start_failing_at;
  const ScanOutcome plain = scan_log(log, false, ScanPath::kByLines);
  thread_starts = 0;
  failing_start = 0;
  ASSERT_EQ(scan_file(folder.file("log"), false, plan).statistics.parallel_ranges, 6u);
  for (const int failing : {1, 2, 5}) {  // the first thread, one after a started one, the last
    thread_starts = 0;
    failing_start = failing;
    const ScanOutcome outcome = scan_file(folder.file("log"), false, plan);
    expect_same(outcome, plain, "thread start " + std::to_string(failing) + " fails");
    EXPECT_EQ(thread_starts, failing);
    EXPECT_EQ(outcome.statistics.parallel_ranges, 0u);
    EXPECT_EQ(outcome.progress_begun, 1);
  }
}

// Positioned reads that fail wherever they would read the byte at failing_offset.
std::uint64_t failing_offset = 0;
std::optional<std::size_t> read_failing_at(const platform::InputStream& in, std::uint64_t offset,
                                           std::span<char> bytes) {
  if (offset <= failing_offset && failing_offset < offset + bytes.size()) return std::nullopt;
  return platform::read_at(in, offset, bytes);
}

// A read error in any range fails the scan (the stream tells it) rather than giving the count of
// the rest; before it, a Ctrl-Z ends the text, and then the scan is the plain one.
TEST(ParallelScan, AReadErrorInARangeFailsTheScanUnlessTheTextEndedBefore) {
  testing::ScratchFolder folder;
  LogGenerator generator(7, 0);
  const std::string records = generator.make(3000);
  const std::vector<std::uint64_t> starts = {records.size() / 4, records.size() / 2,
                                             3 * records.size() / 4};
  ScanPlan plan;
  plan.starts_near = starts;
  plan.chunk_bytes = 4096;
  plan.read_at = read_failing_at;
  struct Case {
    const char* where;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"first range", records.size() / 8},        // on the calling thread
      {"a middle range", 5 * records.size() / 8},
      {"the last range", records.size() - records.size() / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    failing_offset = c.offset;
    folder.write("log", records);
    std::vector<char> buffer(512);
    platform::InputStream in;
    ASSERT_TRUE(platform::open_input_file(in, folder.file("log").c_str(), buffer));
    RecordedProgress progress;
    HourTally tally;
    DateRange range;
    scan_callers_log(in, ScanChoices{}, tally, range, progress, *std::make_unique<analysis::ScanSpace>(),
                     plan);
    EXPECT_TRUE(in.failed);
    platform::close_input(in);

    // A Ctrl-Z a few reads before it ends the text: the error is past its end.
    std::string ended = records;
    ended.insert(static_cast<std::size_t>(c.offset) - 3 * plan.chunk_bytes, "\x1A");
    folder.write("log", ended);
    const ScanOutcome outcome = scan_file(folder.file("log"), false, plan);
    expect_same(outcome, scan_log(ended, false, ScanPath::kByLines), "Ctrl-Z before");
    EXPECT_GT(outcome.statistics.parallel_ranges, 0u);
  }
}

}  // namespace
}  // namespace korven::analysis
