#include "bulletin/html_bulletin.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bulletin/box_lines.h"
#include "bulletin/html_colours.h"
#include "bulletin/html_details.h"
#include "colour/colour_file.h"
#include "platform/code_page_437.h"

namespace korven::bulletin {

namespace {

using platform::OutStream;
using platform::print;
using platform::write_text;
using namespace html_colours;

inline constexpr int kHours = 24;
inline constexpr std::size_t kMaxSgrParameters = 16;

// A bar's cells carry class c, so that print can tell them from the chart's text.
void open_span(OutStream& out, const Pen& pen, bool hidden, bool cells = false) {
  print(out, "<span class=\"%sf%d", cells ? "c " : "", foreground_of(pen));
  if (pen.background >= 0) print(out, " g%d", pen.background);
  write_text(out, hidden ? "\" aria-hidden=\"true\">" : "\">");
}

void close_span(OutStream& out) { write_text(out, "</span>"); }

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// How a text shows a control byte: as nothing (prose, and the board's texts, which a terminal
// takes as they stand), or as the glyph a DOS screen shows (the chart's own lines, where a
// name's or a date's every byte takes its column, as in the text bulletin).
enum class Controls { kHidden, kGlyphs };

// One byte of CP437 text as the page's UTF-8, escaped.
void put_byte(OutStream& out, unsigned char byte, Controls controls = Controls::kHidden) {
  switch (byte) {
    case '<': write_text(out, "&lt;"); return;
    case '>': write_text(out, "&gt;"); return;
    case '&': write_text(out, "&amp;"); return;
    case '"': write_text(out, "&quot;"); return;
    default: break;
  }
  if (is_control(byte) && controls == Controls::kHidden) return;
  const platform::Utf8Bytes utf8 = platform::utf8_of(platform::glyph_of(byte));
  write_text(out, {utf8.bytes.data(), utf8.size});
}

// The text up to its first NUL, as a "%s" of the other bulletins writes it.
std::string_view terminated(std::string_view text) { return text.substr(0, text.find('\0')); }

void put_text(OutStream& out, std::string_view text, Controls controls = Controls::kHidden) {
  for (char c : terminated(text)) put_byte(out, static_cast<unsigned char>(c), controls);
}

// A chart line's text from the board's files: every byte one character.
void put_chart_text(OutStream& out, std::string_view text) {
  put_text(out, text, Controls::kGlyphs);
}

void put_spaces(OutStream& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) write_text(out, " ");
}

// A date as "%-8s" writes it: padded with spaces to 8.
void put_date(OutStream& out, std::string_view date) {
  put_chart_text(out, date);
  put_spaces(out, 8 - std::min<std::size_t>(terminated(date).size(), 8));
}

// One run of the chart in one colour, hidden from screen readers.
void put_run(OutStream& out, const Pen& pen, std::string_view cp437, bool cells = false) {
  open_span(out, pen, true, cells);
  put_text(out, cp437);
  close_span(out);
}

// ESC ] (OSC), ESC P (DCS), ESC X, ESC ^ and ESC _ begin a string that runs to BEL or ESC \.
bool begins_string(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// Skips the escape sequence that begins at text[at] (an ESC) and returns where the text goes
// on. A complete SGR sequence ("ESC [ n;n... m") is applied to pen; any other shows as nothing,
// a string sequence with its payload (up to its end, another ESC, or the line's end).
std::size_t take_escape(std::string_view text, std::size_t at, Pen& pen) {
  ++at;
  if (at < text.size() && begins_string(text[at])) {
    for (++at; at < text.size(); ++at) {
      if (text[at] == '\x07') return at + 1;
      if (text[at] == '\n') return at;
      if (text[at] == '\x1B') {
        return at + 1 < text.size() && text[at + 1] == '\\' ? at + 2 : at;
      }
    }
    return at;
  }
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

// Calls shown(pen, byte) for each byte a header or footer text shows, in the colours its SGR
// sequences give, and for each of its line ends.
template <typename Shown>
void walk_shown_text(const FixedText<256>& shown_text, Shown&& shown) {
  if (!colour::is_shown_text(shown_text.view())) return;
  const std::string_view text = terminated(shown_text.view());
  Pen pen;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == 0x1B) {
      at = take_escape(text, at, pen);
      continue;
    }
    ++at;
    if (byte == '\n' || !is_control(byte)) shown(pen, byte);
  }
}

// The most characters of any line of a header or footer text.
std::size_t widest_line(const FixedText<256>& text) {
  std::size_t widest = 0;
  std::size_t line = 0;
  walk_shown_text(text, [&](const Pen&, unsigned char byte) {
    line = byte == '\n' ? 0 : line + 1;
    widest = std::max(widest, line);
  });
  return widest;
}

// A header or footer text: its SGR sequences become the colours of the characters after them.
void put_shown_text(OutStream& out, const FixedText<256>& text) {
  Pen open_pen;
  bool open = false;
  walk_shown_text(text, [&](const Pen& pen, unsigned char byte) {
    if (byte == '\n') {
      write_text(out, "\n");
      return;
    }
    if (!open || !(pen == open_pen)) {
      if (open) close_span(out);
      open_span(out, pen, false);
      open_pen = pen;
      open = true;
    }
    put_byte(out, byte);
  });
  if (open) close_span(out);
}

bool given(std::string_view text) { return !terminated(text).empty(); }

// " from A to B", " from A" or " to B", as far as the log's dates are known; else nothing.
void put_period(OutStream& out, const analysis::DateRange& dates) {
  if (given(dates.from_date.view())) {
    write_text(out, " from ");
    put_text(out, dates.from_date.view());
  }
  if (given(dates.to_date.view())) {
    write_text(out, " to ");
    put_text(out, dates.to_date.view());
  }
}

// The page's title and heading: "Callers per hour: BOARD from A to B".
void put_title(OutStream& out, const BulletinInputs& in) {
  write_text(out, "Callers per hour");
  if (given(in.board_name)) write_text(out, ": ");
  put_text(out, in.board_name);
  put_period(out, *in.dates);
}

// The chart's font fits its box: the widest line's characters at 0.61 em each (monospace fonts
// take 0.6 em) fill it at most, and the text is never bigger than the page's.
void write_head(OutStream& out, const BulletinInputs& in, std::size_t columns) {
  write_text(out,
             "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
             "style-src 'unsafe-inline'\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>");
  put_title(out, in);
  const auto width = static_cast<unsigned>(columns * 61);  // hundredths of an em
  write_text(out,
             "</title>\n<style>\n"
             ":root{color-scheme:light dark}\n"
             "body{margin:0;padding:.5rem;font-family:sans-serif;line-height:1.4;background:Canvas;"
             "color:CanvasText}\n"
             "h1{font-size:1.25rem;margin:0 0 .5rem}\n"
             "figure{margin:0;container-type:inline-size}\n");
  print(out,
        "pre{margin:0;width:fit-content;white-space:pre;"
        "font:min(1rem,calc(100cqi/%u.%02u))/1.1 \"DejaVu Sans Mono\",\"Liberation Mono\","
        "Consolas,\"Courier New\",monospace}\n",
        width / 100, width % 100);
  write_text(out,
             "figcaption{font-size:.875rem}\n"
             // A bar's box takes no room in its line and adds nothing to the text: it reaches up
             // from the bottom chart row over the rows of the chart, as wide as the bar.
             ".bar{display:inline-block;vertical-align:top;width:2ch;margin-right:-2ch;"
             "pointer-events:none}\n"
             // The table is a bar chart of its own at the page's text size: each hour's bar is
             // a border, which prints also without background graphics.
             "table{border-collapse:collapse;margin-top:1rem;width:100%;max-width:40rem}\n"
             "caption{text-align:left}\n"
             "th,td{border:1px solid;padding:0 .5em;text-align:right;white-space:nowrap}\n"
             ".b{text-align:left}td.b{width:100%}\n"
             ".b span{display:block;height:0;border-bottom:.7em solid}\n"
             // Printed: dark text on white, the bars in their colours with a dark edge.
             "@media print{:root{color-scheme:light}body{padding:0;color:#000;background:#fff}"
             "pre[class],pre span[class]{background:none}"
             "pre[class],pre span[class]:not(.c){color:#000}"
             ".c{-webkit-text-stroke:.4px #000}table{font-size:8pt}"
             ".b span{border-bottom-width:.3em}h1{font-size:12pt}}\n");
  print(out, "@media print{pre{font-size:min(9pt,calc(100cqi/%u.%02u))}}\n", width / 100,
        width % 100);
  html_details::write_style(out);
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
  write_text(out, "</style>\n</head>\n<body>\n<main>\n<h1>");
  put_title(out, in);
  write_text(out, "</h1>\n<figure>\n");
}

// "HH:00-HH:59: N callers", the accessible name of an hour's bar.
void put_bar_name(OutStream& out, int hour, std::uint32_t count) {
  print(out, "<span class=\"bar\" role=\"img\" aria-label=\"%02d:00-%02d:59: %u caller%s\">"
        "</span>", hour, hour, count, count == 1 ? "" : "s");
}

char cell(const BulletinInputs& in, int hour, int row) {
  return in.grid->columns[static_cast<std::size_t>(hour)][static_cast<std::size_t>(row)];
}

Pen hour_pen(const BulletinInputs& in, int hour) {
  return triple_pen(*in.colours, colour::hour_colour(*in.colours, static_cast<std::size_t>(hour)));
}

void write_chart_rows(OutStream& out, const BulletinInputs& in, const Pen& box,
                      const analysis::ChartScale& scale) {
  const int rows = scale.rows;
  std::array<Pen, kHours> hours{};
  for (int hour = 0; hour < kHours; ++hour) {
    hours[static_cast<std::size_t>(hour)] = hour_pen(in, hour);
  }
  for (int row = rows - 1; row >= 0; --row) {
    open_span(out, box, true);
    print(out, "%*s ", 4 + scale.margin, scale.labels[static_cast<std::size_t>(row)].c_str());
    put_text(out, "\xB4");
    close_span(out);
    for (int hour = 0; hour < kHours; ++hour) {
      if (row == 0) put_bar_name(out, hour, in.tally->counts[static_cast<std::size_t>(hour)]);
      const char c = cell(in, hour, row);
      const std::array<char, 3> pair = {c, c, ' '};
      put_run(out, hours[static_cast<std::size_t>(hour)],
              {pair.data(), hour < kHours - 1 ? 3u : 2u}, true);
    }
    put_run(out, box, "\xB3");
    write_text(out, "\n");
  }
}

// The text bulletin's lines, each run of them in its ANSI colours.
void write_chart(OutStream& out, const BulletinInputs& in, const analysis::ChartScale& scale) {
  const std::string_view margin = scale.margin > 0 ? " " : "";
  const Pen box = triple_pen(*in.colours, colour::box_colour(*in.colours));
  const Pen title = triple_pen(*in.colours, colour::title_colour(*in.colours));
  const std::string_view rule_text = box_rule();

  put_shown_text(out, in.texts->header);
  open_span(out, box, true);
  put_text(out, margin);
  put_text(out, "     \xDA");
  put_text(out, rule_text);
  put_text(out, "\xBF");
  close_span(out);
  write_text(out, "\n");

  put_run(out, box, scale.margin > 0 ? "      \xB3" : "     \xB3");
  open_span(out, title, false);
  put_text(out, in.padding->title_left.view());
  put_text(out, "Time Usage From ");
  put_date(out, in.dates->from_date.view());
  put_text(out, " to ");
  put_date(out, in.dates->to_date.view());
  put_text(out, in.padding->title_nodes.view());
  put_text(out, in.padding->title_right.view());
  close_span(out);
  put_run(out, box, "\xB3");
  write_text(out, "\n");

  put_run(out, box, scale.margin > 0 ? "      \xB3" : "     \xB3");
  open_span(out, title, false);
  put_text(out, in.padding->left_run.view());
  print(out, "%u Total Callers To ", in.tally->total);
  put_chart_text(out, in.board_name.substr(0, kBoardNameLimit));
  put_text(out, in.padding->right_run.view());
  close_span(out);
  put_run(out, box, "\xB3");
  write_text(out, "\n");

  open_span(out, box, true);
  put_text(out, margin);
  put_text(out, "     \xC3");
  put_text(out, rule_text);
  put_text(out, "\xB4");
  close_span(out);
  write_text(out, "\n");

  write_chart_rows(out, in, box, scale);

  open_span(out, box, true);
  put_text(out, margin);
  put_text(out, "  00 \xC1");
  put_text(out, box_axis());
  put_text(out, "\xD9");
  close_span(out);
  write_text(out, "\n");
  if (scale.margin > 0) put_run(out, box, " ");
  put_run(out, box,
          "     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
  write_text(out, "\n");
  put_shown_text(out, in.texts->footer);
}

// The table: each hour's count, and its bar as long as the count against the busiest hour's.
void write_table(OutStream& out, const BulletinInputs& in) {
  write_text(out, "<table>\n<caption>Callers per hour");
  put_period(out, *in.dates);
  write_text(out,
             "</caption>\n<thead><tr><th scope=\"col\">Hour</th><th scope=\"col\">Callers</th>"
             "<th scope=\"col\">Share (%)</th><th scope=\"col\" class=\"b\">Bar</th></tr>"
             "</thead>\n<tbody>\n");
  const std::array<std::uint16_t, kHours> shares = html_details::hour_shares(*in.tally);
  const std::uint32_t busiest = *std::max_element(in.tally->counts.begin(), in.tally->counts.end());
  for (int hour = 0; hour < kHours; ++hour) {
    const std::uint32_t count = in.tally->counts[static_cast<std::size_t>(hour)];
    const std::uint64_t tenths = busiest == 0 ? 0 : std::uint64_t{count} * 1000 / busiest;
    print(out,
          "<tr><th scope=\"row\">%02d:00-%02d:59</th><td>%u</td><td>%u.%u</td>"
          "<td class=\"b\"><span style=\"width:%u.%u%%\"></span></td></tr>\n",
          hour, hour, count, shares[static_cast<std::size_t>(hour)] / 10u,
          shares[static_cast<std::size_t>(hour)] % 10u, static_cast<unsigned>(tenths / 10),
          static_cast<unsigned>(tenths % 10));
  }
  print(out,
        "</tbody>\n<tfoot><tr><th scope=\"row\">Total</th><td>%u</td><td>%s</td><td></td></tr>"
        "</tfoot>\n</table>\n",
        in.tally->total, in.tally->total > 0 ? "100.0" : "0.0");
  html_details::write_hour_extremes(out, *in.tally);
}

}  // namespace

bool low_contrast(const colour::ColourTable& colours, const colour::BulletinTexts& texts) {
  const int background = chart_background(colours);
  bool low = !contrasts(triple_pen(colours, colour::box_colour(colours)), background,
                        kTextContrast) ||
             !contrasts(triple_pen(colours, colour::title_colour(colours)), background,
                        kTextContrast);
  for (std::size_t hour = 0; hour < kHours; ++hour) {
    const Pen pen = triple_pen(colours, colour::hour_colour(colours, hour));
    if (!contrasts(pen, background, kBarContrast)) low = true;
  }
  const auto text_shown = [&](const Pen& pen, unsigned char byte) {
    if (byte != ' ' && byte != '\n' && !contrasts(pen, background, kTextContrast)) low = true;
  };
  walk_shown_text(texts.header, text_shown);
  walk_shown_text(texts.footer, text_shown);
  return low;
}

void write_html_bulletin(OutStream& out, const BulletinInputs& in) {
  const int background = chart_background(*in.colours);
  // The boxed bulletins' rows and scale.
  const analysis::ChartScale scale = chart_scale_of(in);
  const int rows = scale.rows;
  const std::size_t columns = std::max({std::size_t{78} + static_cast<std::size_t>(scale.margin), widest_line(in.texts->header),
                                        widest_line(in.texts->footer)});
  write_head(out, in, columns);
  // The line end right after <pre> is dropped by every HTML parser, so a header that begins
  // with an empty line keeps it.
  print(out, "<pre class=\"f7 g%d r%d\">\n", background, rows);
  write_chart(out, in, scale);
  write_text(out,
             "</pre>\n<figcaption>The chart as the bulletin shows it; the table below gives "
             "every hour's count.</figcaption>\n</figure>\n");
  write_table(out, in);
  html_details::write_details(out, in);
  write_text(out, "</main>\n</body>\n</html>\n");
}

}  // namespace korven::bulletin
