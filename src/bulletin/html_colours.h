// The web page's colours: the DOS screen's palette, the pen a terminal has after SGR
// parameters, and the contrast ratio of the accessibility guidelines between them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "colour/colour_file.h"

namespace korven::bulletin::html_colours {

// The 16 colours of a DOS screen in SGR order (30 black to 37 white), then the bright ones.
inline constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};

// Their relative luminances, as the contrast ratio of the accessibility guidelines takes them.
inline constexpr std::array<double, 16> kLuminance = {
    0.0000, 0.0855, 0.2875, 0.1504, 0.0290, 0.1145, 0.3165, 0.4020,
    0.0908, 0.2841, 0.7411, 0.9344, 0.1565, 0.3498, 0.8067, 1.0000};

// The least contrast of text and scale labels, and of bars, with what is behind them.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kBarContrast = 3.0;

// The colours a terminal has after SGR parameters; -1 is its default.
struct Pen {
  int foreground = -1;
  int background = -1;
  bool bright = false;
  bool operator==(const Pen&) const = default;
};

// Applies one SGR parameter as a terminal does.
void apply_sgr(Pen& pen, int parameter);

// What "\x1B[0;I;F;Bm" leaves, the three numbers taken in order as a terminal takes them.
Pen triple_pen(const colour::ColourTable& table, colour::Colour colour);

// The default foreground is light grey; a default background shows the chart's.
int foreground_of(const Pen& pen);

// Whether the pen's text stands out from its background (the chart's where it has none) by
// at least the given contrast ratio.
bool contrasts(const Pen& pen, int chart_background, double least);

// The page around the chart: the colour file's background.
Pen page_pen(const colour::ColourTable& colours);

// The chart's background colour, black where the colour file leaves the default.
int chart_background(const colour::ColourTable& colours);

}  // namespace korven::bulletin::html_colours
