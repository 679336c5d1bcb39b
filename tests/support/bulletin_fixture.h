// Test-side inputs of the bulletin writers: the fixtures of tests/data/bulletin/NAME.inputs, and
// the chart cells, scale and total-line spaces derived from them by the chart rules, worked out
// here on their own so that the writer tests do not rest on the analysis code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/day_window.h"
#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"
#include "tests/support/program_run.h"

namespace korven::bulletin::test_inputs {

inline std::string data_path(const std::string& name) {
  return std::string(KORVEN_SOURCE_DIR) + "/tests/data/bulletin/" + name;
}

struct Fixture {
  colour::ColourTable colours;
  colour::BulletinTexts texts;
  analysis::DateRange dates;
  analysis::HourTally tally;
  std::string board;
  analysis::TotalLinePadding padding;
  std::uint16_t scale_top = 10;
  analysis::ChartGrid grid;
  std::string scale;  // the optional "scale" key: the value of --scale; empty without one
  std::string nodes;  // the optional "nodes" key: the value of --node; empty without one
  const analysis::ChartScale* chart_scale = nullptr;  // handed to the writers as it is
  // The page's details: the optional "week", "left_out", "days", "dated", "recent",
  // "node_callers", "higher_nodes" and "no_node" keys; handed to the writers when any is given.
  analysis::DetailTally details;
  bool has_details = false;

  // Sets the counts and everything that follows from them and from the board name.
  void set_counts(const std::array<std::uint32_t, 24>& counts) {
    tally.counts = counts;
    tally.total = 0;
    std::uint32_t largest = 0;
    for (std::size_t hour = 0; hour < 24; ++hour) {
      const std::uint32_t n = counts[hour];
      tally.total += n;
      largest = std::max(largest, n);
      auto& column = grid.columns[hour];
      column.fill(' ');
      const std::uint32_t filled = n / 10;
      if (filled <= 15) {
        for (std::uint32_t r = 0; r < filled; ++r) column[r] = '\xDB';
      } else {
        for (std::size_t r = 0; r < 14; ++r) column[r] = '\xDB';
        column[14] = '+';
      }
    }
    scale_top = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(largest, 10, 150));
    const std::size_t digits = std::to_string(tally.total).size();
    const std::size_t spaces = 71 - (digits + 18 + board.size());
    padding.left_run.assign(std::string(spaces / 2, ' '));
    padding.right_run.assign(std::string(spaces - spaces / 2, ' '));
    padding.title_left.assign(std::string(17, ' '));
    padding.title_right.assign(std::string(18, ' '));
  }

  BulletinInputs inputs() const {
    BulletinInputs in;
    in.colours = &colours;
    in.texts = &texts;
    in.dates = &dates;
    in.tally = &tally;
    in.board_name = board;
    in.padding = &padding;
    in.scale_top = scale_top;
    in.grid = &grid;
    in.scale = chart_scale;
    in.details = has_details ? &details : nullptr;
    return in;
  }
};

// "\n" and "\\" in a value of an inputs file.
inline std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out.push_back(text[i + 1] == 'n' ? '\n' : text[i + 1]);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Reads exactly as many numbers as values has room for, and nothing may follow them.
template <typename T, std::size_t N>
bool read_numbers(const std::string& text, std::array<T, N>& values) {
  std::istringstream numbers(text);
  for (T& value : values) numbers >> value;
  return !numbers.fail() && (numbers >> std::ws).eof();
}

// One of the page's detail keys into details: "week" 7 x 24 counts Monday first, "days" the
// oldest and newest calendar date (MM/DD/YY, or nothing for none), "recent" 31 counts,
// "node_callers" NODE:COUNT pairs; the rest one number. False for another key.
inline bool read_detail(const std::string& key, const std::string& value,
                        analysis::DetailTally& details, bool& ok) {
  if (key == "week") {
    std::array<std::uint32_t, 7 * 24> cells{};
    ok = read_numbers(value, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) details.week[i / 24][i % 24] = cells[i];
  } else if (key == "days") {
    details.any_day = !value.empty();
    ok = value.empty() || (value.size() == 17 &&
                           analysis::read_calendar_date(value.substr(0, 8), details.oldest_day) &&
                           analysis::read_calendar_date(value.substr(9), details.newest_day));
  } else if (key == "recent") {
    ok = read_numbers(value, details.recent);
  } else if (key == "node_callers") {
    std::istringstream pairs(value);
    std::size_t node = 0;
    char colon = 0;
    std::uint32_t count = 0;
    while (pairs >> node >> colon >> count) {
      ok = ok && colon == ':' && node < details.node_callers.size();
      if (ok) details.node_callers[node] = count;
    }
    ok = ok && pairs.eof();
  } else {
    std::uint32_t* number = key == "left_out"       ? &details.left_out_of_week
                            : key == "dated"        ? &details.dated_callers
                            : key == "higher_nodes" ? &details.higher_node_callers
                            : key == "no_node"      ? &details.no_node_callers
                                                    : nullptr;
    if (number == nullptr) return false;
    std::array<std::uint32_t, 1> one{};
    ok = read_numbers(value, one);
    *number = one[0];
  }
  return true;
}

