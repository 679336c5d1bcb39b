// The boards of bulletin_files_test.cc and bulletin_files_posix_test.cc: callers logs and colour
// files made for the hand-checked expected bulletins of tests/data/bulletin/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/bulletin_fixture.h"
#include "tests/support/program_run.h"

namespace korven::testing::bulletin_board {

using Inputs = bulletin::test_inputs::Fixture;

inline Inputs read_inputs(const std::string& name) {
  return bulletin::test_inputs::load_fixture(name);
}

// A callers log with a header of the from-date and, hour by hour, as many callers as counted,
// every one dated with the to-date; local logons in between that the settings leave out.
inline std::string callers_log(const Inputs& inputs) {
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

inline std::string colour_file(const Inputs& inputs) {
  std::string file = "; made for the test\n";
  for (std::int16_t value : inputs.colours.entries) file += std::to_string(value) + "\n";
  return dos(file + "; header\n" + std::string(inputs.texts.header.view()) + "; footer\n" +
             std::string(inputs.texts.footer.view()));
}

struct ColourCase {
  const char* rip;          // the RIP bulletin of the settings
  bool colour_file_exists;  // else there is none (KORVEN.COL missing)
};

// A board whose RIP bulletin is c.rip is refused like the callers log, and the old ANSI bulletin
// and the colour file stay as they were. other_names gives the colour file further names, once
// it is written (when it exists).
inline void expect_colour_file_refused(
    const ColourCase& c, const std::function<void(const ScratchFolder&)>& other_names) {
  Inputs custom = read_inputs("custom");
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("sub"));
  folder.write("KORVEN.CFG", dos("Board\nCALLERS.LOG\nT.ANS\nNONE\n" + std::string(c.rip) +
                                 "\nN\n"));
  folder.write("CALLERS.LOG", callers_log(custom));
  folder.write("T.ANS", "old");
  if (c.colour_file_exists) folder.write("KORVEN.COL", colour_file(custom));
  other_names(folder);
  ProgramResult result = run_korven(folder.path(), {});
  EXPECT_EQ(result.exit_code, 1) << c.rip;
  EXPECT_NE(result.output.find("Error Opening " + std::string(c.rip) + " file for Output"),
            std::string::npos)
      << c.rip;
  EXPECT_EQ(folder.read("T.ANS"), "old") << c.rip;
  EXPECT_EQ(folder.read("KORVEN.COL"), c.colour_file_exists ? colour_file(custom) : "") << c.rip;
  EXPECT_EQ(folder.exists("KORVEN.COL"), c.colour_file_exists) << c.rip;
}

}  // namespace korven::testing::bulletin_board
