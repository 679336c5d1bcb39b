// The colour file: 53 colour numbers (ANSI SGR parameters), a header line and a footer line; or
// the default scheme when there is none.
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

// The colour numbers in the colour file's order. Read and set them through the accessors below;
// the bare entries are for the file reader and the RIP conversion, which go by position.
struct ColourTable {
  std::array<std::int16_t, kColourCount> entries{};
};

// An item's colour: an intensity and a foreground. Its background is the table's background.
struct Colour {
  std::int16_t intensity = 0;
  std::int16_t foreground = 0;
};

// Where an item's colour lies in the table: its intensity entry and the foreground behind it.
struct ColourSlot {
  std::size_t intensity;
  std::size_t foreground;
};

inline constexpr std::size_t kHourColours = 24;
inline constexpr std::size_t kBackgroundEntry = 0;
inline constexpr ColourSlot kBoxSlot = {1, 2};    // frame lines, scale labels, axis, hours
inline constexpr ColourSlot kTitleSlot = {3, 4};  // title and total lines
// hour 0 to 23: the bar cells of that hour.
constexpr ColourSlot hour_slot(std::size_t hour) { return {5 + 2 * hour, 6 + 2 * hour}; }
static_assert(hour_slot(kHourColours - 1).foreground == kColourCount - 1);

constexpr Colour colour_at(const ColourTable& table, ColourSlot slot) {
  return {table.entries[slot.intensity], table.entries[slot.foreground]};
}
constexpr void set_colour(ColourTable& table, ColourSlot slot, Colour colour) {
  table.entries[slot.intensity] = colour.intensity;
  table.entries[slot.foreground] = colour.foreground;
}

constexpr std::int16_t background(const ColourTable& table) {
  return table.entries[kBackgroundEntry];
}
constexpr void set_background(ColourTable& table, std::int16_t value) {
  table.entries[kBackgroundEntry] = value;
}
constexpr Colour box_colour(const ColourTable& table) { return colour_at(table, kBoxSlot); }
constexpr Colour title_colour(const ColourTable& table) { return colour_at(table, kTitleSlot); }
constexpr Colour hour_colour(const ColourTable& table, std::size_t hour) {
  return colour_at(table, hour_slot(hour));
}

// One colour-file line each, line end included when the line had one, up to its first NUL
// byte; "NONE\n" means none. A last line "NONE" without a line end is stored as "NONE\n".
struct BulletinTexts {
  FixedText<256> header;
  FixedText<256> footer;
  std::uint32_t header_line = 0;  // the colour file's line each was read from, 0 for none
  std::uint32_t footer_line = 0;
};

// Reads an opened colour file: count values, then the header and footer lines. Entries and
// texts that the file does not reach are 0 and empty. False when a read of it failed before
// they were all read.
bool read_colour_file(platform::InputStream& file, std::size_t count, ColourTable& table,
                      BulletinTexts& texts);

void install_default_colours(ColourTable& table, BulletinTexts& texts);

// True when text is a header or footer to be written: neither empty nor the "NONE\n" marker.
bool is_shown_text(std::string_view text);

}  // namespace korven::colour
