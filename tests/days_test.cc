// Bulletins of the last days (--days): a "yesterday" and a "last 7 days" bulletin of a small
// board, each the same as the bulletins of the whole log that holds only the days' callers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

// `count` records of callers at that hour and date.
std::string records(int count, const std::string& hour, const std::string& date,
                    bool local_logon = false) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "CALLER # " + std::to_string(100 + i) + "\n" + "Jane Roe called at " + hour +
            ":05:33 on " + date + " using Node 1" + (local_logon ? " LOCAL LOG ON" : "") + "\n";
  }
  return text;
}

// Dates out of order; local logons are left out. The whole log counts 46 callers, the two
// without a calendar date among them. The newest date is 03/15/94, so yesterday's bulletin shows
// only its 12 callers at 20, and the last 7 days (03/09/94 to 03/15/94) are 11 at 08, 2 at 21,
// 1 at 07 and those 12: 26 callers.
const std::string kLog = dos(
    ">>> This callers log was started at 09:00:00 on 03/01/94\n" +
    records(15, "10", "03/05/94") +  // far too old
    records(12, "20", "03/15/94") +
    records(11, "08", "03/09/94") +  // the oldest day of the week
    records(3, "09", "03/08/94") +   // one day too old
    records(2, "21", "03-14-94") +
    records(20, "23", "03/15/94", true) +  // local logons
    records(1, "05", "02/30/94") +  // no calendar date: never counted
    "CALLER # 999\nJane Roe called at 06:05:33 on 03/15/94 on no node\n" +  // not usable
    records(1, "07", "03/12/94"));

// The same callers as a log of their own, oldest date first and newest last.
const std::string kYesterdayLog = dos("Any first line\n" + records(12, "20", "03/15/94"));
const std::string kWeekLog =
    dos("Any first line\n" + records(11, "08", "03/09/94") + records(2, "21", "03/14/94") +
        records(1, "07", "03/12/94") + records(12, "20", "03/15/94"));

struct Bulletins {
  ProgramResult result;
  std::vector<std::string> files;  // ANSI, text, RIP
};

Bulletins run_on(const std::string& log, const std::vector<std::string>& arguments) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", log);
  Bulletins bulletins{run_korven(folder.path(), arguments), {}};
  for (const char* name : {"T.ANS", "T.TXT", "T.RIP"}) bulletins.files.push_back(folder.read(name));
  return bulletins;
}

TEST(Days, YesterdayAndTheLastWeek) {
  struct Case {
    const char* days;
    const std::string& same_as;
    const char* title;
    const char* total;
  };
  const Case cases[] = {
      {"1", kYesterdayLog, "Time Usage From 03/15/94 to 03/15/94", "12 Total Callers To"},
      {"7", kWeekLog, "Time Usage From 03/09/94 to 03/15/94", "26 Total Callers To"},
  };
  const Bulletins whole = run_on(kLog, {});
  ASSERT_EQ(whole.result.exit_code, 0);
  ASSERT_NE(whole.files[1].find("Time Usage From 03/01/94 to 03/12/94"), std::string::npos);
  ASSERT_NE(whole.files[1].find("46 Total Callers To"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--days ") + c.days);
    const Bulletins last_days = run_on(kLog, {"--days", c.days});
    EXPECT_EQ(last_days.result.exit_code, 0);
    EXPECT_EQ(last_days.result.output, whole.result.output);  // the same progress line
    EXPECT_NE(last_days.files[1].find(c.title), std::string::npos) << last_days.files[1];
    EXPECT_NE(last_days.files[1].find(c.total), std::string::npos) << last_days.files[1];
    const Bulletins expected = run_on(c.same_as, {});
    for (std::size_t i = 0; i < expected.files.size(); ++i) {
      EXPECT_FALSE(expected.files[i].empty());
      EXPECT_EQ(last_days.files[i], expected.files[i]) << "bulletin " << i;
    }
  }
}

TEST(Days, NoCalendarDateGivesNoCallerAndBlankDates) {
  // Usable called-at lines, but none with a calendar date: as a log without any record.
  const std::string log = dos(">>> This callers log was started at 09:00:00 on 03/01/94\n" +
                              records(3, "14", "02/29/95") + records(2, "15", "3/15/95 ") +
                              records(1, "16", "12/31-99"));
  const Bulletins last_days = run_on(log, {"--days", "7"});
  EXPECT_EQ(last_days.result.exit_code, 0);
  EXPECT_NE(last_days.files[1].find("Time Usage From          to          "), std::string::npos)
      << last_days.files[1];
  EXPECT_NE(last_days.files[1].find(" 0 Total Callers To"), std::string::npos);
  const Bulletins empty = run_on(dos("Any first line\n"), {});
  for (std::size_t i = 0; i < empty.files.size(); ++i) {
    EXPECT_FALSE(empty.files[i].empty());
    EXPECT_EQ(last_days.files[i], empty.files[i]) << "bulletin " << i;
  }
}

}  // namespace
}  // namespace korven::testing
