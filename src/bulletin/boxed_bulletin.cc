/*
 * Writes the hourly caller chart as a boxed bulletin in code page 437, once with ANSI colour
 * sequences and once as plain text. Both writers take everything from BulletinInputs and print
 * strictly top to bottom: header text, top border, two title lines, separator, chart rows, axis,
 * hour numbers, footer text. Nothing here measures a line, so the right edge stands straight only
 * if the padding texts, scale labels and grid were prepared for the same dates, total and board
 * name. The two writers repeat one layout, so a change of columns in one belongs in the other too.
 */
#include "bulletin/boxed_bulletin.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "bulletin/box_lines.h"
#include "colour/colour_file.h"

namespace korven::bulletin {

namespace {

using platform::OutStream;
using platform::print;

// The title line's dates are written with "%-8s": a shorter one (an empty log gives none) is
// padded with spaces to 8, so that the box's right edge keeps its column.
static_assert(decltype(analysis::DateRange::from_date)::capacity() == 8);
inline constexpr int kHours = 24;


// Intensity, foreground and background of one "\x1B[0;%d;%d;%dm".
struct Triple {
  int intensity;
  int foreground;
  int background;
};

// The background is taken from the table, not from the colour, so all sequences built from one
// table share it.
Triple triple(const colour::ColourTable& table, colour::Colour colour) {
  return {colour.intensity, colour.foreground, colour::background(table)};
}

Triple hour_triple(const colour::ColourTable& table, int hour) {
  return triple(table, colour::hour_colour(table, static_cast<std::size_t>(hour)));
}

// The board name as a terminated text for "%s".
using BoardName = FixedText<kBoardNameLimit>;

// A string_view need not end in a null character, which "%s" relies on; the caller keeps the copy
// alive while it prints.
BoardName terminated(std::string_view board_name) {
  BoardName name;
  name.assign(board_name);
  return name;
}

// The grid is indexed by hour first, then by row, with row 0 at the bottom of the chart; neither
// index is checked here.
char cell(const BulletinInputs& in, int hour, int row) {
  return in.grid->columns[static_cast<std::size_t>(hour)][static_cast<std::size_t>(row)];
}

// The columns added left of the box for a wide scale label, terminated for "%s".
const char* margin_of(const analysis::ChartScale& scale) { return scale.margin > 0 ? " " : ""; }

}  // namespace

void write_ansi_bulletin(OutStream& out, const BulletinInputs& in) {
  const Triple box = triple(*in.colours, colour::box_colour(*in.colours));
  const Triple title = triple(*in.colours, colour::title_colour(*in.colours));
  const BoardName board = terminated(in.board_name);
  const analysis::ChartScale scale = chart_scale_of(in);
  const char* margin = margin_of(scale);

  write_shown_text(out, in.texts->header);

  // The leading 0 of each sequence clears earlier attributes, so no colour depends on the one
  // before; the closing reset comes before the newline, so the background does not run on into the
  // next line.
  print(out, "\x1B[0;%d;%d;%dm%s     \xDA%s\xBF \x1B[0m\n", box.intensity, box.foreground,
        box.background, margin, kBoxRule.data());

  // The fixed words and two 8-column dates take 16 + 8 + 4 + 8 = 36 columns, so the three padding
  // texts together must fill the other 35 of the 71.
  print(out,
        "\x1B[0;%d;%d;%dm%s     \xB3\x1B[0;%d;%d;%dm%sTime Usage From %-8s to %-8s%s%s"
        "\x1B[0;%d;%d;%dm\xB3 \x1B[0m\n",
        box.intensity, box.foreground, box.background, margin, title.intensity, title.foreground,
        title.background, in.padding->title_left.c_str(), in.dates->from_date.c_str(),
        in.dates->to_date.c_str(), in.padding->title_nodes.c_str(),
        in.padding->title_right.c_str(),
        box.intensity, box.foreground, box.background);

  print(out,
        "\x1B[0;%d;%d;%dm%s     \xB3\x1B[0;%d;%d;%dm%s%u Total Callers To %s%s"
        "\x1B[0;%d;%d;%dm\xB3 \x1B[0m\n",
        box.intensity, box.foreground, box.background, margin, title.intensity, title.foreground,
        title.background, in.padding->left_run.c_str(), in.tally->total, board.c_str(),
        in.padding->right_run.c_str(), box.intensity, box.foreground, box.background);

  print(out, "\x1B[0;%d;%d;%dm%s     \xC3%s\xB4 \x1B[0m\n", box.intensity, box.foreground,
        box.background, margin, kBoxRule.data());

  // Rows are printed from the highest down, since output cannot go back up.
  for (int row = scale.rows - 1; row >= 0; --row) {
    // The label is right-aligned in 4 columns plus the margin, and a space follows, which puts the
    // frame in the sixth column like the corners above; this matches margin_of's single space only
    // while the margin is 0 or 1.
    print(out, "\x1B[0;%d;%d;%dm%*s \xB4", box.intensity, box.foreground, box.background,
          4 + scale.margin, scale.labels[static_cast<std::size_t>(row)].c_str());
    for (int hour = 0; hour < kHours - 1; ++hour) {
      const Triple colour = hour_triple(*in.colours, hour);
      const char c = cell(in, hour, row);
      print(out, "\x1B[0;%d;%d;%dm%c%c ", colour.intensity, colour.foreground,
            colour.background, c, c);
    }
    // The last hour has no space after it: 23 x 3 + 2 = 71 columns, and the frame follows at once.
    const Triple last = hour_triple(*in.colours, kHours - 1);
    const char c = cell(in, kHours - 1, row);
    print(out, "\x1B[0;%d;%d;%dm%c%c\x1B[0;%d;%d;%dm\xB3 \x1B[0m\n", last.intensity,
          last.foreground, last.background, c, c, box.intensity, box.foreground,
          box.background);
  }

  print(out, "\x1B[0;%d;%d;%dm%s  00 \xC1%s\xD9 \x1B[0m\n", box.intensity, box.foreground,
        box.background, margin, kBoxAxis.data());

  // The three closing spaces bring the line to 5 + 71 + 3 = 79 columns, as wide as the box lines
  // with their trailing space.
  print(out,
        "\x1B[0;%d;%d;%dm%s     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 "
        "21 22 23   \x1B[0m\n",
        box.intensity, box.foreground, box.background, margin);

  write_shown_text(out, in.texts->footer);
}

void write_text_bulletin(OutStream& out, const BulletinInputs& in) {
  const BoardName board = terminated(in.board_name);
  const analysis::ChartScale scale = chart_scale_of(in);
  const char* margin = margin_of(scale);

  write_shown_text(out, in.texts->header);

  print(out, "%s     \xDA%s\xBF\n", margin, kBoxRule.data());
  print(out, "%s     \xB3%sTime Usage From %-8s to %-8s%s%s\xB3\n", margin,
        in.padding->title_left.c_str(), in.dates->from_date.c_str(), in.dates->to_date.c_str(),
        in.padding->title_nodes.c_str(), in.padding->title_right.c_str());
  // The digits of the total and the board name vary in width; with total 1234 and a 10-character
  // name the text takes 4 + 18 + 10 = 32 columns, leaving 39 to the two runs.
  print(out, "%s     \xB3%s%u Total Callers To %s%s\xB3\n", margin, in.padding->left_run.c_str(),
        in.tally->total, board.c_str(), in.padding->right_run.c_str());
  print(out, "%s     \xC3%s\xB4\n", margin, kBoxRule.data());

  for (int row = scale.rows - 1; row >= 0; --row) {
    print(out, "%*s \xB4", 4 + scale.margin, scale.labels[static_cast<std::size_t>(row)].c_str());
    for (int hour = 0; hour < kHours - 1; ++hour) {
      const char c = cell(in, hour, row);
      print(out, "%c%c ", c, c);
    }
    const char c = cell(in, kHours - 1, row);
    print(out, "%c%c\xB3\n", c, c);
  }

  print(out, "%s  00 \xC1%s\xD9\n", margin, kBoxAxis.data());
  print(out,
        "%s     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n",
        margin);

  write_shown_text(out, in.texts->footer);
}

}  // namespace korven::bulletin
