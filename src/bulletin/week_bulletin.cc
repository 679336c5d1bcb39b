#include "bulletin/week_bulletin.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/detail_tally.h"
#include "bulletin/box_lines.h"
#include "colour/colour_file.h"

namespace korven::bulletin {

namespace {

using platform::OutStream;
using platform::print;

inline constexpr std::size_t kHours = 24;
// The legend's second entry of a line starts this many columns after its first.
inline constexpr int kLegendColumn = 36;
// The columns of a line of the box: its frame and the weekdays before it.
inline constexpr int kBoxColumns = 78;
inline constexpr int kAnsiColumns = 79;
inline constexpr std::string_view kLeftOut =
    "      Left out (no calendar date, or no hour 00 to 23): ";


inline constexpr std::array<const char*, analysis::kWeekdays> kWeekdayNames = {
    "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The colours of the bulletin: the frame in the box colour, the cells and the text in the title
// colour, so that a cell's shade alone tells its count (drawn in each hour's colour, the same
// shade looks busier in a bright colour than in a dark one); the plain text has none.
struct Pens {
  bool ansi;
  colour::Colour box, title;
  std::int16_t background;
};

Pens pens_of(const colour::ColourTable& table, bool ansi) {
  return {ansi, colour::box_colour(table), colour::title_colour(table), colour::background(table)};
}

void pen(OutStream& out, const Pens& pens, colour::Colour colour) {
  if (pens.ansi) {
    print(out, "\x1B[0;%d;%d;%dm", colour.intensity, colour.foreground, pens.background);
  }
}

// Ends a line of `columns` columns. The ANSI one goes on in the pen's colours up to column 79, as
// the chart's ANSI bulletin does, so that a background of the colour file's fills the bulletin's
// width on every line.
void end_line(OutStream& out, const Pens& pens, int columns) {
  if (pens.ansi) print(out, "%*s\x1B[0m", std::max(kAnsiColumns - columns, 0), "");
  write_text(out, "\n");
}

const analysis::DetailTally& details_of(const BulletinInputs& in) {
  static const analysis::DetailTally kNone{};
  return in.details != nullptr ? *in.details : kNone;
}

std::uint32_t busiest_cell(const analysis::DetailTally& details) {
  std::uint32_t busiest = 0;
  for (const auto& day : details.week) {
    for (const std::uint32_t count : day) busiest = std::max(busiest, count);
  }
  return busiest;
}

// One legend entry of a shade: "<shade><shade> 1-9 callers", "<shade><shade> 1 caller", or
// nothing when no count gives the shade. Returns the columns it took.
int write_legend_entry(OutStream& out, std::size_t shade, std::uint32_t busiest) {
  const ShadeRange range = shade_range(shade, busiest);
  if (range.lowest > range.highest) return 0;
  const char glyph = kWeekShades[shade];
  const int digits_low = analysis::count_digits(range.lowest);
  if (range.lowest == range.highest) {
    const bool one = range.lowest == 1;
    print(out, "%c%c %u %s", glyph, glyph, range.lowest, one ? "caller" : "callers");
    return 4 + digits_low + (one ? 6 : 7);
  }
  print(out, "%c%c %u-%u callers", glyph, glyph, range.lowest, range.highest);
  return 4 + digits_low + 1 + analysis::count_digits(range.highest) + 7;
}

// The legend: the shades that some count gives, two a line (one line or two), or a line that
// says there is none.
void write_legend(OutStream& out, const Pens& pens, std::uint32_t busiest) {
  std::array<std::size_t, 4> shown{};
  std::size_t count = 0;
  for (std::size_t shade = 1; shade < kWeekShades.size(); ++shade) {
    const ShadeRange range = shade_range(shade, busiest);
    if (busiest > 0 && range.lowest <= range.highest) shown[count++] = shade;
  }
  pen(out, pens, pens.title);
  if (count == 0) {
    constexpr std::string_view kNone = "      No callers in the week";
    write_text(out, kNone);
    end_line(out, pens, static_cast<int>(kNone.size()));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      if (i > 0) pen(out, pens, pens.title);
      write_text(out, "      ");
    }
    const int width = write_legend_entry(out, shown[i], busiest);
    if (i % 2 == 0 && i + 1 < count) {
      print(out, "%*s", kLegendColumn - width, "");
    } else {
      end_line(out, pens, 6 + (i % 2 == 0 ? 0 : kLegendColumn) + width);
    }
  }
}

void write_week(OutStream& out, const BulletinInputs& in, bool ansi) {
  const Pens pens = pens_of(*in.colours, ansi);
  const analysis::DetailTally& details = details_of(in);
  const std::uint32_t busiest = busiest_cell(details);
  FixedText<kBoardNameLimit> board;
  board.assign(in.board_name);

  write_shown_text(out, in.texts->header);

  pen(out, pens, pens.box);
  print(out, "     \xDA%s\xBF", kBoxRule.data());
  end_line(out, pens, kBoxColumns);

  pen(out, pens, pens.box);
  write_text(out, "     \xB3");
  pen(out, pens, pens.title);
  print(out, "%sWeek Usage From %-8s to %-8s%s%s", in.padding->title_left.c_str(),
        in.dates->from_date.c_str(), in.dates->to_date.c_str(), in.padding->title_nodes.c_str(),
        in.padding->title_right.c_str());
  pen(out, pens, pens.box);
  write_text(out, "\xB3");
  end_line(out, pens, kBoxColumns);

  pen(out, pens, pens.box);
  write_text(out, "     \xB3");
  pen(out, pens, pens.title);
  print(out, "%s%u Total Callers To %s%s", in.padding->left_run.c_str(), in.tally->total,
        board.c_str(), in.padding->right_run.c_str());
  pen(out, pens, pens.box);
  write_text(out, "\xB3");
  end_line(out, pens, kBoxColumns);

  pen(out, pens, pens.box);
  print(out, "     \xC3%s\xB4", kBoxRule.data());
  end_line(out, pens, kBoxColumns);

  for (std::size_t weekday = 0; weekday < analysis::kWeekdays; ++weekday) {
    pen(out, pens, pens.box);
    print(out, " %s \xB4", kWeekdayNames[weekday]);
    pen(out, pens, pens.title);
    for (std::size_t hour = 0; hour < kHours; ++hour) {
      const char shade = kWeekShades[week_shade(details.week[weekday][hour], busiest)];
      print(out, "%c%c%s", shade, shade, hour + 1 < kHours ? " " : "");
    }
    pen(out, pens, pens.box);
    write_text(out, "\xB3");
    end_line(out, pens, kBoxColumns);
  }

  pen(out, pens, pens.box);
  print(out, "     \xC0%s\xD9", kBoxAxis.data());
  end_line(out, pens, kBoxColumns);
  pen(out, pens, pens.box);
  constexpr std::string_view kHourNumbers =
      "      00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23";
  write_text(out, kHourNumbers);
  end_line(out, pens, static_cast<int>(kHourNumbers.size()));

  pen(out, pens, pens.title);
  end_line(out, pens, 0);
  write_legend(out, pens, busiest);
  // Said only where a record was left out: on most boards none ever is.
  if (details.left_out_of_week > 0) {
    const std::uint32_t left_out = details.left_out_of_week;
    const std::string_view word = left_out == 1 ? "caller" : "callers";
    pen(out, pens, pens.title);
    print(out, "%s%u %s", kLeftOut.data(), left_out, word.data());
    end_line(out, pens,
             static_cast<int>(kLeftOut.size() + word.size()) + analysis::count_digits(left_out) + 1);
  }

  write_shown_text(out, in.texts->footer);
}

}  // namespace

void write_week_ansi_bulletin(OutStream& out, const BulletinInputs& inputs) {
  write_week(out, inputs, true);
}

void write_week_text_bulletin(OutStream& out, const BulletinInputs& inputs) {
  write_week(out, inputs, false);
}

}  // namespace korven::bulletin
