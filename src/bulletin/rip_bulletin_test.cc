#include "bulletin/rip_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/bulletin_fixture.h"
#include "bulletin/meganum.h"
#include "tests/support/program_run.h"
#include "tests/support/rip_scene.h"

namespace korven::bulletin {
namespace {

using korven::testing::RipCommand;
using korven::testing::read_rip_scene;
using test_inputs::dos_lines;
using test_inputs::Fixture;
using test_inputs::load_fixture;
using test_inputs::render;

TEST(RipBulletin, MatchesTheExpectedFiles) {
  for (const char* name : {"rip_default", "rip_custom", "rip_short_dates"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(render(write_rip_bulletin, load_fixture(name)),
              korven::testing::read_file(test_inputs::data_path(std::string(name) + ".rip")));
  }
}

// The terminal centres the title label, so its dates go in as they are, short or empty.
TEST(RipBulletin, TitleLabelDatesAreNotPadded) {
  Fixture fixture = load_fixture("rip_default");
  for (const char* date : {"", "3/1/94", "03/01/94"}) {
    SCOPED_TRACE(date);
    fixture.dates.from_date.assign(date);
    fixture.dates.to_date.assign(date);
    const std::string label = std::string("<>Time Usage From ") + date + " to " + date + "<>|";
    EXPECT_NE(render(write_rip_bulletin, fixture).find(label), std::string::npos) << label;
  }
}

// The codes of the hour columns and of the placements from the top, as the layout tables list
// them.
TEST(RipBulletin, MegaNumCodesOfTheBarCells) {
  const char* hour_codes[24] = {"1O", "28", "2S", "3C", "3W", "4G", "50", "5K",
                                "64", "6O", "78", "7S", "8C", "8W", "9G", "A0",
                                "AK", "B4", "BO", "C8", "CS", "DC", "DW", "EG"};
  const char* placement_codes[15] = {"1K", "1S", "20", "28", "2G", "2O", "2W", "34",
                                     "3C", "3K", "3S", "40", "48", "4G", "4O"};
  for (int hour = 0; hour < 24; ++hour) {
    EXPECT_STREQ(meganum2(rip_hour_x(hour)).data(), hour_codes[hour]) << hour;
  }
  for (int k = 0; k < 15; ++k) {
    EXPECT_STREQ(meganum2(rip_placement_y(k)).data(), placement_codes[k]) << k;
  }
  EXPECT_STREQ(meganum2(540).data(), "F0");
  EXPECT_STREQ(meganum2(1295).data(), "ZZ");
  EXPECT_STREQ(meganum2(0).data(), "00");
  EXPECT_STREQ(meganum2(35).data(), "0Z");
  EXPECT_STREQ(meganum2(36).data(), "10");
}

// A value without a two-digit form gives an empty text, not a wrapped or stray code.
TEST(RipBulletin, MegaNumRefusesValuesOutsideTwoDigits) {
  for (int value : {-1, -36, 1296, 1296 + 36, INT_MIN, INT_MAX}) {
    const std::array<char, 3> code = meganum2(value);
    EXPECT_EQ(code, (std::array<char, 3>{})) << value;
  }
}

// Every colour parameter is two hex digits of the entry's low 8 bits, the hot-key underline
// colour those of entry 0 + 8; the scene stays well formed whatever the table holds.
TEST(RipBulletin, ColourParametersAreTwoHexDigits) {
  struct Case {
    std::int16_t value;
    const char* code;
    const char* underline;
  };
  const Case cases[] = {{0, "00", "08"},   {15, "0F", "17"},  {38, "26", "2E"},
                        {-1, "FF", "07"},  {300, "2C", "34"}, {255, "FF", "07"},
                        {-32768, "00", "08"}, {32767, "FF", "07"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Fixture fixture = load_fixture("rip_default");
    fixture.colours.entries.fill(c.value);
    const std::string scene = render(write_rip_bulletin, fixture);
    const std::string code = c.code;
    const std::vector<std::string> lines = dos_lines(scene);
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "!|1K|*|Y00000100|w000Q271610|W00|=00000001|S01" + code + "|B0A08HI5K|c" +
                            code);
    EXPECT_EQ(lines[1].substr(0, 41),
              "!|1B00000200ZQ03" + code + "000F08" + code + "0002" + c.underline + "07000000|");
    EXPECT_EQ(lines[9].substr(0, 41),
              "!|1B000002007403" + code + "000F08" + code + "00000F07000000|");
    for (std::size_t hour = 0; hour < 24; ++hour) {
      EXPECT_EQ(lines[10 + hour].substr(0, 7), "!|c" + code + "|@");
      EXPECT_EQ(lines[10 + hour].size(), 125u);
    }
    const auto read = read_rip_scene(scene);
    EXPECT_TRUE(read.ok()) << read.error;
  }
}

// What placement k (0 at the top) of an hour with count callers shows, from the chart rule.
std::string placement_text(unsigned count, int k) {
  const unsigned cell = static_cast<unsigned>(14 - k);
  const unsigned filled = count / 10;
  char c = ' ';
  if (filled >= 16) {
    c = cell == 14 ? '+' : '\xDB';
  } else if (cell < filled) {
    c = '\xDB';
  }
  return std::string(2, c);
}

// Hours holding every count from 0 to 200, under the default colours and under colour entries
// that the conversion leaves alone: the reader accepts every line, and each hour line places
// its 15 cells at the hour's column from y = 56 down to y = 168.
TEST(RipBulletin, SceneIsWellFormedForEveryCount) {
  for (std::int16_t odd_colour : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{300},
                                  std::int16_t{38}}) {
    for (unsigned first = 0; first <= 200; first += 24) {
      SCOPED_TRACE(std::to_string(odd_colour) + " from " + std::to_string(first));
      Fixture fixture = load_fixture("rip_default");
      if (odd_colour != 0) fixture.colours.entries.fill(odd_colour);
      std::array<std::uint32_t, 24> counts{};
      for (unsigned hour = 0; hour < 24; ++hour) counts[hour] = std::min(first + hour, 200u);
      fixture.set_counts(counts);
      const auto scene = read_rip_scene(render(write_rip_bulletin, fixture));
      ASSERT_TRUE(scene.ok()) << scene.error;
      ASSERT_EQ(scene.lines.size(), 34u);
      for (unsigned hour = 0; hour < 24; ++hour) {
        const std::vector<RipCommand>& line = scene.lines[10 + hour];
        ASSERT_EQ(line.size(), 16u);
        EXPECT_EQ(line[0].name, "c");
        for (int k = 0; k < 15; ++k) {
          const RipCommand& placement = line[static_cast<std::size_t>(k + 1)];
          EXPECT_EQ(placement.name, "@");
          EXPECT_EQ(placement.numbers, (std::vector<int>{60 + 20 * static_cast<int>(hour),
                                                         56 + 8 * k}));
          EXPECT_EQ(placement.text, placement_text(counts[hour], k)) << hour << " " << k;
        }
      }
    }
  }
}

using Segment = std::array<int, 4>;

Segment segment(int x0, int y0, int x1, int y1) {
  if (std::tie(x0, y0) > std::tie(x1, y1)) return {x1, y1, x0, y0};
  return {x0, y0, x1, y1};
}

void add_rectangle(std::vector<Segment>& lines, int x0, int y0, int x1, int y1) {
  lines.push_back(segment(x0, y0, x1, y0));
  lines.push_back(segment(x1, y0, x1, y1));
  lines.push_back(segment(x0, y1, x1, y1));
  lines.push_back(segment(x0, y0, x0, y1));
}

// The fixed commands draw the screen layout: the background bar, the frame, the title rule,
// the ticks, the button outlines, the labels and the buttons, and the label texts keep "\", "|"
// and "!" of the dates and the board name.
TEST(RipBulletin, FixedCommandsDrawTheLayout) {
  const Fixture fixture = load_fixture("rip_custom");
  std::string scene = render(write_rip_bulletin, fixture);
  const std::string header = korven::testing::dos(std::string(fixture.texts.header.view()));
  const std::string footer = korven::testing::dos(std::string(fixture.texts.footer.view()));
  ASSERT_EQ(scene.substr(0, header.size()), header);
  ASSERT_EQ(scene.substr(scene.size() - footer.size()), footer);
  scene = scene.substr(header.size(), scene.size() - header.size() - footer.size());
  const auto read = read_rip_scene(scene);
  ASSERT_TRUE(read.ok()) << read.error;

  std::vector<Segment> lines;
  std::vector<std::tuple<int, int, std::string>> texts;
  std::vector<RipCommand> bars;
  std::vector<RipCommand> buttons;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 10; ++i) {
    for (const RipCommand& command : read.lines[i]) {
      names.push_back(command.name);
      const auto& n = command.numbers;
      if (command.name == "L") lines.push_back(segment(n[0], n[1], n[2], n[3]));
      if (command.name == "@") texts.emplace_back(n[0], n[1], command.text);
      if (command.name == "B") bars.push_back(command);
      if (command.name == "1U") buttons.push_back(command);
    }
  }

