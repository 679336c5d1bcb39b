// The colour file: 53 colour numbers (ANSI SGR parameters), a header line and a footer line; or
// the default scheme when the file cannot be opened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fixed_text.h"
#include "platform/text_input.h"

namespace korven::colour {

inline constexpr std::size_t kColourCount = 53;
inline constexpr const char* kColourFileName = "KORVEN.COL";
inline constexpr std::string_view kNoText = "NONE\n";

// Entry 0 background; 1, 2 box and axis (intensity, foreground); 3, 4 title; 5 + 2j and 6 + 2j
// hour j.
struct ColourTable {
  std::array<std::int16_t, kColourCount> entries{};
};

// One colour-file line each, line end included when the line had one, up to its first NUL
// byte; "NONE\n" means none. A last line "NONE" without a line end is stored as "NONE\n".
struct BulletinTexts {
  FixedText<256> header;
  FixedText<256> footer;
};

// Reads an opened colour file: count values, then the header and footer lines. Entries and
// texts that the file does not reach are 0 and empty.
void read_colour_file(platform::InputStream& file, std::size_t count, ColourTable& table,
                      BulletinTexts& texts);

void install_default_colours(ColourTable& table, BulletinTexts& texts);

// True when text is a header or footer to be written: neither empty nor the "NONE\n" marker.
bool is_shown_text(std::string_view text);

}  // namespace korven::colour
