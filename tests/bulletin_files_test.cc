// The binary, run on callers logs and colour files made for the hand-checked expected bulletins
// of tests/data/bulletin/, writes them byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/day_window.h"
#include "tests/support/bulletin_fixture.h"
#include "tests/bulletin_files_test.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using bulletin::test_inputs::data_path;
using bulletin_board::callers_log;
using bulletin_board::colour_file;
using bulletin_board::ColourCase;
using bulletin_board::expect_colour_file_refused;
using bulletin_board::Inputs;
using bulletin_board::read_inputs;

struct Case {
  // The name read_inputs loads, and the first part of the test's name.
  const char* inputs;
  bool with_colour_file;  // else no colour file: the defaults
  // Compared by first character, so a bulletin to leave out is "" and not a null pointer.
  const char* ansi;       // expected files, "" when not compared
  const char* text;
  const char* rip;
  const char* scale = "";  // --scale for the run, over the inputs' own; "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.inputs << " " << c.scale; }

class BulletinFiles : public ::testing::TestWithParam<Case> {};

TEST_P(BulletinFiles, EqualTheExpectedFiles) {
  const Case& c = GetParam();
  Inputs inputs = read_inputs(c.inputs);
  ScratchFolder folder;
  folder.write("KORVEN.CFG",
               dos(inputs.board + "\nCALLERS.LOG\nT.ANS\nT.TXT\nT.RIP\nN\n"));
  std::string log = callers_log(inputs);
  std::vector<std::string> arguments;
  if (!inputs.nodes.empty()) {
    // Callers on other nodes, and on none, that --node leaves out (the expected counts are the
    // node 1 callers of callers_log).
    const std::string to(inputs.dates.to_date.view());
    // Another node, no node, a number that cut to 16 bits would be node 1 (65537 = 65536 + 1), and
    // no number at all. A run that counted one of them would miss the expected counts.
    for (const char* node : {"2", "", "65537", "x"}) {
      log += dos("CALLER # 9\nJohn Doe called at 12:00:00 on " + to + " using Node " + node + "\n");
    }
    arguments = {"--node", inputs.nodes};
  }
  folder.write("CALLERS.LOG", log);
  if (c.with_colour_file) folder.write("KORVEN.COL", colour_file(inputs));
  if (!inputs.scale.empty()) arguments.insert(arguments.end(), {"--scale", inputs.scale});
  // Added after the scale of the inputs, so where both are given the case's value is the later of
  // two --scale options.
  if (*c.scale) arguments.insert(arguments.end(), {"--scale", c.scale});
  ProgramResult result = run_korven(folder.path(), arguments);
  // Stops here on failure, with the program's own output as the message, rather than going on to
  // compare bulletins that may not have been written.
  ASSERT_EQ(result.exit_code, 0) << result.output;
  if (*c.ansi) {
    EXPECT_EQ(folder.read("T.ANS"), read_file(data_path(c.ansi)));
  }
  if (*c.text) {
    EXPECT_EQ(folder.read("T.TXT"), read_file(data_path(c.text)));
  }
  if (*c.rip) {
    EXPECT_EQ(folder.read("T.RIP"), read_file(data_path(c.rip)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Run, BulletinFiles,
    ::testing::Values(Case{"default", false, "default.ans", "default.txt", ""},
                      Case{"custom", true, "custom.ans", "custom.txt",
                           "rip_custom_colour_file.rip"},
                      Case{"empty", false, "empty.ans", "empty.txt", ""},
                      Case{"overflow", false, "overflow.ans", "overflow.txt", ""},
                      Case{"scale57", false, "scale57.ans", "scale57.txt", ""},
                      Case{"rip_default", false, "", "", "rip_default.rip"},
                      // --scale 10 is the default chart, "++" and all.
                      Case{"overflow", false, "overflow.ans", "overflow.txt", "", "10"},
                      Case{"rip_default", false, "", "", "rip_default.rip", "10"},
                      Case{"scale_five", false, "scale_five.ans", "scale_five.txt", ""},
                      Case{"scale_auto", false, "scale_auto.ans", "scale_auto.txt", ""},
                      Case{"rip_scale_auto", false, "", "", "rip_scale_auto.rip"},
                      Case{"scale_wide", false, "scale_wide.ans", "scale_wide.txt", ""},
                      Case{"rip_scale_wide", false, "", "", "rip_scale_wide.rip"},
                      Case{"nodes", false, "nodes.ans", "nodes.txt", ""},
                      Case{"rip_nodes", false, "", "", "rip_nodes.rip"}),
    [](const ::testing::TestParamInfo<Case>& case_info) {
      // Test names must be unique, and "overflow" and "rip_default" each occur twice: with scale
      // "10" the second becomes "overflow_scale10", while a case without a scale keeps the bare
      // inputs name.
      return std::string(case_info.param.inputs) + (*case_info.param.scale ? "_scale" : "") +
             case_info.param.scale;
    });

// A week_*.inputs file (compose_expected.py tells its keys) and the callers log it describes, as
// that script makes it.
struct WeekInputs {
  std::string board;
  std::string colour_file;
  // Passed to --node as it stands; when empty the option is left out.
  std::string nodes;
  std::string log;
};

// Holds for 0 to 99 only: 7 gives "07", but 100 would give ':' as its first character.
std::string two_digits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

// The 30-day board: 120 callers a day by these weights over the hours, Saturday and Sunday (days
// 4 and 5 of each week from a Tuesday) three hours later; the k-th caller of a day on node
// 1 + k % 3.
std::string daily_log(const std::string& from, unsigned days) {
  // The weights add up to 120, so k runs from 0 to 119 each day and each of the three nodes gets
  // 40 callers. A change to one weight changes the expected week bulletins too.
  constexpr std::array<unsigned, 24> kWeights = {2, 1, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6,
                                                 6, 6, 6, 7, 9, 10, 11, 12, 11, 9, 5, 3};
  analysis::DayNumber first = 0;
  EXPECT_TRUE(analysis::read_calendar_date(from, first));
  std::string log = ">>> This callers log was started at 00:00:00 on " + from + "\n";
  unsigned number = 1;
  for (unsigned d = 0; d < days; ++d) {
    const std::string date(analysis::write_calendar_date(first + static_cast<int>(d)).view());
    // Day 0 is the from-date, so the weekend falls on d % 7 of 4 and 5 only if that date is a
    // Tuesday.
    const unsigned shift = d % 7 == 4 || d % 7 == 5 ? 3 : 0;
    unsigned k = 0;
    for (unsigned hour = 0; hour < 24; ++hour) {
      for (unsigned i = 0; i < kWeights[hour]; ++i, ++k) {
        // The hour wraps but the date does not: on a shifted day the callers of hour 22 are logged
        // at 01 of the same date, after later hours. The minute follows k, which runs on through
        // the day, so times can also step back within an hour: on an unshifted day hour 17 starts
        // at k = 59, giving 17:59 and then 17:00. Only the order of the dates is kept.
        log += "CALLER # " + std::to_string(number++) + "\nJane Roe called at " +
               two_digits((hour + shift) % 24) + ":" + two_digits(k % 60) + ":00 on " + date +
               " using Node " + std::to_string(1 + k % 3) + "\n";
      }
    }
  }
  return dos(log);
}

// Reads KEY=VALUE lines into the settings, colour file and log of one week board. The keys may
// come in any order, because the parts that depend on several of them, the record log and the
// colour file, are put together after the loop.
WeekInputs read_week_inputs(const std::string& name) {
  std::istringstream file(read_file(data_path(name + ".inputs")));
  EXPECT_FALSE(file.str().empty()) << "missing " << name;
  WeekInputs inputs;
  std::string colours, header, footer, from;
  std::string records;
  unsigned number = 1;
  std::string line;
  while (std::getline(file, line)) {
    // Empty lines and # lines are skipped before the search for '=', so a note may contain one.
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    const std::string value = bulletin::test_inputs::unescape(line.substr(equals + 1));
    if (key == "board") inputs.board = value;
    if (key == "colours") colours = value;
    if (key == "header") header = value;
    if (key == "footer") footer = value;
    if (key == "nodes") inputs.nodes = value;
    if (key == "from") from = value;
    // The path is relative to the source folder, and the file's bytes are used unchanged, unlike
    // the logs built here, which go through dos.
    if (key == "log") inputs.log = read_file(std::string(KORVEN_SOURCE_DIR) + "/" + value);
    if (key == "daily") {
      // The value is the from-date, a space and the number of days.
      const std::size_t space = value.find(' ');
      inputs.log = daily_log(value.substr(0, space),
                             static_cast<unsigned>(std::stoul(value.substr(space + 1))));
    }
    if (key == "record") {
      // "COUNT*LINE": the called-at line COUNT times.
      const std::size_t star = value.find('*');
      const std::string count = star == std::string::npos ? "" : value.substr(0, star);
      // Only digits before the first '*' make a count: "3*LINE" gives three records of LINE,
      // "0*LINE" none. With other text or nothing before the star, the whole value, star included,
      // is one record, so a called-at line may contain a star itself.
      const bool counted = !count.empty() && count.find_first_not_of("0123456789") == std::string::npos;
      const unsigned times = counted ? static_cast<unsigned>(std::stoul(count)) : 1;
      for (unsigned i = 0; i < times; ++i) {
        // Numbers run on across all record lines, so repeated records still have different caller
        // numbers.
        records += "CALLER # " + std::to_string(number++) + "\n" +
                   (counted ? value.substr(star + 1) : value) + "\n";
      }
    }
  }
  // A from-date replaces a log set by the log or daily key. Without one the collected records are
  // not used, so inputs with record lines need it.
  if (!from.empty()) {
    inputs.log = dos(">>> This callers log was started at 00:00:00 on " + from + "\n" + records);
  }
  std::istringstream numbers(colours);
  std::string file_text = "; made for the test\n";
  for (std::string number_text; numbers >> number_text;) file_text += number_text + "\n";
  // The header is followed directly by the "; footer" line, so a header that is not empty has to
  // end with its own line end, or the two would run together.
  inputs.colour_file = dos(file_text + "; header\n" + header + "; footer\n" + footer);
  return inputs;
}

// A fixture of its own, since its parameter is a plain name and GoogleTest fixes one parameter
// type per fixture.
class WeekBulletinFiles : public ::testing::TestWithParam<const char*> {};

// The week bulletins equal the expected files; beside them the chart's bulletins are the same as
// in a run without them.
TEST_P(WeekBulletinFiles, EqualTheExpectedFiles) {
  const std::string name = GetParam();
  const WeekInputs inputs = read_week_inputs(name);
  // Indexed by the bool week: charts[0] is the run without the week options, charts[1] the run
  // with them.
  std::array<std::string, 2> charts;
  for (const bool week : {false, true}) {
    ScratchFolder folder;
    folder.write("KORVEN.CFG", dos(inputs.board + "\nCALLERS.LOG\nT.ANS\nT.TXT\nT.RIP\nN\n"));
    folder.write("CALLERS.LOG", inputs.log);
    folder.write("KORVEN.COL", inputs.colour_file);
    std::vector<std::string> arguments;
    if (!inputs.nodes.empty()) arguments = {"--node", inputs.nodes};
    // One option takes its value as the next argument and the other after '=', so both spellings
    // are run.
    if (week) arguments.insert(arguments.end(), {"--week-ansi", "W.ANS", "--week-text=W.TXT"});
    const ProgramResult result = run_korven(folder.path(), arguments);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // The three bulletins are joined into one string, so one comparison after the loop covers them
    // all. Each run has a fresh folder, so neither can pick up files of the other.
    charts[week] = folder.read("T.ANS") + folder.read("T.TXT") + folder.read("T.RIP");
    if (!week) continue;
    EXPECT_EQ(folder.read("W.ANS"), read_file(data_path(name + ".ans")));
    EXPECT_EQ(folder.read("W.TXT"), read_file(data_path(name + ".txt")));
  }
  EXPECT_EQ(charts[1], charts[0]);
}

// Each name stands for three data files: its .inputs, and the .ans and .txt expected from it.
INSTANTIATE_TEST_SUITE_P(Run, WeekBulletinFiles,
                         ::testing::Values("week_example", "week_empty", "week_month",
                                           "week_nodes", "week_hostile", "week_one"));

// Ties examples/KORVEN.COL to the built-in defaults: the expected files are those the "default"
// case gets with no colour file at all. A change to either the defaults or the example needs the
// same change in the other.
TEST(BulletinFiles, ExampleColourFileGivesTheDefaultBulletins) {
  Inputs inputs = read_inputs("default");
  ScratchFolder folder;
  folder.write("KORVEN.CFG", dos(inputs.board + "\nCALLERS.LOG\nT.ANS\nT.TXT\nNONE\nN\n"));
  folder.write("CALLERS.LOG", callers_log(inputs));
  folder.write("KORVEN.COL", read_file(std::string(KORVEN_SOURCE_DIR) + "/examples/KORVEN.COL"));
  ASSERT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  EXPECT_EQ(folder.read("T.ANS"), read_file(data_path("default.ans")));
  EXPECT_EQ(folder.read("T.TXT"), read_file(data_path("default.txt")));
}

TEST(BulletinFiles, ColourFileIsNeverABulletin) {
  // Refused like the callers log, whether the colour file exists or not and however it is named
  // (a hard link is the same file under another name; symbolic links: bulletin_files_posix_test).
  for (const ColourCase& c :
       {ColourCase{"KORVEN.COL", true}, ColourCase{"KORVEN.COL", false},
        ColourCase{"sub/../KORVEN.COL", false}, ColourCase{"colours.hard", true}}) {
    // The helper calls this after it has written the colour file. A hard link needs an existing
    // target, and create_hard_link throws without one, so the cases with no colour file skip it.
    // The "sub" folder that the "sub/../KORVEN.COL" case goes through is made by the helper.
    expect_colour_file_refused(c, [&c](const ScratchFolder& folder) {
      if (c.colour_file_exists) {
        std::filesystem::create_hard_link(folder.file("KORVEN.COL"), folder.file("colours.hard"));
      }
    });
  }
}

}  // namespace
}  // namespace korven::testing
