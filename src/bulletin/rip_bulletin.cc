/*
 * Writes the usage chart as a sequence of RIPscrip command lines between the shown header and
 * footer texts. The pixel codes of the hour columns and bar rows are worked out and checked at
 * compile time, so the drawing loops just look them up. Parameters are read by position, so
 * colours are cut to two digits, and the dates and board name are escaped, before they join a
 * command. One entry point draws with the colour table as given; the other swaps in a converted
 * copy and calls the first.
 */
#include "bulletin/rip_bulletin.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bulletin/meganum.h"
#include "colour/colour_file.h"
#include "colour/rip_colours.h"

namespace korven::bulletin {

namespace {

using platform::OutStream;
using platform::print;

inline constexpr std::size_t kHours = 24;
inline constexpr std::size_t kPlacements = 15;  // cells 14 (top) down to 0

// Position is a template argument, so the whole table can be a constant. Hour 23 is x 60 + 20 * 23
// = 520, which is 14 * 36 + 16 and so "EG". A position beyond two digits leaves an empty entry,
// which all_written finds.
template <std::size_t Count, int (*Position)(int)>
constexpr std::array<std::array<char, 3>, Count> codes() {
  std::array<std::array<char, 3>, Count> table{};
  for (std::size_t i = 0; i < Count; ++i) table[i] = meganum2(Position(static_cast<int>(i)));
  return table;
}

inline constexpr int kScaleX = 20;
inline constexpr int kCharacterWidth = 8;
static_assert(kScaleX - kCharacterWidth * 2 >= 0, "a five-character label starts on the scene");

inline constexpr auto kHourX = codes<kHours, rip_hour_x>();
inline constexpr auto kPlacementY = codes<kPlacements, rip_placement_y>();

template <std::size_t Count>
constexpr bool all_written(const std::array<std::array<char, 3>, Count>& table) {
  for (const auto& code : table) {
    // meganum2 marks a value it cannot write with an empty text, so the first byte decides.
    if (code[0] == '\0') return false;
  }
  return true;
}
static_assert(all_written(kHourX) && all_written(kPlacementY),
              "every placement lies within two MegaNum digits");

// A colour parameter is two hex digits whatever the entry holds: its low 8 bits. More digits
// would shift every later parameter of the command.
unsigned colour_code(int value) { return static_cast<unsigned>(value) & 0xFFu; }


// A text placed into a label, with "\", "|" and "!" escaped by a backslash so that it cannot end
// the label or start a command.
template <std::size_t N>
FixedText<2 * N> escaped(std::string_view text) {
  // Twice N bytes hold the worst case, a backslash before every character kept. Text past N
  // characters is dropped, but a backslash and its character go in together, so the cut cannot
  // part them: "a|b" becomes "a\|b".
  std::array<char, 2 * N> bytes{};
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size() && i < N; ++i) {
    const char c = text[i];
    if (c == '\\' || c == '|' || c == '!') bytes[length++] = '\\';
    bytes[length++] = c;
  }
  FixedText<2 * N> result;
  result.assign({bytes.data(), length});
  return result;
}

inline constexpr std::size_t kDateRoom = decltype(analysis::DateRange::from_date)::capacity();
inline constexpr std::size_t kBoardRoom = kBoardNameLimit;

}  // namespace