// Reads tests/data/bulletin/NAME.inputs: key=value lines, "#" comments. Every key but "scale"
// and "nodes" must be there once, with 24 counts and 53 colours. The grid is laid out at ten callers a cell
// whatever the scale: the writers' own tests take only fixtures without one.
// Every fixture of tests/data/bulletin, by name.
inline const std::vector<std::string> kFixtureNames = {"default",  "custom",  "empty",
                                                       "overflow", "scale57", "short_dates"};

inline Fixture load_fixture(const std::string& name) {
  Fixture fixture;
  std::istringstream file(korven::testing::read_file(data_path(name + ".inputs")));
  EXPECT_FALSE(file.str().empty()) << "missing fixture " << name;
  std::array<std::uint32_t, 24> counts{};
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << name << ": " << line;
    const std::string key = line.substr(0, equals);
    const std::string value = unescape(line.substr(equals + 1));
    keys.push_back(key);
    bool ok = true;
    if (key == "board") fixture.board = value;
    if (key == "from") fixture.dates.from_date.assign(value);
    if (key == "to") fixture.dates.to_date.assign(value);
    if (key == "header") fixture.texts.header.assign(value);
    if (key == "footer") fixture.texts.footer.assign(value);
    if (key == "scale") {
      fixture.scale = value;
      keys.pop_back();  // optional
    }
    if (key == "nodes") {
      fixture.nodes = value;
      keys.pop_back();  // optional
    }
    if (read_detail(key, value, fixture.details, ok)) {
      fixture.has_details = true;
      keys.pop_back();  // optional
    }
    if (key == "counts") ok = read_numbers(value, counts);
    if (key == "colours") ok = read_numbers(value, fixture.colours.entries);
    EXPECT_TRUE(ok) << name << ": " << key;
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"board", "colours", "counts", "footer", "from",
                                            "header", "to"}))
      << name;
  fixture.set_counts(counts);
  return fixture;
}

// The lines of a DOS text, without their CR LF; a last line without one is kept.
inline std::vector<std::string> dos_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

using Writer = void (*)(platform::OutStream&, const BulletinInputs&);

// What a writer writes for fixture, through a memory stream (line ends CR LF).
inline std::string render(Writer writer, const Fixture& fixture) {
  std::vector<char> memory(1 << 20);
  auto out = std::make_unique<platform::OutStream>();
  platform::attach_memory_out_stream(*out, memory);
  writer(*out, fixture.inputs());
  EXPECT_TRUE(platform::flush_out_stream(*out));
  return std::string(platform::memory_contents(*out));
}

// The default fixture with every text and count of the chart at its widest on the page: texts
// of 255 bytes of SGR sequences and characters the page escapes, the longest board name and
// dates of '&', the largest counts.
inline Fixture widest_page_fixture() {
  Fixture fixture = load_fixture("default");
  std::string text;
  for (int i = 0; text.size() + 5 <= 255; ++i) text += i % 2 ? "\x1B[1m&" : "\x1B[0m\"";
  fixture.texts.header.assign(text + "\n");
  fixture.texts.footer.assign(text);
  fixture.board = std::string(30, '&');
  fixture.dates.from_date.assign("&&&&&&&&");
  fixture.dates.to_date.assign("&&&&&&&&");
  std::array<std::uint32_t, 24> counts{};
  counts.fill(4294967295U / 24);
  fixture.set_counts(counts);
  return fixture;
}

}  // namespace korven::bulletin::test_inputs
