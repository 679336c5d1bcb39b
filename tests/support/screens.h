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

// The banner, then row 7 with text centred; text reaching column 80 goes on at column 1 of the
// next row.
inline std::string error_row_screen(const std::string& text) {
  const long column = 40 - static_cast<long>(text.size()) / 2;
  const std::string row7(static_cast<std::size_t>(column >= 1 ? column - 1 : 0), ' ');
  std::string screen = kBanner + "\n\n" + row7;
  std::string rest = text;
  std::size_t room = 80 - row7.size();
  while (rest.size() > room) {
    screen += rest.substr(0, room) + "\n";
    rest = rest.substr(room);
    room = 80;
  }
  return screen + rest + "\n";
}

// The banner, then row 7 with "Error VERB PATH file for KIND ...... Aborting!" centred.
inline std::string failure_screen(const std::string& verb, const std::string& path,
                                  const std::string& kind) {
  return error_row_screen("Error " + verb + " " + path + " file for " + kind +
                          " ...... Aborting!");
}

// The banner, then row 7 with the refusal of a text file saved as UTF-16.
inline std::string utf16_screen(const std::string& path) {
  return error_row_screen("Error Reading " + path +
                          " file: it is UTF-16, save it as UTF-8 ...... Aborting!");
}

// The banner and row 13 after a scan that showed the caller number shown_number ("#1043").
inline std::string progress_screen(const std::string& shown_number) {
  return kBanner + "\n\n\n\n\n\n\n\n    Processing Caller " + shown_number + "\n";
}

}  // namespace korven::testing
