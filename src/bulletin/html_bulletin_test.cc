#include "bulletin/html_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bulletin/boxed_bulletin.h"
#include "tests/support/bulletin_fixture.h"
#include "platform/bulletin_file.h"
#include "platform/code_page_437.h"

namespace korven::bulletin {
namespace {

using test_inputs::Fixture;
using test_inputs::load_fixture;
using test_inputs::widest_page_fixture;
using test_inputs::render;

std::string page_of(const Fixture& fixture) { return render(write_html_bulletin, fixture); }

// Empty when from is missing; when to is missing, end is npos and substr returns all the rest.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

// The text a browser shows of an element's content: tags dropped, the page's entities decoded,
// UTF-8 turned back into code page 437 bytes (control bytes from their glyphs), CR LF read as
// LF.
std::string shown_cp437(const std::string& html) {
  std::string text;
  for (std::size_t at = 0; at < html.size();) {
    if (html[at] == '<') {
      at = html.find('>', at) + 1;
      continue;
    }
    bool entity = false;
    for (const auto& [name, byte] : std::vector<std::pair<std::string, char>>{
             {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}}) {
      if (html.compare(at, name.size(), name) == 0) {
        text.push_back(byte);
        at += name.size();
        entity = true;
      }
    }
    if (entity) continue;
    if (html.compare(at, 2, "\r\n") == 0) {
      text.push_back('\n');
      at += 2;
      continue;
    }
    bool high = false;
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
      if (byte >= 0x20 && byte < 0x7F) continue;
      const platform::Utf8Bytes utf8 =
          platform::utf8_of(platform::glyph_of(static_cast<unsigned char>(byte)));
      if (html.compare(at, utf8.size, utf8.bytes.data(), utf8.size) == 0) {
        text.push_back(static_cast<char>(byte));
        at += utf8.size;
        high = true;
        break;
      }
    }
    if (!high) text.push_back(html[at++]);
  }
  return text;
}

std::string chart_of(const std::string& page) {
  // The parser drops the line end right after <pre ...>.
  const std::string content = between(page, "<pre class=", "</pre>");
  // The content starts inside the opening tag, at the class value, so the rest of that tag is
  // skipped as well.
  return shown_cp437(content.substr(content.find(">\r\n") + 3));
}

std::string lf_lines(const std::string& dos_text) {
  std::string text;
  for (const std::string& line : test_inputs::dos_lines(dos_text)) text += line + "\n";
  // The loop ends every line with LF; the last is taken off again when the input had no final CR
  // LF.
  return dos_text.ends_with("\r\n") ? text : text.substr(0, text.size() - 1);
}

TEST(HtmlBulletin, ChartIsTheTextBulletinsText) {
  for (const char* name : {"default", "custom", "empty", "overflow", "scale57", "short_dates"}) {
    const Fixture fixture = load_fixture(name);
    EXPECT_EQ(chart_of(page_of(fixture)), lf_lines(render(write_text_bulletin, fixture)))
        << name;
  }
  // A name's and a date's control bytes are characters of their line, each in its column.
  Fixture fixture = load_fixture("default");
  fixture.board = "A\x01\tB\x1B[31m\x7F";
  fixture.set_counts(fixture.tally.counts);
  fixture.dates.from_date.assign("\x07\x1B]0;x");
  const std::string page = page_of(fixture);
  EXPECT_EQ(chart_of(page), lf_lines(render(write_text_bulletin, fixture)));
  EXPECT_NE(page.find("Total Callers To A\xE2\x98\xBA\xE2\x97\x8B" "B\xE2\x86\x90[31m\xE2\x8C\x82"),
            std::string::npos);
}

TEST(HtmlBulletin, ChartShowsTheScaleOfTheBoxedBulletins) {
  // Half cells, and five-digit labels that move the box a column right (79 columns).
  for (const char* name : {"scale_auto", "scale_wide"}) {
    Fixture fixture = load_fixture(name);
    ASSERT_EQ(fixture.scale, "auto");
    const std::uint32_t busiest =
        *std::max_element(fixture.tally.counts.begin(), fixture.tally.counts.end());
    const std::uint32_t step = analysis::fitted_step(busiest);
    analysis::build_chart_grid(fixture.tally, fixture.grid, step, true);
    const analysis::ChartScale scale = analysis::make_chart_scale(step, busiest);
    fixture.chart_scale = &scale;
    const std::string text = render(write_text_bulletin, fixture);
    EXPECT_EQ(text, korven::testing::read_file(test_inputs::data_path(std::string(name) + ".txt")));
    const std::string page = page_of(fixture);
    EXPECT_EQ(chart_of(page), lf_lines(text)) << name;
    EXPECT_NE(page.find("\xE2\x96\x84"), std::string::npos) << name;  // U+2584, the half cell
  }
}

// The chart's font fits the widest line of the chart: 78 columns, or a longer header's or
// footer's shown characters (escape sequences take none), at 0.61 em each.
TEST(HtmlBulletin, ChartFontFitsItsWidestLine) {
  const struct {
    std::string header, footer;
    const char* width;
  } cases[] = {
      {"", "", "47.58"},
      {std::string(78, 'x') + "\n", "", "47.58"},
      {std::string(79, 'x') + "\n", "", "48.19"},
      {"ab\n" + std::string(100, 'x'), "", "61.00"},
      {"", "\x1B[1;31m" + std::string(80, 'x') + "\x1B]0;" + std::string(60, 'y') + "\x07",
       "48.80"},
      {std::string(90, 'x'), "NONE", "54.90"},
  };
  for (const auto& c : cases) {
    Fixture fixture = load_fixture("default");
    fixture.texts.header.assign(c.header);
    fixture.texts.footer.assign(c.footer);
    const std::string page = page_of(fixture);
    EXPECT_NE(page.find(std::string("font:min(1rem,calc(100cqi/") + c.width + "))"),
              std::string::npos)
        << c.header << c.footer;
    EXPECT_NE(page.find(std::string("font-size:min(9pt,calc(100cqi/") + c.width + "))"),
              std::string::npos);
    EXPECT_EQ(page.find("vw"), std::string::npos);
  }
}

TEST(HtmlBulletin, ColoursAreTheAnsiTriples) {
  Fixture fixture = load_fixture("custom");  // background 44, box 0;36, title 1;37
  const std::string page = page_of(fixture);
  // The board's colours are the chart's; the page around it keeps the browser's scheme.
  EXPECT_NE(page.find("<body>\r\n<main>\r\n<h1>"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"f7 g4 r12\">"), std::string::npos);  // 123 callers at most
  EXPECT_NE(page.find("<span class=\"f6 g4\" aria-hidden=\"true\">     \xE2\x94\x8C"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"f15 g4\">                 Time Usage From 11/02/95"),
            std::string::npos);
  // Hour 0 is 0;30 (black), hour 1 is 1;35 (bright magenta).
  EXPECT_NE(page.find("<span class=\"c f0 g4\" aria-hidden=\"true\">   </span>"
                      "<span class=\"c f13 g4\""),
            std::string::npos);

  // The three numbers are taken in order as a terminal takes them: what it ignores leaves the
  // default light grey, a background among them is overridden by the background entry.
  const struct {
    std::int16_t intensity, foreground, background;
    const char* span;
  } cases[] = {
      {1, 33, 40, "f11 g0"}, {0, 33, 40, "f3 g0"},   {5, 99, 47, "f7 g7"},
      {0, 0, 0, "f7"},       {1, 0, -3, "f7"},       {45, 32, 41, "f2 g1"},
      {1, 22, 44, "f7 g4"},  {37, 1, 49, "f15"},
  };
  for (const auto& c : cases) {
    colour::set_background(fixture.colours, c.background);
    colour::set_colour(fixture.colours, colour::kTitleSlot, {c.intensity, c.foreground});
    EXPECT_NE(page_of(fixture).find(std::string("<span class=\"") + c.span +
                                    "\">                 Time Usage"),
              std::string::npos)
        << c.intensity << ";" << c.foreground << ";" << c.background;
  }
}

TEST(HtmlBulletin, BarsAndTableTellTheExactCounts) {
  Fixture fixture = load_fixture("default");
  std::array<std::uint32_t, 24> counts{};
  for (std::size_t hour = 0; hour < counts.size(); ++hour) counts[hour] = static_cast<std::uint32_t>(hour * 7 + hour % 2);
  counts[3] = 1;
  counts[22] = 4294967295U / 3;
  counts[23] = 4294967295U;
  fixture.set_counts(counts);
  const std::string page = page_of(fixture);
  std::size_t at = 0;
  for (std::size_t hour = 0; hour < 24; ++hour) {
    char hh[3];
    std::snprintf(hh, sizeof hh, "%02zu", hour);
    const std::string n = std::to_string(counts[hour]);
    const std::string name = std::string(hh) + ":00-" + hh + ":59: " + n +
                             (counts[hour] == 1 ? " caller" : " callers");
    at = page.find("role=\"img\" aria-label=\"" + name + "\"", at);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_NE(page.find(std::string("<tr><th scope=\"row\">") + hh + ":00-" + hh + ":59</th><td>" +
                        n + "</td><td>"),
              std::string::npos)
        << hh;
  }
  // Each row's share of the total, and its bar, its count against the busiest hour's, to a
  // tenth of a percent: 249.99993 and 749.99979 tenths take the two spare tenths.
  EXPECT_NE(page.find(">0</td><td>0.0</td><td class=\"b\"><span style=\"width:0.0%\">"),
            std::string::npos);
  EXPECT_NE(page.find(">1</td><td>0.0</td><td class=\"b\"><span style=\"width:0.0%\">"),
            std::string::npos);
  EXPECT_NE(page.find(">1431655765</td><td>25.0</td><td class=\"b\"><span style=\"width:33.3%\">"),
            std::string::npos);
  EXPECT_NE(page.find(">4294967295</td><td>75.0</td><td class=\"b\"><span style=\"width:100.0%\">"),
            std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">Total</th><td>" + std::to_string(fixture.tally.total) +
                      "</td>"),
            std::string::npos);
  fixture.set_counts({});
  EXPECT_NE(page_of(fixture).find("<th scope=\"row\">23:00-23:59</th><td>0</td><td>0.0</td>"
                                  "<td class=\"b\">"
                                  "<span style=\"width:0.0%\">"),
            std::string::npos);
}

