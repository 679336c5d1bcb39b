/*
 * Runs small hand-written logs through the callers log scan and compares hour counts, total, title
 * dates and progress field with results worked out by hand. The same expected values serve both
 * scan paths, so a difference between the paths shows up as a failure of one of them. Most tests
 * go through the fixture's scan; those that need a window of days or a node list call scan_log
 * themselves. The read error test instead drives read_log_header and then scan_callers_log on a
 * stream of its own, in that order, because the first line belongs to the header read.
 */
#include "analysis/log_scanner.h"
#include "analysis/node_filter.h"
#include "tests/support/log_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace korven::analysis {
namespace {

using namespace std::string_literals;

// The sum can be less than tally.total: a record with no usable called-at line, or with an hour
// outside 0 to 23, adds to the total and to no hour. Tests compare the two to show that nothing
// was counted in an hour they did not name.
std::uint32_t sum_of_hours(const HourTally& tally) {
  return std::accumulate(tally.counts.begin(), tally.counts.end(), 0u);
}

// Its date, 03/01/94, differs from the default date of called_at, so a from-date taken from a
// record instead of the header is noticed.
const std::string kHeader = ">>> This callers log was started at 09:00:00 on 03/01/94\r\n";

// The hour is put in unchecked, so tests can pass "ab" or "99", but it must be two characters
// long. Counted from the space before "called", the hour then stands at 11 and 12 and the date at
// 23; a longer or shorter hour would shift the date away from where the scan reads it.
std::string called_at(const std::string& hour, const std::string& date = "03/14/94") {
  return "Jane Roe called at " + hour + ":05:33 on " + date + " using Node 1\r\n";
}

// Every test runs on the fast scan and on the plain line-by-line scan.
class LogScanner : public ::testing::TestWithParam<ScanPath> {
 protected:
  // Passes on the path under test and leaves the rest to scan_log's defaults.
  ScanOutcome scan(const std::string& log, bool skip_local_logons = false) {
    return scan_log(log, skip_local_logons, GetParam());
  }
};

// GoogleTest appends the returned name to each test's name, so the names must be distinct and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(BothPaths, LogScanner,
                         ::testing::Values(ScanPath::kFast, ScanPath::kByLines),
                         [](const ::testing::TestParamInfo<ScanPath>& path) {
                           return path.param == ScanPath::kFast ? "Fast" : "ByLines";
                         });

// Holds both spellings of the number, with and without a space after '#', one local logon, two
// nodes and two dates. The window, node and read error tests build on it too, so a change here
// alters their expected numbers as well.
const std::string kExampleLog =
    ">>> This callers log was started at 09:00:00 on 03/01/94\r\n"
    "CALLER # 1041\r\n"
    "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\r\n"
    "Any other line is skipped\r\n"
    "CALLER # 1042\r\n"
    "Sysop called at 23:40:10 on 03/14/94 using Node 1 LOCAL LOG ON\r\n"
    "CALLER #1043\r\n"
    "John Doe called at 08:59:59 on 03/15/94 using Node 2\r\n";