  std::vector<Segment> expected_lines;
  add_rectangle(expected_lines, 60, 16, 540, 176);
  expected_lines.push_back(segment(60, 48, 540, 48));
  for (int y = 56; y <= 168; y += 8) expected_lines.push_back(segment(60, y, 50, y));
  for (int x = 60; x <= 540; x += 20) expected_lines.push_back(segment(x, 176, x, 184));
  for (int y0 : {16, 88, 160}) add_rectangle(expected_lines, 550, y0, 620, y0 + 24);
  std::sort(lines.begin(), lines.end());
  std::sort(expected_lines.begin(), expected_lines.end());
  EXPECT_EQ(lines, expected_lines);

  std::vector<std::tuple<int, int, std::string>> expected_texts;
  for (int k = 0; k < 15; ++k) {
    char label[8];
    std::snprintf(label, sizeof label, "%3d", 150 - 10 * k);
    expected_texts.emplace_back(20, 56 + 8 * k, label);
  }
  expected_texts.emplace_back(60, 184, "00   02   04   06   08   10   12   14   16   18   20   22");
  expected_texts.emplace_back(80, 184, "01   03   05   07   09   11   13   15   17   19   21   23");
  EXPECT_EQ(texts, expected_texts);

  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].numbers, (std::vector<int>{10, 8, 630, 200}));

  // x0, y0, x1, y1, hot key, flags, reserved; then the text.
  const std::vector<std::pair<std::vector<int>, std::string>> expected_buttons = {
      {{550, 16, 620, 40, 'E', 2, 0}, "<><E>nter<>^M"},
      {{550, 88, 620, 112, 'S', 0, 0}, "<><S>top<>S"},
      {{550, 160, 620, 184, 'N', 0, 0}, "<><N>onstop<>N"},
      {{70, 24, 530, 32, 0, 0, 0}, "<>Time Usage From 03\\01\\94 to 03|31|94<>"},
      {{70, 32, 530, 40, 0, 0, 0}, "<>1487 Total Callers To Bang!Pipe|Back\\slash<>"},
  };
  ASSERT_EQ(buttons.size(), expected_buttons.size());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].numbers, expected_buttons[i].first) << i;
    EXPECT_EQ(buttons[i].text, expected_buttons[i].second) << i;
  }

  // Button style 1 (flags 1286: invertable, reset, plain, mouse) before the buttons, style 2
  // (flags 256: plain, not clickable) before the labels; the set-up commands lead the scene.
  const std::vector<std::string> first_line = {"1K", "*", "Y", "w", "W", "=", "S", "B", "c"};
  EXPECT_TRUE(std::equal(first_line.begin(), first_line.end(), names.begin()));
  EXPECT_EQ(read.lines[1][0].name, "1B");
  EXPECT_EQ(read.lines[1][0].numbers[3], 1286);
  EXPECT_EQ(read.lines[9][0].name, "1B");
  EXPECT_EQ(read.lines[9][0].numbers[3], 256);
}

