#include "bulletin/html_details.h"

#include <algorithm>

#include "analysis/day_window.h"
#include "bulletin/html_colours.h"

namespace korven::bulletin::html_details {

namespace {

using analysis::DetailTally;
using platform::OutStream;
using platform::print;
using platform::write_text;

inline constexpr std::size_t kHours = 24;
// The most nodes the page lists one by one: with the week and the days at their widest, the
// page still fits a bulletin's room.
inline constexpr std::size_t kListedNodes = 40;
inline constexpr std::array<const char*, analysis::kWeekdays> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

const char* plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

// A count in decimal: a row of other nodes may hold more than 32 bits of callers, and not
// every C runtime's printf takes 64-bit numbers.
void put_decimal(OutStream& out, std::uint64_t value) {
  std::array<char, 20> digits{};
  std::size_t first = digits.size();
  do {
    digits[--first] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  write_text(out, {digits.data() + first, digits.size() - first});
}

void put_callers(OutStream& out, std::uint64_t count) {
  put_decimal(out, count);
  print(out, " caller%s", plural(count));
}

// "A", "A and B", "A, B and C": the hours with that count, earliest first.
void put_hours_with(OutStream& out, const analysis::HourTally& tally, std::uint32_t count) {
  const auto n =
      static_cast<std::size_t>(std::count(tally.counts.begin(), tally.counts.end(), count));
  std::size_t named = 0;
  for (std::size_t hour = 0; hour < kHours; ++hour) {
    if (tally.counts[hour] != count) continue;
    if (named > 0) write_text(out, named + 1 == n ? " and " : ", ");
    print(out, "%02u:00-%02u:59", static_cast<unsigned>(hour), static_cast<unsigned>(hour));
    ++named;
  }
}

void put_extreme(OutStream& out, const char* what, const analysis::HourTally& tally,
                 std::uint32_t count) {
  const auto n = std::count(tally.counts.begin(), tally.counts.end(), count);
  print(out, "%s hour%s: ", what, n == 1 ? "" : "s");
  put_hours_with(out, tally, count);
  write_text(out, ", ");
  put_callers(out, count);
  if (n > 1) write_text(out, " each");
  write_text(out, ".");
}

// A bar as long as count against the busiest, to a tenth of a percent.
void put_bar(OutStream& out, std::uint64_t count, std::uint64_t busiest) {
  const std::uint64_t tenths = busiest == 0 ? 0 : count * 1000 / busiest;
  print(out, "<td class=\"b\"><span style=\"width:%u.%u%%\"></span></td>",
        static_cast<unsigned>(tenths / 10), static_cast<unsigned>(tenths % 10));
}

// A row of a bar table: its label as the row's header, the count named "LABEL: N callers".
template <typename Label>
void put_bar_row(OutStream& out, Label&& label, std::uint64_t count, std::uint64_t busiest) {
  write_text(out, "<tr><th scope=\"row\">");
  label();
  write_text(out, "</th><td aria-label=\"");
  label();
  write_text(out, ": ");
  put_callers(out, count);
  write_text(out, "\">");
  put_decimal(out, count);
  write_text(out, "</td>");
  put_bar(out, count, busiest);
  write_text(out, "</tr>\n");
}

void open_bar_table(OutStream& out, const char* first_column) {
  print(out,
        "</caption>\n<thead><tr><th scope=\"col\">%s</th><th scope=\"col\">Callers</th>"
        "<th scope=\"col\" class=\"b\">Bar</th></tr></thead>\n<tbody>\n",
        first_column);
}

void write_average(OutStream& out, const DetailTally& d) {
  if (!d.any_day) {
    write_text(out, "<p>No caller has a calendar date: there is no average per day.</p>\n");
    return;
  }
  const auto days = static_cast<std::uint64_t>(d.newest_day - d.oldest_day) + 1;
  const std::uint64_t tenths = (std::uint64_t{d.dated_callers} * 20 + days) / (2 * days);
  // Never more than the dated callers a day, so within 32 bits.
  print(out, "<p>Average: %u.%u callers a day, the %u caller%s with a calendar date over ",
        static_cast<unsigned>(tenths / 10), static_cast<unsigned>(tenths % 10), d.dated_callers,
        plural(d.dated_callers));
  if (days == 1) {
    print(out, "the one day %s", analysis::write_calendar_date(d.oldest_day).c_str());
  } else {
    print(out, "the %u days from %s", static_cast<unsigned>(days),
          analysis::write_calendar_date(d.oldest_day).c_str());
    print(out, " to %s", analysis::write_calendar_date(d.newest_day).c_str());
  }
  write_text(out, " (every date from the oldest caller's to the newest's, days without callers "
                  "included).</p>\n");
}

// The counts of each shade, 1 to 4, in the legend: the first and last count it takes.
void write_legend(OutStream& out, std::uint32_t busiest) {
  if (busiest == 0) {
    write_text(out, "<p>No caller is in any cell of the week.</p>\n");
    return;
  }
  print(out, "<p class=\"lg\">Shades, in quarters of the busiest cell's %u: <span>0</span>",
        busiest);
  for (unsigned shade = 1; shade <= 4; ++shade) {
    const auto first = static_cast<unsigned>(std::uint64_t{busiest} * (shade - 1) / 4 + 1);
    const auto last = static_cast<unsigned>(std::uint64_t{busiest} * shade / 4);
    if (first > last) continue;
    print(out, ", <span class=\"s%u\">%u", shade, first);
    if (last > first) print(out, "-%u", last);
    write_text(out, "</span>");
  }
  write_text(out, " callers.</p>\n");
}

void write_week(OutStream& out, const DetailTally& d) {
  std::uint32_t busiest = 0;
  for (const auto& day : d.week) {
    busiest = std::max(busiest, *std::max_element(day.begin(), day.end()));
  }
  // Wider than a phone: the table scrolls in its own region, the page does not.
  write_text(out,
             "<div class=\"wk\" role=\"region\" aria-labelledby=\"wk\" tabindex=\"0\">\n<table>\n"
             "<caption id=\"wk\">Callers by weekday and hour</caption>\n"
             "<thead><tr><th scope=\"col\">Day</th>");
  for (std::size_t hour = 0; hour < kHours; ++hour) {
    print(out, "<th scope=\"col\">%02u</th>", static_cast<unsigned>(hour));
  }
  write_text(out, "</tr></thead>\n<tbody>\n");
  for (std::size_t weekday = 0; weekday < analysis::kWeekdays; ++weekday) {
    print(out, "<tr><th scope=\"row\">%s</th>", kWeekdayNames[weekday]);
    for (std::size_t hour = 0; hour < kHours; ++hour) {
      const std::uint32_t count = d.week[weekday][hour];
      const int shade = shade_of(count, busiest);
      write_text(out, "<td");
      if (shade > 0) print(out, " class=\"s%d\"", shade);
      print(out, " aria-label=\"%s %02u:00-%02u:59: ", kWeekdayNames[weekday],
            static_cast<unsigned>(hour), static_cast<unsigned>(hour));
      put_callers(out, count);
      print(out, "\">%u</td>", count);
    }
    write_text(out, "</tr>\n");
  }
  write_text(out, "</tbody>\n</table>\n</div>\n");
  write_legend(out, busiest);
  if (d.left_out_of_week > 0) {
    write_text(out, "<p>");
    put_callers(out, d.left_out_of_week);
    write_text(out, d.left_out_of_week == 1 ? " is" : " are");
    write_text(out, " in no weekday: a record with no calendar date, or no hour from 00 to "
                    "23.</p>\n");
  }
}

// The period's last days, at most kRecentDays, oldest first.
void write_days(OutStream& out, const DetailTally& d) {
  if (!d.any_day) return;
  const auto span = static_cast<std::size_t>(d.newest_day - d.oldest_day) + 1;
  const std::size_t shown = std::min(span, analysis::kRecentDays);
  const std::size_t first = analysis::kRecentDays - shown;
  const std::uint32_t busiest =
      *std::max_element(d.recent.begin() + static_cast<std::ptrdiff_t>(first), d.recent.end());
  print(out, "<table>\n<caption>Callers per day, the last %u day%s of the period",
        static_cast<unsigned>(shown), plural(shown));
  open_bar_table(out, "Date");
  for (std::size_t i = first; i < analysis::kRecentDays; ++i) {
    const analysis::DayNumber day =
        d.newest_day - static_cast<analysis::DayNumber>(analysis::kRecentDays - 1 - i);
    const FixedText<8> date = analysis::write_calendar_date(day);
    put_bar_row(out, [&] { write_text(out, date.view()); }, d.recent[i], busiest);
  }
  write_text(out, "</tbody>\n</table>\n");
}

// The nodes listed one by one: the kListedNodes busiest with callers, the lower node first where
// counts are equal; the rest with callers are one row.
std::array<bool, analysis::kCountedNodes> listed_nodes(const DetailTally& d) {
  std::array<bool, analysis::kCountedNodes> listed{};
  for (std::size_t pick = 0; pick < kListedNodes; ++pick) {
    std::size_t best = listed.size();
    for (std::size_t node = 0; node < listed.size(); ++node) {
      if (listed[node] || d.node_callers[node] == 0) continue;
      if (best == listed.size() || d.node_callers[node] > d.node_callers[best]) best = node;
    }
    if (best == listed.size()) break;
    listed[best] = true;
  }
  return listed;
}

void write_nodes(OutStream& out, const DetailTally& d) {
  const std::array<bool, analysis::kCountedNodes> listed = listed_nodes(d);
  std::uint64_t busiest = std::max(d.higher_node_callers, d.no_node_callers);
  std::size_t others = 0;
  std::uint64_t other_callers = 0;
  for (std::size_t node = 0; node < listed.size(); ++node) {
    if (listed[node]) busiest = std::max<std::uint64_t>(busiest, d.node_callers[node]);
    if (listed[node] || d.node_callers[node] == 0) continue;
    ++others;
    other_callers += d.node_callers[node];
  }
  busiest = std::max(busiest, other_callers);
  if (busiest == 0) {
    write_text(out, "<p>No callers on any node.</p>\n");
    return;
  }
  write_text(out, "<table>\n<caption>Callers per node");
  open_bar_table(out, "Node");
  for (std::size_t node = 0; node < listed.size(); ++node) {
    if (!listed[node]) continue;
    put_bar_row(out, [&] { print(out, "Node %u", static_cast<unsigned>(node)); },
                d.node_callers[node], busiest);
  }
  if (others > 0) {
    put_bar_row(out, [&] { print(out, "%u other nodes", static_cast<unsigned>(others)); },
                other_callers, busiest);
  }
  if (d.higher_node_callers > 0) {
    put_bar_row(out, [&] { print(out, "Nodes %u-65535", unsigned{analysis::kCountedNodes}); },
                d.higher_node_callers, busiest);
  }
  if (d.no_node_callers > 0) {
    put_bar_row(out, [&] { write_text(out, "No node"); }, d.no_node_callers, busiest);
  }
  write_text(out, "</tbody>\n</table>\n");
}

}  // namespace

std::array<std::uint16_t, 24> hour_shares(const analysis::HourTally& tally) {
  std::array<std::uint16_t, 24> shares{};
  std::uint64_t total = 0;
  for (std::uint32_t count : tally.counts) total += count;
  if (total == 0) return shares;
  std::array<std::uint64_t, 24> remainders{};
  std::uint64_t given = 0;
  for (std::size_t hour = 0; hour < kHours; ++hour) {
    const std::uint64_t scaled = std::uint64_t{tally.counts[hour]} * 1000;
    shares[hour] = static_cast<std::uint16_t>(scaled / total);
    remainders[hour] = scaled % total;
    given += shares[hour];
  }
  // At most 23 tenths are missing; each goes to the largest remainder left, earliest first.
  for (; given < 1000; ++given) {
    std::size_t best = 0;
    for (std::size_t hour = 1; hour < kHours; ++hour) {
      if (remainders[hour] > remainders[best]) best = hour;
    }
    ++shares[best];
    remainders[best] = 0;
  }
  return shares;
}

int shade_of(std::uint32_t count, std::uint32_t busiest) {
  if (count == 0 || busiest == 0) return 0;
  return static_cast<int>((std::uint64_t{count} * 4 + busiest - 1) / busiest);
}

void write_style(OutStream& out) {
  write_text(out,
             "p{margin:.5rem 0;max-width:40rem}\n"
             // A phone: the hours' table's headings wrap, its cells take less room.
             "@media (max-width:24rem){thead th{white-space:normal}th,td{padding:0 .2em}}\n"
             // The week is wider than a phone: it scrolls in its own box, the page stays put.
             ".wk{overflow-x:auto;margin-top:1rem}\n"
             ".wk table{width:auto;max-width:none;margin:0;font-size:.875rem}"
             ".wk th,.wk td{padding:0 .25em}"
             // The weekdays stay in sight while the hours scroll past them.
             ".wk th[scope=row]{position:sticky;left:0;background:Canvas}\n"
             ".lg span{padding:0 .3em;border:1px solid}\n");
  for (std::size_t shade = 0; shade < kShades.size(); ++shade) {
    print(out, ".s%u{color:%s;background:%s}", static_cast<unsigned>(shade + 1),
          html_colours::kPalette[static_cast<std::size_t>(kShades[shade].foreground)].data(),
          html_colours::kPalette[static_cast<std::size_t>(kShades[shade].background)].data());
  }
  // Printed, the shades keep their colours also without background graphics, and the week
  // fits the sheet's width (a page wider than its sheet is printed smaller).
  write_text(out,
             "\n@media print{.s1,.s2,.s3,.s4{print-color-adjust:exact;"
             "-webkit-print-color-adjust:exact}.wk{overflow:visible}.wk table{font-size:7pt}"
             ".d{break-before:page}.d>p:first-child{margin-top:0}p{font-size:9pt}}\n");
}

void write_hour_extremes(OutStream& out, const analysis::HourTally& tally) {
  const auto [quietest, busiest] = std::minmax_element(tally.counts.begin(), tally.counts.end());
  write_text(out, "<p>");
  if (*quietest == *busiest) {
    write_text(out, "Every hour has ");
    put_callers(out, *busiest);
    write_text(out, ": no hour is busiest or quietest.");
  } else {
    put_extreme(out, "Busiest", tally, *busiest);
    write_text(out, " ");
    put_extreme(out, "Quietest", tally, *quietest);
  }
  if (*busiest > 0) {
    write_text(out, " Shares are rounded to a tenth by largest remainder, so that they sum to "
                    "exactly 100.0.");
  }
  write_text(out, "</p>\n");
}

void write_details(OutStream& out, const BulletinInputs& in) {
  if (in.details == nullptr) return;
  const DetailTally& d = *in.details;
  write_text(out, "<div class=\"d\">\n");
  write_average(out, d);
  write_week(out, d);
  write_days(out, d);
  write_nodes(out, d);
  write_text(out, "</div>\n");
}

}  // namespace korven::bulletin::html_details