// The pointers in the inputs are followed directly, so they must be set. Ten command lines come
// before the 24 hour lines.
void write_rip_bulletin(OutStream& out, const BulletinInputs& in) {
  // Only the foregrounds: the conversion to palette numbers has folded the intensities in.
  const colour::ColourTable& colours = *in.colours;
  const unsigned background = colour_code(colour::background(colours));
  const unsigned box = colour_code(colour::box_colour(colours).foreground);
  const unsigned title = colour_code(colour::title_colour(colours).foreground);
  // The hot-key underline sits 8 above the background and wraps with the low 8 bits: a background
  // of -1 gives 07.
  const unsigned underline =
      colour_code(static_cast<std::uint16_t>(colour::background(colours) + 8));

  write_shown_text(out, in.texts->header);

  print(out, "!|1K|*|Y00000100|w000Q271610|W00|=00000001|S01%02X|B0A08HI5K|c%02X\n", background,
        box);
  print(out,
        "!|1B00000200ZQ03%02X000F08%02X0002%02X07000000|1UFA0GH8141X20<><E>nter<>^M"
        "|1UFA2GH8342B00<><S>top<>S|1UFA4GH8542600<><N>onstop<>N\n",
        title, background, underline);
  print(out,
        "!|L1O4WF04W|L1O4W1O0G|L1O0GF00G|LF00GF04W|L1O1CF01C|L1O4O1E4O|L1O4G1E4G|L1O481E48"
        "|L1O401E40|L1O3S1E3S\n");
  print(out,
        "!|L1O3K1E3K|L1O3C1E3C|L1O341E34|L1O2W1E2W|L1O2O1E2O|L1O2G1E2G|L1O281E28|L1O201E20"
        "|L1O1S1E1S|L1O1K1E1K\n");
  print(out,
        "!|L284W2854|L2S4W2S54|L3C4W3C54|L3W4W3W54|L4G4W4G54|L504W5054|L5K4W5K54|L644W6454"
        "|L6O4W6O54\n");
  print(out,
        "!|L784W7854|L7S4W7S54|L8C4W8C54|L8W4W8W54|L9G4W9G54|LA04WA054|LAK4WAK54|LB44WB454"
        "|LBO4WBO54|LC84WC854|LCS4WCS54|LDC4WDC54|LDW4WDW54|LEG4WEG54\n");
  print(out,
        "!|LF04WF054|L1O4W1O54|LFA0GFA14|LFA14H814|LH814H80G|LH80GFA0G|LFA2GFA34|LFA34H834"
        "|LH834H82G|LH82GFA2G|LFA4GFA54|LFA54H854|LH854H84G|LH84GFA4G\n");
  // The scale, top down: labels of three characters at x 20, a longer one starting a
  // character further left for each more.
  const analysis::ChartScale scale = chart_scale_of(in);
  print(out, "!");
  for (std::size_t k = 0; k < kPlacements; ++k) {
    // Labels are stored from the bottom up, like the cells, so the top placement, k = 0, takes
    // labels[14].
    const FixedText<5>& label = scale.labels[kPlacements - 1 - k];
    const int longer = label.length > 3 ? static_cast<int>(label.length) - 3 : 0;
    // A five-character label has longer = 2 and starts at 20 - 16 = 4, so its right edge stays in
    // line with the others. %3s pads shorter labels on the left for the same reason. The arrays
    // from meganum2 are temporaries that last until this call ends, so their pointers must not be
    // kept.
    print(out, "|@%s%s%3s", meganum2(kScaleX - kCharacterWidth * longer).data(),
          kPlacementY[k].data(), label.c_str());
  }
  print(out, "\n");
  print(out,
        "!|@1O5400   02   04   06   08   10   12   14   16   18   20   22"
        "|@285401   03   05   07   09   11   13   15   17   19   21   23\n");

  // The escaped texts are named locals because the print below takes pointers into them.
  const auto from_date = escaped<kDateRoom>(in.dates->from_date.view());
  const auto to_date = escaped<kDateRoom>(in.dates->to_date.view());
  const auto board = escaped<kBoardRoom>(in.board_name);
  print(out,
        "!|1B000002007403%02X000F08%02X00000F07000000|1U1Y0OEQ0W0000<>Time Usage From %s to "
        "%s%s<>|1U1Y0WEQ140000<>%u Total Callers To %s<>\n",
        title, background, from_date.c_str(), to_date.c_str(), in.padding->title_nodes.c_str(),
        in.tally->total, board.c_str());

  for (std::size_t hour = 0; hour < kHours; ++hour) {
    print(out, "!|c%02X", colour_code(colour::hour_colour(colours, hour).foreground));
    const auto& column = in.grid->columns[hour];
    for (std::size_t k = 0; k < kPlacements; ++k) {
      const char cell = column[kPlacements - 1 - k];
      // The cell is written twice: two characters of 8 pixels fill 16 of the column's 20, leaving
      // a gap between bars. Blank cells are written too, so an hour line has the same length
      // whatever its count.
      print(out, "|@%s%s%c%c", kHourX[hour].data(), kPlacementY[k].data(), cell, cell);
    }
    print(out, "\n");
  }

  write_shown_text(out, in.texts->footer);
}

void write_rip_bulletin_in_its_palette(OutStream& out, const BulletinInputs& inputs) {
  // The conversion changes the table in place, so it works on a copy and the caller's colours stay
  // as they were. The copied inputs point at this local table, which outlives the call below.
  colour::ColourTable rip_colours = *inputs.colours;
  colour::convert_colours_to_rip(rip_colours, colour::kColourCount);
  BulletinInputs in_palette = inputs;
  in_palette.colours = &rip_colours;
  write_rip_bulletin(out, in_palette);
}

}  // namespace korven::bulletin
