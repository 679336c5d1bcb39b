// The web page's sections below the chart: each hour's share of the callers and the busiest and
// quietest hours, then, from the scan's details, the average per day, the week by weekday and
// hour in shaded cells, the last days and the nodes. Every count cell has an accessible name
// ("Monday 14:00-14:59: 37 callers", "03/14/94: 52 callers", "Node 1: 472 callers"); no
// caller's name is ever shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis/detail_tally.h"
#include "analysis/tally.h"
#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin::html_details {

// Each hour's share of the total in tenths of a percent, by largest remainder: every share is
// rounded down, and the tenths still missing from 1000 go one each to the hours with the
// largest remainders, the earlier hour first where remainders are equal. They sum to exactly
// 1000, or are all 0 when the total is.
std::array<std::uint16_t, 24> hour_shares(const analysis::HourTally& tally);

// A week cell's shade, 0 (none) for no callers, else 1 to 4: the quarter of the busiest cell's
// count it reaches (a count over three quarters of the busiest is 4).
int shade_of(std::uint32_t count, std::uint32_t busiest);

// The shades' colours, indices into html_colours::kPalette: text on background, each 4.5:1 or
// more. Shade 0 keeps the page's own colours.
struct Shade {
  int foreground;
  int background;
};
inline constexpr std::array<Shade, 4> kShades = {{{0, 14}, {0, 6}, {15, 12}, {15, 4}}};

// The style rules of these sections.
void write_style(platform::OutStream& out);

// The line that names the busiest and the quietest hours, after the hours' table.
void write_hour_extremes(platform::OutStream& out, const analysis::HourTally& tally);

// The sections drawn from inputs.details; nothing when it is null.
void write_details(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin::html_details
