// The bulletin formats, one row each: how it is written and where its path comes from. A new
// format is a writer, a value of Format and a row here; the run opens, writes, commits and
// cleans up every row alike, and --help and the command line take its option from the row.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "bulletin/boxed_bulletin.h"
#include "bulletin/bulletin_inputs.h"
#include "bulletin/html_bulletin.h"
#include "bulletin/rip_bulletin.h"
#include "bulletin/week_bulletin.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

enum class Format : unsigned char { kAnsi, kText, kRip, kHtml, kWeekAnsi, kWeekText, kCount };
inline constexpr std::size_t kFormatCount = static_cast<std::size_t>(Format::kCount);

constexpr std::size_t index_of(Format format) { return static_cast<std::size_t>(format); }

using BulletinWriter = void (*)(platform::OutStream& out, const BulletinInputs& inputs);

// The bulletin lines of the settings file, in their order there.
enum class SettingsPath : unsigned char { kAnsi, kText, kRip, kNone };

struct FormatRow {
  Format format;
  BulletinWriter write;  // given inputs with SGR colour numbers
  SettingsPath settings_path;  // the settings file's line that names its file, or kNone
  std::string_view option;     // "html": --html=FILE names its file; "" for none
  std::string_view help;       // the option's lines in --help, each ended
  bool on_by_default;          // written without an option, wherever its path names a file
  bool shows_details;          // draws on the scan's DetailTally (the week, days, nodes)
  bool shows_nodes;            // draws on its nodes, which under --days cost 1 KiB a day
};

// In the order the bulletins are opened, committed and told of.
inline constexpr std::array<FormatRow, kFormatCount> kFormats = {{
    {Format::kAnsi, write_ansi_bulletin, SettingsPath::kAnsi, "", "", true, false, false},
    {Format::kText, write_text_bulletin, SettingsPath::kText, "", "", true, false, false},
    {Format::kRip, write_rip_bulletin_in_its_palette, SettingsPath::kRip, "", "", true, false,
     false},
    {Format::kHtml, write_html_bulletin, SettingsPath::kNone, "html",
     "      --html=FILE      also write the chart as a web page to FILE (HTML, UTF-8)\n", false,
     true, true},
    {Format::kWeekAnsi, write_week_ansi_bulletin, SettingsPath::kNone, "week-ansi",
     "      --week-ansi=FILE also write the week to FILE: callers by weekday and\n"
     "                       hour, in ANSI colours (--week-ansi=WEEK.ANS)\n",
     false, true, false},
    {Format::kWeekText, write_week_text_bulletin, SettingsPath::kNone, "week-text",
     "      --week-text=FILE the same as plain text (--week-text=WEEK.TXT)\n", false, true,
     false},
}};

constexpr bool rows_in_order() {
  for (std::size_t index = 0; index < kFormats.size(); ++index) {
    if (index_of(kFormats[index].format) != index) return false;
  }
  return true;
}
static_assert(rows_in_order(), "kFormats[i] is the row of Format i");

}  // namespace korven::bulletin
