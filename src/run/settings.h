// The six-line settings file: board name, callers log, the three bulletin paths and whether
// local logons count.
#pragma once

#include <string_view>

#include "bulletin/bulletin_inputs.h"
#include "platform/fixed_text.h"
#include "platform/text_input.h"

namespace korven::run {

inline constexpr std::string_view kNoFile = "NONE";
inline constexpr const char* kDefaultSettingsPath = "KORVEN.CFG";

struct RunSettings {
  FixedText<bulletin::kBoardNameLimit> board_name;
  FixedText<255> callers_log_path;
  FixedText<255> ansi_bulletin_path;
  FixedText<255> text_bulletin_path;
  FixedText<255> rip_bulletin_path;
  FixedText<1> local_logon_choice;  // empty when line 6 is missing
  bool board_name_lacked = false;   // a character code page 437 lacks became '?'
};

// "NONE", exactly and case-sensitively.
bool names_no_file(std::string_view path);

// Fills settings from an opened settings file, whose start was start (a byte order mark
// skipped). A board name saved as UTF-8 is kept in code page 437. False when a read of it
// failed: the settings are then what came before the error.
bool read_settings(platform::InputStream& file, RunSettings& settings,
                   platform::TextStart start = platform::TextStart::kPlain);

// Whether local logons are left out of the count: line 6 begins with "N" or "n".
bool skips_local_logons(const RunSettings& settings);

}  // namespace korven::run