TEST(HtmlBulletin, BoardTextsAreEscapedAndTheirEscapesBecomeColours) {
  const struct {
    const char* header;
    const char* shown;  // the page's markup for it
  } cases[] = {
      {"<script>&amp;\"'\n", "<span class=\"f7\">&lt;script&gt;&amp;amp;&quot;'\r\n</span>"},
      {"\x1B[1;31mA\x1B[44mB\x1B[0mC\x1B[mD\n",
       "<span class=\"f9\">A</span><span class=\"f9 g4\">B</span><span class=\"f7\">CD\r\n</span>"},
      {"\x1B[2J\x1B]0;x\x07\x1B(BE\x1B[?25l\x01\x7F\tF\x1B[31", "<span class=\"f7\">EF</span>"},
      // A string sequence's payload shows as nothing, up to BEL, ESC \, another ESC or the
      // line's end.
      {"\x1B]0;t\x1B\\X\x1BPq#0\x1B\\Y\x1B_z\x1B[1mZ\x1BXs\nW\x1B^p",
       "<span class=\"f7\">XY</span><span class=\"f15\">Z\r\nW</span>"},
      // A private-mode sequence is not SGR: it leaves the colours as they are.
      {"\x1B[?1mA\x1B[1;?31mB\x1B[1mC", "<span class=\"f7\">AB</span><span class=\"f15\">C</span>"},
      {"\x1B[1;;32mG\x1B[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;34mH",
       "<span class=\"f2\">G</span><span class=\"f10\">H</span>"},
      {"\x80\xB3\xDB\xFF", "<span class=\"f7\">\xC3\x87\xE2\x94\x82\xE2\x96\x88\xC2\xA0</span>"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Fixture fixture = load_fixture("default");
    fixture.texts.header.assign(c.header);
    const std::string page = page_of(fixture);
    const std::size_t start = page.find(">\r\n", page.find("<pre class=")) + 3;
    const std::size_t end = page.rfind("<span", page.find("     \xE2\x94\x8C"));
    EXPECT_EQ(page.substr(start, end - start), c.shown) << c.header;
  }

  Fixture fixture = load_fixture("default");
  constexpr char kBoard[] = "<i>&\"x\"\x1B[31m\0z";  // the name ends at its NUL, as printed
  fixture.board = std::string(kBoard, sizeof kBoard - 1);
  fixture.set_counts(fixture.tally.counts);
  fixture.dates.from_date.assign("<b>\x07");
  fixture.texts.footer.assign("</pre><img src=x>\n");
  const std::string page = page_of(fixture);
  // In the title and heading, the name's control bytes show as nothing.
  const std::string title =
      "Callers per hour: &lt;i&gt;&amp;&quot;x&quot;[31m from &lt;b&gt; to 03/31/94";
  EXPECT_NE(page.find("<title>" + title + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos);
  EXPECT_NE(page.find("From &lt;b&gt;\xE2\x80\xA2     to"), std::string::npos);
  EXPECT_NE(page.find("Total Callers To &lt;i&gt;&amp;&quot;x&quot;\xE2\x86\x90[31m "),
            std::string::npos);
  EXPECT_NE(page.find("&lt;/pre&gt;&lt;img src=x&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

// The title, the heading and the table's caption name the board and as much of the period as
// the log tells.
TEST(HtmlBulletin, TitleTellsTheBoardAndThePeriod) {
  const struct {
    const char* board;
    const char* from;
    const char* to;
    const char* title;
    const char* caption;
  } cases[] = {
      {"Ace BBS", "07/04/96", "07/05/96", "Callers per hour: Ace BBS from 07/04/96 to 07/05/96",
       "Callers per hour from 07/04/96 to 07/05/96"},
      {"", "07/04/96", "07/05/96", "Callers per hour from 07/04/96 to 07/05/96",
       "Callers per hour from 07/04/96 to 07/05/96"},
      {"Ace BBS", "07/04/96", "", "Callers per hour: Ace BBS from 07/04/96",
       "Callers per hour from 07/04/96"},
      {"Ace BBS", "", "07/05/96", "Callers per hour: Ace BBS to 07/05/96",
       "Callers per hour to 07/05/96"},
      {"", "", "", "Callers per hour", "Callers per hour"},
      {"\x01\x1B", "", "", "Callers per hour: ", "Callers per hour"},
  };
  for (const auto& c : cases) {
    Fixture fixture = load_fixture("default");
    fixture.board = c.board;
    fixture.set_counts(fixture.tally.counts);
    fixture.dates.from_date.assign(c.from);
    fixture.dates.to_date.assign(c.to);
    const std::string page = page_of(fixture);
    EXPECT_EQ(between(page, "<title>", "</title>"), c.title) << c.board << c.from << c.to;
    EXPECT_EQ(between(page, "<h1>", "</h1>"), c.title) << c.board << c.from << c.to;
    EXPECT_EQ(between(page, "<caption>", "</caption>"), c.caption) << c.board << c.from << c.to;
  }
}

// Colours under 4.5:1 for text and scale labels, or under 3:1 for bars, against what is
// behind them are told; the default colours are not.
TEST(HtmlBulletin, LowContrastIsTold) {
  constexpr colour::ColourSlot kNone = {0, 0};
  const struct {
    std::int16_t background;
    colour::ColourSlot slot;
    colour::Colour colour;
    const char* header;
    bool low;
  } cases[] = {
      {40, kNone, {}, "", false},                          // the default colours
      {40, colour::kBoxSlot, {0, 30}, "", true},           // black on black, 1:1
      {40, colour::kTitleSlot, {0, 34}, "", true},         // blue on black, 1.58:1
      {40, colour::kTitleSlot, {0, 31}, "", true},         // red on black, 2.7:1
      {40, colour::kTitleSlot, {0, 32}, "", false},        // green on black, 6.7:1
      {47, colour::kTitleSlot, {1, 37}, "", true},         // white on light grey, 2.2:1
      {40, colour::hour_slot(5), {0, 34}, "", true},       // a blue bar on black, 1.58:1
      {40, colour::hour_slot(23), {1, 34}, "", false},     // a bright blue bar, 4.1:1
      {40, colour::hour_slot(23), {0, 31}, "", true},      // a red bar, 2.7:1
      {40, kNone, {}, "\x1B[34mlow", true},                // a header's text
      {40, kNone, {}, "\x1B[34m \n\x1B[37;44mok", false},  // spaces, and grey on blue
      {40, kNone, {}, "\x1B[?34mok", false},               // not SGR
  };
  for (const auto& c : cases) {
    Fixture fixture = load_fixture("default");
    colour::set_background(fixture.colours, c.background);
    if (c.slot.foreground != 0) colour::set_colour(fixture.colours, c.slot, c.colour);
    fixture.texts.header.assign(c.header);
    EXPECT_EQ(low_contrast(fixture.colours, fixture.texts), c.low)
        << c.background << " " << c.slot.foreground << " " << c.header;
  }
}

// An in-place bulletin holds at most kBulletinRoom bytes: the largest page must fit.
TEST(HtmlBulletin, LargestPageFitsABulletin) {
  Fixture fixture = widest_page_fixture();
  const std::string page = page_of(fixture);
  EXPECT_LT(page.size(), platform::kBulletinRoom);
  EXPECT_NE(page.find("r15"), std::string::npos);
}

}  // namespace
}  // namespace korven::bulletin