// Leaving local logons out drops the 23:40 record alone: the total goes from 3 to 2 and hour 23 to
// zero, while dates and progress stay the same.
TEST_P(LogScanner, ExampleLogWithLocalLogonsLeftOutAndCounted) {
  struct Case {
    bool skip_local_logons;
    std::uint32_t total;
    std::vector<std::pair<std::size_t, std::uint32_t>> hours;  // hour, count; all others 0
  };
  const Case cases[] = {{true, 2, {{8, 1}, {14, 1}}}, {false, 3, {{8, 1}, {14, 1}, {23, 1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip_local_logons ? "left out" : "counted");
    const ScanOutcome outcome = scan(kExampleLog, c.skip_local_logons);
    // Starts from zero counts and fills in the listed hours, so comparing the whole array also
    // catches a count in an hour the case does not list.
    HourTally expected;
    for (const auto& [hour, count] : c.hours) expected.counts[hour] = count;
    EXPECT_EQ(outcome.tally.counts, expected.counts);
    EXPECT_EQ(outcome.tally.total, c.total);
    EXPECT_EQ(outcome.range.from_date.view(), "03/01/94");
    EXPECT_EQ(outcome.range.to_date.view(), "03/15/94");
    EXPECT_EQ(outcome.progress, "#1043");
    // Three in both cases: the statistic tells how records were read, not whether they counted, so
    // the local logon is included even when it is left out of the tally.
    EXPECT_EQ(outcome.statistics.records_from_buffer, GetParam() == ScanPath::kFast ? 3u : 0u);
  }
}

// One log and all that its scan must yield. The total stands apart from the hours because some
// records count in the total alone.
struct LogCase {
  const char* name;
  std::string log;
  bool skip_local_logons;
  std::uint32_t total;
  std::vector<std::pair<int, std::uint32_t>> hours;  // every non-zero hour counter
  std::string from_date;
  // True whether the date came from the header or, without one, from the first usable record;
  // false goes with a blank from_date.
  bool from_date_known;
  std::string to_date;
  std::string shown;  // the progress field after the scan
};

// Logs of every awkward shape, each with its hand-made result.
const std::vector<LogCase>& edge_cases() {
  // Three results follow from how lines are consumed. A caller line that comes first is eaten by
  // the header read, so its record is never seen and the total is 0. Of two caller lines in a row,
  // the second is taken as the called-at line of the first, so #2 is neither counted nor shown. A
  // new number overwrites the progress field from its start without clearing it, so 9 after 12345
  // shows 92345.
  static const std::vector<LogCase> cases = {
    {"first line is a record", "CALLER # 7\r\n" + called_at("10") + "Other\r\n", false, 0, {},
     "", false, "", ""},
    {"header not on the first line",
     "Other\r\n" + kHeader + "CALLER #1\r\n" + called_at("10", "03/02/94"), false, 1, {{10, 1}},
     "03/02/94", true, "03/02/94", "#1"},
    {"earlier on in the header line",
     "Log on 12/31/93 >>> This callers log was started at 09:00:00 on 03/01/94\r\n", false, 0, {},
     "12/31/93", true, "", ""},
    {"header markers in any order",
     "Up 9 days on 02/02/94 and >>> This callers log was started at \r\n", false, 0, {},
     "02/02/94", true, "", ""},
    {"first record's date when not counted",
     "Other\r\nCALLER #1\r\nSysop called at 10:00:00 on 01/02/94 using Node 1 LOCAL LOG ON\r\n"
     "CALLER #2\r\n" + called_at("11", "01/03/94"),
     true, 1, {{11, 1}}, "01/02/94", true, "01/03/94", "#2"},
    {"two caller lines in a row",
     kHeader + "CALLER #1\r\nCALLER #2\r\n" + called_at("10"), false, 1, {}, "03/01/94", true, "",
     "#1"},
    {"spaces left out of the number", kHeader + "CALLER # 12  34 \r\n" + called_at("10"), false, 1,
     {{10, 1}}, "03/01/94", true, "03/14/94", "#1234"},
    {"tab kept in the number", kHeader + "CALLER #1\t2\r\n" + called_at("10"),
     false, 1, {{10, 1}}, "03/01/94", true, "03/14/94", "#1\t2"},
    {"marker inside a line, first one taken",
     kHeader + "x CALLER #5 CALLER #6\r\n" + called_at("10"), false, 1, {{10, 1}}, "03/01/94",
     true, "03/14/94", "#5CALLER#6"},
    {"marker at the end of the line", kHeader + "CALLER #\r\n" + called_at("10"), false, 1,
     {{10, 1}}, "03/01/94", true, "03/14/94", "#"},
    {"called at without using Node",
     kHeader + "CALLER #1\r\nJane called at 10:00:00 on 01/02/94\r\n", false, 1, {}, "03/01/94",
     true, "", "#1"},
    {"using Node before called at",
     kHeader + "CALLER #1\r\nNode using Node 2: Jane called at 10:00:00 on 01/02/94\r\n", false, 1,
     {{10, 1}}, "03/01/94", true, "01/02/94", "#1"},
    {"log ends after the caller line", kHeader + "CALLER # 5\r\n", false, 1, {}, "03/01/94", true,
     "", "#5"},
    {"caller line stands in for the called-at line at the end",
     kHeader + "CALLER #5 x called at 12:00:00 on 01/02/94 using Node 1", false, 1, {{12, 1}},
     "03/01/94", true, "01/02/94", "#5xcalledat12:00:00on01/02/94usingNode1"},
    {"last usable record decides the to-date",
     kHeader + "CALLER #1\r\n" + called_at("10", "01/02/94") + "CALLER #2\r\n" +
         called_at("11", "01/03/94") + "CALLER #3\r\nJane\r\n",
     false, 3, {{10, 1}, {11, 1}}, "03/01/94", true, "01/03/94", "#3"},
    {"record still being written keeps the to-date",
     kHeader + "CALLER #1\r\n" + called_at("10", "01/02/94") + "CALLER #2\r\n", false, 2,
     {{10, 1}}, "03/01/94", true, "01/02/94", "#2"},
    {"no header: the first usable record gives the from-date",
     "Other\r\nCALLER #1\r\nJane called at 10:00:00 on 01/01/94\r\nCALLER #2\r\n" +
         called_at("11", "01/02/94") + "CALLER #3\r\n" + called_at("12", "01/03/94"),
     false, 3, {{11, 1}, {12, 1}}, "01/02/94", true, "01/03/94", "#3"},
    {"no header and no usable record",
     "Other\r\nCALLER #1\r\nJane called at 10:00:00 on 01/01/94\r\nCALLER #2\r\n", false,
     2, {}, "", false, "", "#2"},
    {"shorter number leaves the tail of the longer one",
     kHeader + "CALLER #12345\r\n" + called_at("01") + "CALLER #9\r\n" + called_at("02"), false,
     2, {{1, 1}, {2, 1}}, "03/01/94", true, "03/14/94", "#92345"},
    {"trailing space after a shorter number",
     kHeader + "CALLER #123456\r\n" + called_at("01") + "CALLER # 9 \r\n" + called_at("02"), false,
     2, {{1, 1}, {2, 1}}, "03/01/94", true, "03/14/94", "#923456"},
    {"header with a short date", "x >>> This callers log was started at 09:00:00 on 3/1\r\n",
     false, 0, {}, "3/1", true, "", ""},
    {"date cut by the end of the line", kHeader + "CALLER #1\r\nA using Node 1 B called at 10:00:00 on 01/0",
     false, 1, {{10, 1}}, "03/01/94", true, "01/0", "#1"},
    {"no header and no record", "nothing\r\nat all\r\n", false, 0, {}, "", false, "", ""},
    {"empty log", "", false, 0, {}, "", false, "", ""},
  };
  // The vector is static, so the reference stays valid after the return.
  return cases;
}

TEST_P(LogScanner, EdgeCases) {
  const std::vector<LogCase>& cases = edge_cases();
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanOutcome outcome = scan(c.log, c.skip_local_logons);
    EXPECT_EQ(outcome.tally.total, c.total);
    HourTally expected;
    for (const auto& [hour, count] : c.hours) expected.counts[static_cast<std::size_t>(hour)] = count;
    EXPECT_EQ(outcome.tally.counts, expected.counts);
    EXPECT_EQ(outcome.range.from_date.view(), c.from_date);
    EXPECT_EQ(outcome.range.from_date_known, c.from_date_known);
    EXPECT_EQ(outcome.range.to_date.view(), c.to_date);
    EXPECT_EQ(outcome.progress, c.shown);
  }
}

// The two characters are read as a number with optional leading white space and sign, up to the
// first character that is no digit: "7:" gives 7, "- " and "ab" give 0. Results such as -1 or 24
// still count the record in the total but in no hour.
TEST_P(LogScanner, HourIsTheDecimalReadingOfTwoCharacters) {
  struct HourCase {
    std::string hour;  // what stands at positions 11 and 12
    int counted_in;    // -1: in no hour
  };
  const std::vector<HourCase> cases = {
      {" 7", 7},  {"07", 7},  {"7:", 7},  {"ab", 0},  {"00", 0},  {"23", 23}, {"+5", 5},
      {"\t9", 9}, {"-0", 0},  {"- ", 0},  {"-1", -1}, {"99", -1}, {"24", -1},
  };
  for (const HourCase& c : cases) {
    SCOPED_TRACE("hour \"" + c.hour + "\"");
    const ScanOutcome outcome = scan(kHeader + "CALLER #1\r\n" + called_at(c.hour));
    EXPECT_EQ(outcome.tally.total, 1u);
    HourTally expected;
    // The check for -1 must come before the cast, which would turn it into a huge index.
    if (c.counted_in >= 0) expected.counts[static_cast<std::size_t>(c.counted_in)] = 1;
    EXPECT_EQ(outcome.tally.counts, expected.counts);
  }
}

TEST_P(LogScanner, HourReadsOnlyItsTwoCharactersOfTheLine) {
  // Three digits: only two are read. At the end of the line: nothing beyond it is read, even
  // where an earlier, longer line left a digit in the line buffer.
  const std::string log = kHeader + "CALLER #1\r\nA using Node 1 B called at 123\r\n" +
                          "CALLER #2\r\nA using Node 1 B called at 155555555555555555555555\r\n" +
                          "CALLER #3\r\nA using Node 1 B called at 1\r\n" +
                          "CALLER #4\r\nA using Node 1 B called at \r\n";
  // Putting " using Node " ahead of " called at " keeps these lines usable although they end at
  // the hour: both markers are required, but not in a fixed order.
  const ScanOutcome outcome = scan(log);
  EXPECT_EQ(outcome.tally.total, 4u);
  EXPECT_EQ(outcome.tally.counts[12], 1u);  // "12" of 123
  EXPECT_EQ(outcome.tally.counts[15], 1u);
  EXPECT_EQ(outcome.tally.counts[1], 1u);   // not 15 from the earlier line
  EXPECT_EQ(outcome.tally.counts[0], 1u);   // nothing read gives 0
  // The four records fill four different hours, so a sum of 4 shows that no count went anywhere
  // else.
  EXPECT_EQ(sum_of_hours(outcome.tally), 4u);
}

// A 16-bit counter would wrap at 65536 and show 4464 here instead of 70000.
TEST_P(LogScanner, CountsPastSixteenBits) {
  std::string log = kHeader;
  for (int record = 0; record < 70000; ++record) log += "CALLER #1\r\n" + called_at("21");
  const ScanOutcome outcome = scan(log);
  EXPECT_EQ(outcome.tally.total, 70000u);
  EXPECT_EQ(outcome.tally.counts[21], 70000u);
}

TEST_P(LogScanner, UnusableCalledAtLineCountsInNoHour) {
  // The second record's line holds " called at " with "05" at the place of the first record's
  // hour, but no " using Node ": it is counted, and in no hour.
  const std::string log = kHeader + "CALLER #1\r\n" + called_at("13") + "CALLER #2\r\n" +
                          "Jane Roe called at 05:05:33 on 03/14/94\r\n" + "CALLER #3\r\n" +
                          "Jane Roe called 05\r\n";
  const ScanOutcome outcome = scan(log);
  EXPECT_EQ(outcome.tally.total, 3u);
  EXPECT_EQ(outcome.tally.counts[13], 1u);
  // One for the first record alone: neither the line without a node nor the one without " called
  // at " may add to hour 5, or again to hour 13.
  EXPECT_EQ(sum_of_hours(outcome.tally), 1u);
}

TEST_P(LogScanner, DatesHoldNoLineEndAndNoControlBytes) {
  // The literals are split after \x7F and \x1B because a hex escape would swallow the digit that
  // follows. The s suffix keeps the text after the NUL byte, where a conversion from a plain
  // literal would stop.
  const std::string log =
      "x >>> This callers log was started at 09:00:00 on 03\x01/\x7F" "1\n" "CALLER #1\n"
      "A using Node 1 B called at 10:00:00 on 01/\0\x1B" "2/9\n"s;
  const ScanOutcome outcome = scan(log);
  // Each control byte becomes one '?', so the other characters keep their places, and the date
  // stops at the line end although it has only six characters.
  EXPECT_EQ(outcome.range.from_date.view(), "03?/?1");
  EXPECT_EQ(outcome.range.to_date.view(), "01/??2/9");
  // Two spaces stand before "on" because the header marker ends with a space and " on " needs one
  // of its own.
  const ScanOutcome short_date = scan("a >>> This callers log was started at  on 3/1\r\nCALLER #1\r\n"
                                      "A using Node 1 B called at 10:00:00 on 1/\r\n");
  EXPECT_EQ(short_date.range.from_date.view(), "3/1");
  EXPECT_EQ(short_date.range.to_date.view(), "1/");
}

TEST_P(LogScanner, CallerNumbersOfEveryShortLengthAfterLongerOnes) {
  // The usual numbers of one to eight characters, each after a longer one whose tail stays
  // visible: the number's first character must land right after the '#' whatever the byte order.
  for (std::size_t length = 1; length <= 9; ++length) {
    // Lengths run to 9, one past the eight of the usual numbers, and the longer number has ten
    // letters, so some tail is left at each length: 3 digits show "#177DEFGHIJ", 9 digits
    // "#177792345J".
    const std::string number = std::string("1777923456").substr(0, length);
    const std::string log = kHeader + "CALLER #ABCDEFGHIJ\r\n" + called_at("10") + "CALLER #" +
                            number + "\r\n" + called_at("11");
    const ScanOutcome outcome = scan(log);
    EXPECT_EQ(outcome.progress, "#" + number + std::string("ABCDEFGHIJ").substr(length)) << length;
    // On the fast path both records must come from the buffer, or the numbers would have been
    // handled by line reads and this would test the same code twice.
    EXPECT_EQ(outcome.statistics.records_from_buffer, GetParam() == ScanPath::kFast ? 2u : 0u);
  }
}

TEST_P(LogScanner, LongCallerNumberKeepsItsFirstFifty) {
  // 58 characters, of which the last eight must not be shown. The record counts all the same.
  const std::string number = std::string(50, '1') + "23456789";
  const ScanOutcome outcome = scan(kHeader + "CALLER # " + number + "\r\n" + called_at("10"));
  EXPECT_EQ(outcome.progress, std::string("#").append(50, '1'));
  EXPECT_EQ(outcome.tally.total, 1u);
}

TEST_P(LogScanner, CallerNumberIsReportedAsItStands) {
  // Making it safe to show is the sink's: the scan leaves out the spaces only.
  const ScanOutcome outcome =
      scan(kHeader + "CALLER #1\a2\x1B[2J \x7F" "3\r\n" + called_at("10"));
  EXPECT_EQ(outcome.progress, "#1\a2\x1B[2J\x7F" "3");
  // The cursor stands after the '#' and the nine characters kept; the space before \x7F is gone
  // and the control bytes count as one each.
  EXPECT_EQ(outcome.progress_cursor, 10u);
  EXPECT_EQ(outcome.progress_begun, 1);
}

TEST_P(LogScanner, TextModeOfTheLog) {
  const std::string log = kHeader +
                          "CAL\rLER # 1\r2\r\n" + called_at("10") +      // CR dropped anywhere
                          "CALLER # 3\n" + called_at("11") +              // bare LF
                          "CALLER #\0" "4\r\n"s + called_at("12") +       // NUL is a character
                          "CALLER # 5\r\n\x1A" + called_at("13");          // Ctrl-Z ends the log
  const ScanOutcome outcome = scan(log);
  // The fourth record is the one cut by Ctrl-Z: its caller line has been read, so it counts in the
  // total, but it has no called-at line and so no hour.
  EXPECT_EQ(outcome.tally.total, 4u);
  EXPECT_EQ(sum_of_hours(outcome.tally), 3u);
  EXPECT_EQ(outcome.tally.counts[13], 0u);
  EXPECT_EQ(outcome.range.to_date.view(), "03/14/94");  // the record cut by Ctrl-Z keeps it
  // The 5 lands where the NUL stood, and the 4 behind it is left over from the number before.
  EXPECT_EQ(outcome.progress, "#54");  // "#12", "#3", "#\0" "4", "#5" in turn
}

TEST_P(LogScanner, LongLinesArriveInPieces) {
  // A caller line of 256 characters and its line end: the line end alone is the called-at line.
  const std::string caller_256 = "CALLER #" + std::string(248, '1') + "\r\n";
  // A marker across the 256th character of a skipped line is not found; one in a later piece is.
  const std::string straddling = std::string(252, '-') + "CALLER #9 \r\n";
  // The first read takes the 256 dashes, so the second piece begins exactly at the marker and
  // starts a record, which the called-at line for hour 12 completes.
  const std::string in_second_piece = std::string(256, '-') + "CALLER #6\r\n";
  // The second piece of a caller line is its called-at line.
  const std::string called_at_piece = "CALLER #8" + std::string(247, '.') +
                                      "Jane called at 04:00:00 on 02/02/94 using Node 1\r\n";
  const std::string log = kHeader + caller_256 + called_at("10") + straddling + called_at("11") +
                          in_second_piece + called_at("12") + called_at_piece + "CALLER #7\r\n" +
                          std::string(300, 'x') + "\r\n";
  const ScanOutcome outcome = scan(log);
  // The four are the 256-character caller line, #6, #8 and #7. The straddling marker is split four
  // characters to each side, so #9 starts no record and the line for hour 11 is skipped like any
  // other.
  EXPECT_EQ(outcome.tally.total, 4u);
  EXPECT_EQ(outcome.tally.counts[12], 1u);
  EXPECT_EQ(outcome.tally.counts[4], 1u);
  // Hours 12 and 4 only. The line for hour 10 is not used either, as the bare line end before it
  // was already taken as that record's called-at line.
  EXPECT_EQ(sum_of_hours(outcome.tally), 2u);
  // The last called-at line is 256 x's; the last usable one, a line's second piece.
  EXPECT_EQ(outcome.range.to_date.view(), "02/02/94");
  // The field keeps fifty characters: number 8 filled it with an 8 and 49 dots, and the 7 replaced
  // just the first.
  EXPECT_EQ(outcome.progress, "#7" + std::string(49, '.'));
}

// The records a window of the last days counts, each case a small log with its hand-made result.
TEST_P(LogScanner, LastDaysCountOnlyDatedRecordsOfTheWindow) {
  struct Case {
    const char* what;
    std::string log;
    std::uint32_t days;
    bool skip_local_logons;
    std::uint32_t total;
    std::vector<std::pair<std::size_t, std::uint32_t>> hours;  // hour, count; all others 0
    const char* from;
    const char* to;
  };
  // Dated one day after the newest record of kExampleLog, so appending it moves the window on by a
  // day, even where the logon itself is left out.
  const std::string local_logon =
      "CALLER #9\r\nSysop called at 22:00:00 on 03/16/94 using Node 1 LOCAL LOG ON\r\n";
  // A window of N days includes its newest date: 2 days ending 03/16/94 are the 15th and 16th. The
  // year 00 comes after 99, so 2 days ending 01/01/00 reach back to 12/31/99, in either spelling,
  // and leave out 12/30/99. Were one of the unusable 1995 dates accepted, the window would move a
  // year on and drop the 03/14/94 record, which is what that case would show.
  const Case cases[] = {
      {"the header's date is not the title's", kExampleLog, 1, true, 1, {{8, 1}}, "03/15/94",
       "03/15/94"},
      {"two days", kExampleLog, 2, false, 3, {{8, 1}, {14, 1}, {23, 1}}, "03/14/94", "03/15/94"},
      {"a skipped local logon's date moves the window", kExampleLog + local_logon, 2, true, 1,
       {{8, 1}}, "03/15/94", "03/15/94"},
      {"a counted local logon", kExampleLog + local_logon, 1, false, 1, {{22, 1}}, "03/16/94",
       "03/16/94"},
      {"the newest date first, and the turn of the century",
       kHeader + "CALLER #1\r\n" + called_at("01", "01/01/00") + "CALLER #2\r\n" +
           called_at("02", "12/31/99") + "CALLER #3\r\n" + called_at("03", "12/30/99") +
           "CALLER #4\r\n" + called_at("04", "12-31-99"),
       2, false, 3, {{1, 1}, {2, 1}, {4, 1}}, "12/31/99", "01/01/00"},
      {"no calendar date: counted nowhere, and the window stays",
       kHeader + "CALLER #1\r\n" + called_at("05", "03/14/94") + "CALLER #2\r\n" +
           called_at("06", "02/30/95") + "CALLER #3\r\n" + called_at("07", "03/14-95") +
           "CALLER #4\r\n" + called_at("08", "3/15/95 ") + "CALLER #5\r\n" +
           "Jane called at 09:00:00 on 03/15/95 and no node\r\n" + "CALLER #6\r\n",
       1, false, 1, {{5, 1}}, "03/14/94", "03/14/94"},
      {"an hour outside the day counts in the total",
       kHeader + "CALLER #1\r\n" + called_at("ab", "03/14/94") + "CALLER #2\r\n" +
           called_at("99", "03/14/94"),
       7, false, 2, {{0, 1}}, "03/14/94", "03/14/94"},
      {"no calendar date at all",
       kHeader + "CALLER #1\r\n" + called_at("05", "99/99/99") + "CALLER #2\r\nno line\r\n",
       7, false, 0, {}, "", ""},
      {"no record at all", kHeader, 7, false, 0, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A cases' title dates are those of the records counted, so the header's 03/01/94 must not
    // appear in any of them.
    const ScanOutcome outcome = scan_log(c.log, c.skip_local_logons, GetParam(), 4096, c.days);
    HourTally expected;
    for (const auto& [hour, count] : c.hours) expected.counts[hour] = count;
    EXPECT_EQ(outcome.tally.counts, expected.counts);
    EXPECT_EQ(outcome.tally.total, c.total);
    EXPECT_EQ(outcome.range.from_date.view(), c.from);
    EXPECT_EQ(outcome.range.to_date.view(), c.to);
    // The progress line is the one of the scan of the whole log.
    EXPECT_EQ(outcome.progress, scan(c.log, c.skip_local_logons).progress);
  }
}

// Whether a scan of the log's bytes up to `cut`, which then end as `end` says, leaves the
// stream failed: a read error ends the scan wherever it is met (the header's read, a line's, a
// refill of the buffer the fast path works on).
bool scan_ends_failed(const std::string& log, std::size_t cut, std::size_t buffer_size,
                      ScanPath path, platform::MemoryEnd end = platform::MemoryEnd::kReadError) {
  std::vector<char> buffer(buffer_size);
  platform::InputStream in;
  // The cut is made on a view, which copies nothing: the stream reads the caller's string, which
  // outlives the scan, and not a temporary.
  platform::open_input_memory(in, std::string_view(log).substr(0, cut), buffer, end);
  RecordedProgress progress;
  ScanOutcome outcome;
  // Must run before the scan, which takes up the log after its first line. For a cut inside the
  // header this is the read that meets the error.
  read_log_header(in, outcome.range);
  ScanPlan plan;
  plan.by_lines = path == ScanPath::kByLines;
  // Counts local logons, within a window of 7 days. The working state is too large for the stack,
  // so it lives on the heap, and the temporary pointer keeps it alive until the call has returned.
  scan_callers_log(in, ScanChoices{false, 7}, outcome.tally, outcome.range, progress,
                   *std::make_unique<analysis::ScanSpace>(), plan);
  return in.failed;
}

TEST_P(LogScanner, NodesCountOnlyTheirCallers) {
  // The added records test how a node is read. A missing number must not pass for node 0, nor
  // 65537 for node 1, to which it would wrap in 16 bits; hours 6 and 7 would then turn up in the
  // cases for those nodes.
  const std::string log = kExampleLog +
                          "CALLER #1044\r\nAl called at 05:00:00 on 03/16/94 using Node 3\r\n"
                          "CALLER #1045\r\nBo called at 06:00:00 on 03/16/94 using Node \r\n"
                          "CALLER #1046\r\nCy called at 07:00:00 on 03/17/94 using Node 65537\r\n"
                          "CALLER #1047\r\nDi called at 09:00:00 on 03/17/94\r\n";
  struct Case {
    const char* nodes;
    std::uint32_t days;
    std::uint32_t total;
    std::vector<std::pair<std::size_t, std::uint32_t>> hours;  // hour, count; all others 0
    const char* from;
    const char* to;
  };
  // The local logon (23) is counted. The title's dates stay the log's, or the window's.
  const Case cases[] = {
      {"1", 0, 2, {{14, 1}, {23, 1}}, "03/01/94", "03/17/94"},
      {"2", 0, 1, {{8, 1}}, "03/01/94", "03/17/94"},
      {"1,3", 0, 3, {{5, 1}, {14, 1}, {23, 1}}, "03/01/94", "03/17/94"},
      {"1,2,3", 0, 4, {{5, 1}, {8, 1}, {14, 1}, {23, 1}}, "03/01/94", "03/17/94"},
      {"0", 0, 0, {}, "03/01/94", "03/17/94"},
      {"1", 0, 2, {{14, 1}, {23, 1}}, "03/01/94", "03/17/94"},
      // The window ends on the log's newest date, 03/17/94, whose records are on no node.
      {"3", 2, 1, {{5, 1}}, "03/16/94", "03/16/94"},
      {"1", 2, 0, {}, "", ""},
      {"1,3", 4, 3, {{5, 1}, {14, 1}, {23, 1}}, "03/14/94", "03/16/94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nodes) + " days " + std::to_string(c.days));
    NodeList nodes;
    // The list is filled anew for each case, and a case whose list cannot be read must stop here,
    // or it would be compared under the wrong filter.
    ASSERT_TRUE(read_node_list(c.nodes, nodes));
    const ScanOutcome outcome = scan_log(log, false, GetParam(), 4096, c.days, &nodes);
    HourTally expected;
    for (const auto& [hour, count] : c.hours) expected.counts[hour] = count;
    EXPECT_EQ(outcome.tally.counts, expected.counts);
    EXPECT_EQ(outcome.tally.total, c.total);
    EXPECT_EQ(outcome.range.from_date.view(), c.from);
    EXPECT_EQ(outcome.range.to_date.view(), c.to);
  }
  // Without the filter every record counts, the one without " using Node " in the total only.
  const ScanOutcome every = scan_log(log, false, GetParam());
  EXPECT_EQ(every.tally.total, 7U);
  EXPECT_EQ(sum_of_hours(every.tally), 6U);
}

TEST_P(LogScanner, AReadErrorIsToldAndNotTakenForTheEndOfTheLog) {
  // Ends in a record without its called-at line, so the scan tries to read on and meets the Ctrl-Z
  // before the error behind it.
  const std::string ended = kExampleLog + "CALLER #1044\r\n\x1A";
  // The sizes put the error in different places: 16 bytes hold less than a line, 100 a record or
  // so, and 4096 the whole log.
  for (const std::size_t buffer_size : {16u, 100u, 4096u}) {
    for (std::size_t cut = 0; cut <= kExampleLog.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + ", buffer of " + std::to_string(buffer_size));
      EXPECT_TRUE(scan_ends_failed(kExampleLog, cut, buffer_size, GetParam()));
    }
    // The whole log with an ordinary end leaves the stream unfailed, so the failures above come
    // from the read error and not from the log's content.
    EXPECT_FALSE(scan_ends_failed(kExampleLog, kExampleLog.size(), buffer_size, GetParam(),
                                  platform::MemoryEnd::kEndOfFile));
    // A Ctrl-Z ended the text: a read error after it takes nothing from the log.
    EXPECT_FALSE(scan_ends_failed(ended, ended.size(), buffer_size, GetParam()));
  }
}

}  // namespace
}  // namespace korven::analysis
