#include "bulletin/html_bulletin.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bulletin/cp437_unicode.h"
#include "colour/colour_file.h"

namespace korven::bulletin {

namespace {

using platform::OutStream;
using platform::print;
using platform::write_text;

inline constexpr int kHours = 24;
inline constexpr int kInnerColumns = 71;
inline constexpr std::size_t kMaxSgrParameters = 16;

// The 16 colours of a DOS screen in SGR order (30 black to 37 white), then the bright ones.
inline constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"};

// The text colour of the page around the chart on each background: white or black, whichever
// contrasts more (at least 5:1 on every one).
inline constexpr std::array<int, 8> kReadableOn = {15, 15, 0, 15, 15, 15, 0, 0};

// The colours a terminal has after SGR parameters; -1 is its default.
struct Pen {
  int foreground = -1;
  int background = -1;
  bool bright = false;
  bool operator==(const Pen&) const = default;
};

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
void open_span(OutStream& out, const Pen& pen, bool hidden) {
  const int foreground = (pen.foreground < 0 ? 7 : pen.foreground) + (pen.bright ? 8 : 0);
  print(out, "<span class=\"f%d", foreground);
  if (pen.background >= 0) print(out, " g%d", pen.background);
  write_text(out, hidden ? "\" aria-hidden=\"true\">" : "\">");
}

void close_span(OutStream& out) { write_text(out, "</span>"); }

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// One byte of CP437 text as the page's UTF-8, escaped; a control byte shows as nothing.
void put_byte(OutStream& out, unsigned char byte) {
  switch (byte) {
    case '<': write_text(out, "&lt;"); return;
    case '>': write_text(out, "&gt;"); return;
    case '&': write_text(out, "&amp;"); return;
    case '"': write_text(out, "&quot;"); return;
    default: break;
  }
  if (is_control(byte)) return;
  const Utf8Bytes utf8 =
      utf8_of(byte < 0x80 ? static_cast<char16_t>(byte) : kCp437High[byte - 0x80u]);
  write_text(out, {utf8.bytes.data(), utf8.size});
}

// The text up to its first NUL, as a "%s" of the other bulletins writes it.
std::string_view terminated(std::string_view text) { return text.substr(0, text.find('\0')); }

void put_text(OutStream& out, std::string_view text) {
  for (char c : terminated(text)) put_byte(out, static_cast<unsigned char>(c));
}

void put_spaces(OutStream& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) write_text(out, " ");
}

// A date as "%-8s" writes it: padded with spaces to 8.
void put_date(OutStream& out, std::string_view date) {
  put_text(out, date);
  put_spaces(out, 8 - std::min<std::size_t>(terminated(date).size(), 8));
}

// One run of the chart in one colour, hidden from screen readers unless it is words.
void put_run(OutStream& out, const Pen& pen, std::string_view cp437, bool hidden = true) {
  open_span(out, pen, hidden);
  put_text(out, cp437);
  close_span(out);
}

// Skips the escape sequence that begins at text[at] (an ESC) and returns where the text goes
// on. A complete SGR sequence ("ESC [ n;n... m") is applied to pen; any other shows as nothing.
std::size_t take_escape(std::string_view text, std::size_t at, Pen& pen) {
  ++at;
  if (at < text.size() && text[at] != '[') {
    while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2F) ++at;
    return at < text.size() && text[at] >= 0x30 && text[at] <= 0x7E ? at + 1 : at;
  }
  std::array<int, kMaxSgrParameters> parameters{};
  std::size_t count = 1;  // parameters after the first kMaxSgrParameters are ignored
  bool kept = true;
  bool plain = true;  // only digits and ";", as an SGR sequence has
  for (++at; at < text.size() && text[at] >= 0x20 && text[at] <= 0x3F; ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      int& value = parameters[count - 1];
      if (kept) value = std::min(value * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      kept = kept && count < parameters.size();
      if (kept) ++count;
    } else {
      plain = false;
    }
  }
  if (at >= text.size() || text[at] < 0x40 || text[at] > 0x7E) return at;
  if (plain && text[at] == 'm') {
    for (std::size_t i = 0; i < count; ++i) apply_sgr(pen, parameters[i]);
  }
  return at + 1;
}

