// The binary, run on callers logs and colour files made for the hand-checked expected bulletins
// of tests/data/bulletin/, writes them byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
  const char* inputs;
  bool with_colour_file;  // else no colour file: the defaults
  const char* ansi;       // expected files, "" when not compared
  const char* text;
  const char* rip;
  const char* scale = "";  // --scale for the run, over the inputs' own; "" for none
};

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
    for (const char* node : {"2", "", "65537", "x"}) {
      log += dos("CALLER # 9\nJohn Doe called at 12:00:00 on " + to + " using Node " + node + "\n");
    }
    arguments = {"--node", inputs.nodes};
  }
  folder.write("CALLERS.LOG", log);
  if (c.with_colour_file) folder.write("KORVEN.COL", colour_file(inputs));
  if (!inputs.scale.empty()) arguments.insert(arguments.end(), {"--scale", inputs.scale});
  if (*c.scale) arguments.insert(arguments.end(), {"--scale", c.scale});
  ProgramResult result = run_korven(folder.path(), arguments);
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
      return std::string(case_info.param.inputs) + (*case_info.param.scale ? "_scale" : "") +
             case_info.param.scale;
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
  // Refused like the callers log, whether the colour file exists or not and however it is named
  // (a hard link is the same file under another name; symbolic links: bulletin_files_posix_test).
  for (const ColourCase& c :
       {ColourCase{"KORVEN.COL", true}, ColourCase{"KORVEN.COL", false},
        ColourCase{"sub/../KORVEN.COL", false}, ColourCase{"colours.hard", true}}) {
    expect_colour_file_refused(c, [&c](const ScratchFolder& folder) {
      if (c.colour_file_exists) {
        std::filesystem::create_hard_link(folder.file("KORVEN.COL"), folder.file("colours.hard"));
      }
    });
  }
}

}  // namespace
}  // namespace korven::testing
