// The binary, run on callers logs and colour files made for the hand-checked expected bulletins
// of tests/data/bulletin/, writes them byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bulletin/bulletin_test_inputs.h"
#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

using bulletin::test_inputs::data_path;
using Inputs = bulletin::test_inputs::Fixture;

Inputs read_inputs(const std::string& name) { return bulletin::test_inputs::load_fixture(name); }

// A callers log with a header of the from-date and, hour by hour, as many callers as counted,
// every one dated with the to-date; local logons in between that the settings leave out.
std::string callers_log(const Inputs& inputs) {
  const std::string from(inputs.dates.from_date.view());
  const std::string to(inputs.dates.to_date.view());
  std::string log = ">>> This callers log was started at 00:00:00 on " + from + "\n";
  long number = 1;
  for (std::size_t hour = 0; hour < inputs.tally.counts.size(); ++hour) {
    std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
    for (std::uint32_t i = 0; i < inputs.tally.counts[hour]; ++i) {
      log += "CALLER # " + std::to_string(number++) + "\n";
      log += "Jane Roe called at " + hh + ":00:00 on " + to + " using Node 1\n";
      if (i % 7 == 3) {
        log += "CALLER # " + std::to_string(number++) + "\n";
        log += "Sysop called at 03:00:00 on " + to + " using Node 1 LOCAL LOG ON\n";
      }
    }
  }
  return dos(log);
}

std::string colour_file(const Inputs& inputs) {
  std::string file = "; made for the test\n";
  for (std::int16_t value : inputs.colours.entries) file += std::to_string(value) + "\n";
  return dos(file + "; header\n" + std::string(inputs.texts.header.view()) + "; footer\n" +
             std::string(inputs.texts.footer.view()));
}

struct Case {
  const char* inputs;
  bool with_colour_file;  // else no colour file: the defaults
  const char* ansi;       // expected files, "" when not compared
  const char* text;
  const char* rip;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.inputs; }

class BulletinFiles : public ::testing::TestWithParam<Case> {};

TEST_P(BulletinFiles, EqualTheExpectedFiles) {
  const Case& c = GetParam();
  Inputs inputs = read_inputs(c.inputs);
  ScratchFolder folder;
  folder.write("KORVEN.CFG",
               dos(inputs.board + "\nCALLERS.LOG\nT.ANS\nT.TXT\nT.RIP\nN\n"));
  folder.write("CALLERS.LOG", callers_log(inputs));
  if (c.with_colour_file) folder.write("KORVEN.COL", colour_file(inputs));
  ProgramResult result = run_korven(folder.path(), {});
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
                      Case{"rip_default", false, "", "", "rip_default.rip"}),
    [](const ::testing::TestParamInfo<Case>& case_info) {
      return std::string(case_info.param.inputs);
    });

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
  // Refused like the callers log, whether the colour file exists or not and however it is named.
  Inputs custom = read_inputs("custom");
  struct ColourCase {
    const char* rip;
    bool colour_file_exists;
  };
  for (const ColourCase& c :
       {ColourCase{"KORVEN.COL", true}, ColourCase{"KORVEN.COL", false},
        ColourCase{"sub/../KORVEN.COL", false}, ColourCase{"colours.lnk", false},
        ColourCase{"colours.hard", true}}) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.file("sub"));
    folder.write("KORVEN.CFG", dos("Board\nCALLERS.LOG\nT.ANS\nNONE\n" + std::string(c.rip) +
                                   "\nN\n"));
    folder.write("CALLERS.LOG", callers_log(custom));
    folder.write("T.ANS", "old");
    if (c.colour_file_exists) folder.write("KORVEN.COL", colour_file(custom));
    ASSERT_EQ(symlink("KORVEN.COL", folder.file("colours.lnk").c_str()), 0);
    if (c.colour_file_exists) {
      ASSERT_EQ(link(folder.file("KORVEN.COL").c_str(), folder.file("colours.hard").c_str()), 0);
    }
    ProgramResult result = run_korven(folder.path(), {});
    EXPECT_EQ(result.exit_code, 1) << c.rip;
    EXPECT_NE(result.output.find("Error Opening " + std::string(c.rip) + " file for Output"),
              std::string::npos)
        << c.rip;
    EXPECT_EQ(folder.read("T.ANS"), "old") << c.rip;
    EXPECT_EQ(folder.read("KORVEN.COL"), c.colour_file_exists ? colour_file(custom) : "")
        << c.rip;
    EXPECT_EQ(folder.exists("KORVEN.COL"), c.colour_file_exists) << c.rip;
  }
}

}  // namespace
}  // namespace korven::testing
