// What korven's final screen holds after the common ends of a run, as the end-to-end tests
// expect it: the banner, the centred error line of row 7, the progress line of row 13.
#pragma once

#include <cstddef>
#include <string>

namespace korven::testing {

inline const std::string kBanner =
    "                            Qyx Software Presents!\n"
    "                 KORVEN, Bulletin Creator for Spitfire BBS's\n"
    "                 --------------------------------------------\n"
    "                                 Version 2.00\n";

// A row's text centred as the error line centres it: from column 40 - size / 2.
inline std::string centred(const std::string& text) {
  const long column = 40 - static_cast<long>(text.size()) / 2;
  return std::string(static_cast<std::size_t>(column >= 1 ? column - 1 : 0), ' ') + text;
}

// The banner, then row 7 with text centred (at most 80 characters).
inline std::string error_row_screen(const std::string& text) {
  return kBanner + "\n\n" + centred(text) + "\n";
}

// The banner, then a message too long for one row from row 7: its rows centred.
inline std::string error_rows_screen(const std::string& before, const std::string& path,
                                     const std::string& after) {
  return kBanner + "\n\n" + centred(before) + "\n" + centred(path) + "\n" + centred(after) +
         "\n";
}

// The banner, then "Error VERB PATH file for KIND ...... Aborting!" from row 7: centred on it,
// or, longer than 80 columns, the path (of at most 80 characters) on row 8 of its own.
inline std::string failure_screen(const std::string& verb, const std::string& path,
                                  const std::string& kind) {
  const std::string after = "file for " + kind + " ...... Aborting!";
  const std::string text = "Error " + verb + " " + path + " " + after;
  if (text.size() <= 80) return error_row_screen(text);
  return error_rows_screen("Error " + verb, path, after);
}

// The banner, then the refusal of a text file saved as UTF-16.
inline std::string utf16_screen(const std::string& path) {
  const std::string after = "file: it is UTF-16, save it as UTF-8 ...... Aborting!";
  const std::string text = "Error Reading " + path + " " + after;
  if (text.size() <= 80) return error_row_screen(text);
  return error_rows_screen("Error Reading", path, after);
}

// The banner and row 13 after a scan that showed the caller number shown_number ("#1043").
inline std::string progress_screen(const std::string& shown_number) {
  return kBanner + "\n\n\n\n\n\n\n\n    Processing Caller " + shown_number + "\n";
}

}  // namespace korven::testing