// The scene checks above rest on the reader refusing what a faulty writer would write. Each
// fault is planted into the writer's real scene: the reader must name it, and must accept the
// scene as written.
TEST(RipBulletin, SceneReaderCatchesFaultsPlantedInTheScene) {
  const std::string scene = render(write_rip_bulletin, load_fixture("rip_default"));
  Fixture custom = load_fixture("rip_custom");  // its labels hold "\\", "|" and "!"
  custom.texts = {};
  const std::string labels = render(write_rip_bulletin, custom);
  for (const std::string* written : {&scene, &labels}) {
    const auto read = read_rip_scene(*written);
    ASSERT_TRUE(read.ok()) << read.error;
  }

  struct Case {
    const char* what;
    const std::string& scene;
    std::string written;
    std::string planted;
    const char* fault;
  };
  const Case cases[] = {
      {"a colour as \"%X\" of -1", scene, "!|c0C|", "!|cFFFF|", "too many parameter digits"},
      {"a fill colour of one digit", scene, "|S0100|", "|S010|", "not a MegaNum"},
      {"a last colour of one digit", scene, "|c0F\r\n", "|c0\r\n", "cut short"},
      {"a button style one digit short", scene, "0002080700", "000208070", "not a MegaNum"},
      {"a lower-case MegaNum digit", scene, "|@1O1K", "|@1o1K", "not a MegaNum"},
      {"a coordinate off the screen", scene, "|L1O4WF04W", "|LHZ4WF04W", "off the screen"},
      {"a text window off the screen", scene, "|w000Q271610", "|w000Q2Z1610", "off the screen"},
      {"a bar with its corners swapped", scene, "|B0A08HI5K", "|BHI5K0A08", "corners swapped"},
      {"an unescaped \"!\" in a label", labels, "Bang\\!", "Bang!", "unescaped \"!\""},
      {"an unescaped \"|\" in a label", labels, "Pipe\\|", "Pipe|", "not a MegaNum"},
      {"a line end without its CR", scene, "|c0F\r\n", "|c0F\n", "a lone CR or LF"},
      {"a command letter missing", scene, "|c0F\r\n", "|c0F|\r\n", "command without a letter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string planted = c.scene;
    const std::size_t at = planted.find(c.written);
    ASSERT_NE(at, std::string::npos) << c.written;
    planted.replace(at, c.written.size(), c.planted);
    const std::string error = read_rip_scene(planted).error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << "\"" << error << "\"";
  }
}

}  // namespace
}  // namespace korven::bulletin
