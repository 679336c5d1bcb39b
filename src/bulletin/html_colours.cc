#include "bulletin/html_colours.h"

#include <algorithm>

namespace korven::bulletin::html_colours {

// Applies one SGR parameter as a terminal does.
void apply_sgr(Pen& pen, int parameter) {
  if (parameter == 0) pen = Pen{};
  if (parameter == 1) pen.bright = true;
  if (parameter == 22) pen.bright = false;
  if (parameter >= 30 && parameter <= 37) pen.foreground = parameter - 30;
  if (parameter == 39) pen.foreground = -1;
  if (parameter >= 40 && parameter <= 47) pen.background = parameter - 40;
  if (parameter == 49) pen.background = -1;
}

// What "\x1B[0;I;F;Bm" leaves, the three numbers taken in order as a terminal takes them.
Pen triple_pen(const colour::ColourTable& table, colour::Colour colour) {
  Pen pen;
  apply_sgr(pen, colour.intensity);
  apply_sgr(pen, colour.foreground);
  apply_sgr(pen, colour::background(table));
  return pen;
}

// The default foreground is light grey; a default background shows the chart's.
int foreground_of(const Pen& pen) {
  return (pen.foreground < 0 ? 7 : pen.foreground) + (pen.bright ? 8 : 0);
}

// Whether the pen's text stands out from its background (the chart's where it has none) by
// at least the given contrast ratio.
bool contrasts(const Pen& pen, int chart_background, double least) {
  const double one = kLuminance[static_cast<std::size_t>(foreground_of(pen))];
  const int background = pen.background < 0 ? chart_background : pen.background;
  const double other = kLuminance[static_cast<std::size_t>(background)];
  return (std::max(one, other) + 0.05) >= least * (std::min(one, other) + 0.05);
}


Pen page_pen(const colour::ColourTable& colours) {
  Pen page;
  apply_sgr(page, colour::background(colours));
  return page;
}

int chart_background(const colour::ColourTable& colours) {
  const Pen page = page_pen(colours);
  return page.background < 0 ? 0 : page.background;
}

}  // namespace korven::bulletin::html_colours