// A header or footer text: its SGR sequences become the colours of the characters after them.
void put_shown_text(OutStream& out, const FixedText<256>& shown) {
  if (!colour::is_shown_text(shown.view())) return;
  const std::string_view text = terminated(shown.view());
  Pen pen;
  Pen open_pen;
  bool open = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == 0x1B) {
      at = take_escape(text, at, pen);
      continue;
    }
    ++at;
    if (byte == '\n') {
      write_text(out, "\n");
      continue;
    }
    if (is_control(byte)) continue;
    if (!open || !(pen == open_pen)) {
      if (open) close_span(out);
      open_span(out, pen, false);
      open_pen = pen;
      open = true;
    }
    put_byte(out, byte);
  }
  if (open) close_span(out);
}

void write_head(OutStream& out, const BulletinInputs& in, int chart_background) {
  write_text(out,
             "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "style-src 'unsafe-inline'\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>Callers per hour");
  if (!terminated(in.board_name).empty()) write_text(out, ": ");
  put_text(out, in.board_name);
  write_text(out,
             "</title>\n<style>\n"
             // Printed, the page keeps its colours: light text needs its dark background.
             "body{margin:0;padding:2vw;font-family:sans-serif;"
             "-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
             "pre{margin:0;width:fit-content;max-width:100%;"
             "font:min(16px,2vw)/1.1 \"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,"
             "\"Courier New\",monospace;white-space:pre-wrap;overflow-wrap:anywhere}\n"
             // A bar's box takes no room in its line and adds nothing to the text: it reaches up
             // from the bottom chart row over the rows of the chart, as wide as the bar.
             ".bar{display:inline-block;vertical-align:top;width:2ch;margin-right:-2ch;"
             "pointer-events:none}\n"
             "table{border-collapse:collapse;margin-top:1em}\n"
             "th,td{border:1px solid;padding:0 .6em;text-align:right}\n"
             "@media print{body{padding:0}pre{font-size:9pt}table{font-size:8pt}}\n");
  for (int rows = 1; rows <= 16; ++rows) {
    print(out, ".r%d .bar{height:%d.%dem;margin-top:-%d.%dem}\n", rows, rows * 11 / 10,
          rows * 11 % 10, (rows - 1) * 11 / 10, (rows - 1) * 11 % 10);
  }
  for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
    const char* colour = kPalette[static_cast<std::size_t>(i)].data();
    print(out, ".f%d{color:%s}", i, colour);
    if (i < 8) print(out, ".g%d{background:%s}", i, colour);
    write_text(out, "\n");
  }
  print(out, "</style>\n</head>\n<body class=\"g%d f%d\">\n", chart_background,
        kReadableOn[static_cast<std::size_t>(chart_background)]);
}

// "HH:00-HH:59: N callers", the accessible name of an hour's bar.
void put_bar_name(OutStream& out, int hour, std::uint32_t count) {
  print(out, "<span class=\"bar\" role=\"img\" aria-label=\"%02d:00-%02d:59: %u caller%s\">"
        "</span>", hour, hour, count, count == 1 ? "" : "s");
}

char cell(const BulletinInputs& in, int hour, int row) {
  return in.grid->columns[static_cast<std::size_t>(hour)][static_cast<std::size_t>(row)];
}

void write_chart_rows(OutStream& out, const BulletinInputs& in, const Pen& box, int rows) {
  std::array<Pen, kHours> hours{};
  for (std::size_t hour = 0; hour < hours.size(); ++hour) {
    hours[hour] = triple_pen(*in.colours, colour::hour_colour(*in.colours, hour));
  }
  for (int row = rows - 1; row >= 0; --row) {
    open_span(out, box, true);
    print(out, " %3d ", 10 * (row + 1));
    put_text(out, "\xB4");
    close_span(out);
    for (int hour = 0; hour < kHours; ++hour) {
      if (row == 0) put_bar_name(out, hour, in.tally->counts[static_cast<std::size_t>(hour)]);
      const char c = cell(in, hour, row);
      const std::array<char, 3> pair = {c, c, ' '};
      put_run(out, hours[static_cast<std::size_t>(hour)],
              {pair.data(), hour < kHours - 1 ? 3u : 2u});
    }
    put_run(out, box, "\xB3");
    write_text(out, "\n");
  }
}

