// The binary, run on callers logs and colour files made for the hand-checked expected bulletins
// of tests/data/bulletin/, writes them byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::testing {
namespace {

struct Inputs {
  std::string board;
  std::string from;
  std::string to;
  std::vector<long> counts;
  std::vector<long> colours;
  std::string header;
  std::string footer;
};

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[i + 1] == 'n' ? '\n' : text[i + 1];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string data_path(const std::string& name) {
  return std::string(KORVEN_SOURCE_DIR) + "/tests/data/bulletin/" + name;
}

Inputs read_inputs(const std::string& name) {
  std::istringstream file(read_file(data_path(name + ".inputs")));
  Inputs inputs;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string key = line.substr(0, line.find('='));
    std::string value = line.substr(line.find('=') + 1);
    std::istringstream numbers(value);
    long number = 0;
    if (key == "board") inputs.board = unescape(value);
    if (key == "from") inputs.from = unescape(value);
    if (key == "to") inputs.to = unescape(value);
    if (key == "header") inputs.header = unescape(value);
    if (key == "footer") inputs.footer = unescape(value);
    std::vector<long>* list = key == "counts"    ? &inputs.counts
                              : key == "colours" ? &inputs.colours
                                                 : nullptr;
    while (list != nullptr && numbers >> number) list->push_back(number);
  }
  EXPECT_EQ(inputs.counts.size(), 24u) << name;
  EXPECT_EQ(inputs.colours.size(), 53u) << name;
  return inputs;
}

// A callers log with a header of the from-date and, hour by hour, as many callers as counted,
// every one dated with the to-date; local logons in between that the settings leave out.
std::string callers_log(const Inputs& inputs) {
  std::string log = ">>> This callers log was started at 00:00:00 on " + inputs.from + "\n";
  long number = 1;
  for (std::size_t hour = 0; hour < inputs.counts.size(); ++hour) {
    std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
    for (long i = 0; i < inputs.counts[hour]; ++i) {
      log += "CALLER # " + std::to_string(number++) + "\n";
      log += "Jane Roe called at " + hh + ":00:00 on " + inputs.to + " using Node 1\n";
      if (i % 7 == 3) {
        log += "CALLER # " + std::to_string(number++) + "\n";
        log += "Sysop called at 03:00:00 on " + inputs.to + " using Node 1 LOCAL LOG ON\n";
      }
    }
  }
  return dos(log);
}

std::string colour_file(const Inputs& inputs) {
  std::string file = "; made for the test\n";
  for (long value : inputs.colours) file += std::to_string(value) + "\n";
  return dos(file + "; header\n" + inputs.header + "; footer\n" + inputs.footer);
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

TEST(BulletinFiles, ColourFileThatIsABulletinGivesTheDefaults) {
  // The bulletin holds the file from the outputs step on, so the colour file cannot be read.
  Inputs inputs = read_inputs("default");
  Inputs custom = read_inputs("custom");
  ScratchFolder folder;
  folder.write("KORVEN.CFG", dos(inputs.board + "\nCALLERS.LOG\nNONE\nT.TXT\nKORVEN.COL\nN\n"));
  folder.write("CALLERS.LOG", callers_log(inputs));
  folder.write("KORVEN.COL", colour_file(custom));
  ASSERT_EQ(run_korven(folder.path(), {}).exit_code, 0);
  EXPECT_EQ(folder.read("T.TXT"), read_file(data_path("default.txt")));
  EXPECT_NE(folder.read("KORVEN.COL").find("!|c0C|"), std::string::npos);  // the default hour 0
}

}  // namespace
}  // namespace korven::testing
