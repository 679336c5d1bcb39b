// The web page on any chart. Input: 106 bytes of colour numbers (53 signed 16-bit, little end
// first), 24 bytes of counts (each times 7), then the board name, the two dates, the header
// and the footer, separated by \x1E bytes; what is missing is 0 or empty. A sixth field, when
// there is one, gives the details: each byte a count (0 to 255 times 16843009, 255 the largest
// count) of the week's 168 cells, the 31 days, the 256 nodes, the higher nodes, no node, the
// records in no weekday and the dated ones, then two bytes each (little end first, modulo the
// dates' 36525 days) for the oldest and the newest day, an odd one first meaning no day at
// all. The page must be
// HTML made only of the page's own elements and attributes, with nothing that runs or fetches:
// every "<" opens one of them, every "&" is one of the page's entities, a style attribute only
// a table bar's width, no control byte but the line ends, UTF-8 throughout, and small enough
// for any bulletin. The contrast check takes any colours.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "analysis/chart.h"
#include "bulletin/html_bulletin.h"
#include "fuzz/fuzz_checks.h"
#include "platform/bulletin_file.h"
#include "platform/out_stream.h"

namespace {

using namespace korven;

constexpr std::array<std::string_view, 23> kElements = {
    "!DOCTYPE", "html",  "head",  "meta",    "title", "style", "body",   "main",
    "h1",       "figure", "figcaption", "pre", "span", "table", "caption", "thead",
    "tbody",    "tfoot", "tr",    "th",      "td",    "p",     "div"};
constexpr std::array<std::string_view, 14> kAttributes = {
    "lang",       "charset", "http-equiv", "content", "name",     "class",          "aria-hidden",
    "role",       "aria-label", "scope",   "style",   "id",       "aria-labelledby", "tabindex"};

// A table bar's style: "width:N.N%", and nothing else.
bool is_bar_width(std::string_view value) {
  if (!value.starts_with("width:") || !value.ends_with("%")) return false;
  value = value.substr(6, value.size() - 7);
  const std::size_t point = value.find('.');
  return point != 0 && point + 2 == value.size() &&
         std::all_of(value.begin(), value.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
         value.find('.', point + 1) == std::string_view::npos;
}
constexpr std::array<std::string_view, 4> kEntities = {"&lt;", "&gt;", "&amp;", "&quot;"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '!';
}

// Checks the tag that starts at page[at] ("<") and returns where it ends.
std::size_t check_tag(std::string_view page, std::size_t at) {
  ++at;
  if (at < page.size() && page[at] == '/') ++at;
  const std::size_t name_start = at;
  while (at < page.size() && is_name_char(page[at])) ++at;
  fuzz::check(is_one_of(page.substr(name_start, at - name_start), kElements),
              "a tag that is none of the page's elements");
  while (at < page.size() && page[at] != '>') {
    if (page[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t attribute_start = at;
    while (at < page.size() && is_name_char(page[at])) ++at;
    const std::string_view attribute = page.substr(attribute_start, at - attribute_start);
    if (attribute == "html" && page.substr(name_start, 8) == "!DOCTYPE") continue;
    fuzz::check(is_one_of(attribute, kAttributes), "an attribute that is not the page's");
    fuzz::check(at + 1 < page.size() && page[at] == '=' && page[at + 1] == '"',
                "an attribute without a quoted value");
    const std::size_t value_end = page.find('"', at + 2);
    fuzz::check(value_end != std::string_view::npos, "an attribute value without its end");
    const std::string_view value = page.substr(at + 2, value_end - at - 2);
    fuzz::check(value.find('<') == std::string_view::npos &&
                    value.find('&') == std::string_view::npos,
                "markup in an attribute value");
    fuzz::check(attribute != "style" || is_bar_width(value), "a style that is not a bar's");
    at = value_end + 1;
  }
  fuzz::check(at < page.size(), "a tag without its end");
  return at + 1;
}

// Well-formed UTF-8 of one to four bytes, none a control byte but CR and LF.
void check_characters(std::string_view page) {
  for (std::size_t at = 0; at < page.size();) {
    const auto lead = static_cast<unsigned char>(page[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    fuzz::check(lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4), "a bad UTF-8 lead byte");
    fuzz::check(at + length <= page.size(), "a cut UTF-8 character");
    for (std::size_t i = 1; i < length; ++i) {
      fuzz::check((static_cast<unsigned char>(page[at + i]) & 0xC0) == 0x80,
                  "a bad UTF-8 continuation byte");
    }
    fuzz::check(!fuzz::is_control(page[at]) || page[at] == '\r' || page[at] == '\n',
                "a control byte in the page");
    at += length;
  }
}

void check_page(std::string_view page) {
  fuzz::check(page.size() < platform::kBulletinRoom, "a page larger than a bulletin");
  check_characters(page);
  const std::size_t style = page.find("<style>");
  fuzz::check(style != std::string_view::npos && page.find("<style", style + 1) == page.npos,
              "not one style element");
  const std::string_view css = page.substr(style, page.find("</style>") - style);
  fuzz::check(css.find("url(") == std::string_view::npos &&
                  css.find("@import") == std::string_view::npos,
              "a style that fetches");
  for (std::size_t at = 0; at < page.size();) {
    if (page[at] == '<') {
      at = check_tag(page, at);
    } else if (page[at] == '&') {
      const std::string_view rest = page.substr(at);
      const auto entity = std::find_if(kEntities.begin(), kEntities.end(),
                                       [&](std::string_view e) { return rest.starts_with(e); });
      fuzz::check(entity != kEntities.end(), "an \"&\" that is none of the page's entities");
      at += entity->size();
    } else {
      ++at;
    }
  }
}

struct Chart {
  analysis::DetailTally details;
  colour::ColourTable colours;
  colour::BulletinTexts texts;
  analysis::DateRange dates;
  analysis::HourTally tally;
  analysis::TotalLinePadding padding;
  analysis::ChartGrid grid;
  platform::OutStream out;
};

std::unique_ptr<Chart> chart = std::make_unique<Chart>();
// Twice what any page may take, so that a page too large shows as one, not as a full memory.
std::array<char, 2 * platform::kBulletinRoom> memory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Chart& c = *chart;
  c = Chart{};
  for (std::size_t i = 0; i < c.colours.entries.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(2 * i < size ? data[2 * i] : 0);
    const auto high = static_cast<std::uint8_t>(2 * i + 1 < size ? data[2 * i + 1] : 0);
    c.colours.entries[i] = static_cast<std::int16_t>(low | (high << 8));
  }
  input.remove_prefix(std::min<std::size_t>(input.size(), 2 * colour::kColourCount));
  for (std::uint32_t& count : c.tally.counts) {
    count = input.empty() ? 0 : 7u * static_cast<unsigned char>(input[0]);
    if (!input.empty()) input.remove_prefix(1);
    c.tally.total += count;
  }
  const bool has_details = std::count(input.begin(), input.end(), '\x1E') >= 5;
  std::array<std::string_view, 6> fields{};
  for (std::string_view& field : fields) {
    const std::size_t end = input.find('\x1E');
    field = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  const std::string_view board = fields[0].substr(0, bulletin::kBoardNameLimit);
  c.dates.from_date.assign(fields[1]);
  c.dates.to_date.assign(fields[2]);
  c.texts.header.assign(fields[3]);
  c.texts.footer.assign(fields[4]);
  const std::uint32_t largest = analysis::build_chart_grid(c.tally, c.grid);
  analysis::centre_total_line(c.tally.total, board, c.padding);
  analysis::centre_title_line({}, false, c.padding);

  std::string_view detail_bytes = fields[5];
  const auto next_count = [&] {
    const std::uint32_t count =
        detail_bytes.empty() ? 0 : 16843009u * static_cast<unsigned char>(detail_bytes[0]);
    if (!detail_bytes.empty()) detail_bytes.remove_prefix(1);
    return count;
  };
  analysis::DetailTally& d = c.details;
  for (auto& day : d.week) {
    for (std::uint32_t& count : day) count = next_count();
  }
  for (std::uint32_t& count : d.recent) count = next_count();
  for (std::uint32_t& count : d.node_callers) count = next_count();
  d.higher_node_callers = next_count();
  d.no_node_callers = next_count();
  d.left_out_of_week = next_count();
  d.dated_callers = next_count();
  const auto next_day = [&] {
    const std::uint32_t low = next_count() / 16843009u;
    const std::uint32_t high = next_count() / 16843009u;
    return low | (high << 8);
  };
  const std::uint32_t oldest = next_day();
  const std::uint32_t newest = next_day();
  d.any_day = oldest % 2 == 0;
  d.oldest_day = static_cast<analysis::DayNumber>(std::min(oldest, newest) % 36525);
  d.newest_day = static_cast<analysis::DayNumber>(std::max(oldest, newest) % 36525);
  d.newest_day = std::max(d.oldest_day, d.newest_day);

  bulletin::BulletinInputs inputs;
  inputs.details = has_details ? &c.details : nullptr;
  inputs.colours = &c.colours;
  inputs.texts = &c.texts;
  inputs.dates = &c.dates;
  inputs.tally = &c.tally;
  inputs.board_name = board;
  inputs.padding = &c.padding;
  inputs.scale_top = analysis::fix_scale_top(largest);
  inputs.grid = &c.grid;
  platform::attach_memory_out_stream(c.out, memory);
  bulletin::write_html_bulletin(c.out, inputs);
  fuzz::check(platform::flush_out_stream(c.out), "the page did not fit its memory");
  check_page(platform::memory_contents(c.out));
  static_cast<void>(bulletin::low_contrast(c.colours, c.texts));
  return 0;
}