// The text bulletin's lines, each run of them in its ANSI colours.
void write_chart(OutStream& out, const BulletinInputs& in, int rows) {
  const Pen box = triple_pen(*in.colours, colour::box_colour(*in.colours));
  const Pen title = triple_pen(*in.colours, colour::title_colour(*in.colours));
  std::array<char, kInnerColumns> rule{};
  rule.fill('\xC4');
  const std::string_view rule_text(rule.data(), rule.size());
  std::array<char, kInnerColumns> axis{};
  for (std::size_t i = 0; i < axis.size(); ++i) axis[i] = i % 3 == 0 ? '\xC2' : '\xC4';

  put_shown_text(out, in.texts->header);
  open_span(out, box, true);
  put_text(out, "     \xDA");
  put_text(out, rule_text);
  put_text(out, "\xBF");
  close_span(out);
  write_text(out, "\n");

  put_run(out, box, "     \xB3");
  open_span(out, title, false);
  put_text(out, "                 Time Usage From ");
  put_date(out, in.dates->from_date.view());
  put_text(out, " to ");
  put_date(out, in.dates->to_date.view());
  put_spaces(out, 18);
  close_span(out);
  put_run(out, box, "\xB3");
  write_text(out, "\n");

  put_run(out, box, "     \xB3");
  open_span(out, title, false);
  put_text(out, in.padding->left_run.view());
  print(out, "%u Total Callers To ", in.tally->total);
  put_text(out, in.board_name.substr(0, kBoardNameLimit));
  put_text(out, in.padding->right_run.view());
  close_span(out);
  put_run(out, box, "\xB3");
  write_text(out, "\n");

  open_span(out, box, true);
  put_text(out, "     \xC3");
  put_text(out, rule_text);
  put_text(out, "\xB4");
  close_span(out);
  write_text(out, "\n");

  write_chart_rows(out, in, box, rows);

  open_span(out, box, true);
  put_text(out, "  00 \xC1");
  put_text(out, {axis.data(), axis.size()});
  put_text(out, "\xD9");
  close_span(out);
  write_text(out, "\n");
  put_run(out, box,
          "     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
  write_text(out, "\n");
  put_shown_text(out, in.texts->footer);
}

void write_table(OutStream& out, const BulletinInputs& in) {
  write_text(out, "<table>\n<caption>Callers per hour");
  if (!terminated(in.dates->from_date.view()).empty() ||
      !terminated(in.dates->to_date.view()).empty()) {
    write_text(out, " from ");
    put_text(out, in.dates->from_date.view());
    write_text(out, " to ");
    put_text(out, in.dates->to_date.view());
  }
  write_text(out,
             "</caption>\n<thead><tr><th scope=\"col\">Hour</th><th scope=\"col\">Callers</th>"
             "</tr></thead>\n<tbody>\n");
  for (int hour = 0; hour < kHours; ++hour) {
    print(out, "<tr><th scope=\"row\">%02d:00-%02d:59</th><td>%u</td></tr>\n", hour, hour,
          in.tally->counts[static_cast<std::size_t>(hour)]);
  }
  print(out,
        "</tbody>\n<tfoot><tr><th scope=\"row\">Total</th><td>%u</td></tr></tfoot>\n"
        "</table>\n",
        in.tally->total);
}

}  // namespace

void write_html_bulletin(OutStream& out, const BulletinInputs& in) {
  Pen page;
  apply_sgr(page, colour::background(*in.colours));
  const int background = page.background < 0 ? 0 : page.background;
  // ScaleTop / 10 chart rows, 1 to 15, as in the boxed bulletins.
  const int rows = std::min(in.scale_top / 10, 16);
  write_head(out, in, background);
  // The line end right after <pre> is dropped by every HTML parser, so a header that begins
  // with an empty line keeps it.
  print(out, "<pre class=\"f7 g%d r%d\">\n", background, rows);
  write_chart(out, in, rows);
  write_text(out, "</pre>\n");
  write_table(out, in);
  write_text(out, "</body>\n</html>\n");
}

}  // namespace korven::bulletin
