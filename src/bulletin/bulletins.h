// The bulletins of a run, made from what the scan found: the chart laid out once, then every
// enabled bulletin written.
#pragma once

#include <string_view>

#include "analysis/tally.h"
#include "colour/colour_file.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// What the bulletins are made from.
struct BulletinSources {
  const colour::ColourTable* colours = nullptr;  // as loaded (SGR numbers)
  const colour::BulletinTexts* texts = nullptr;
  const analysis::DateRange* dates = nullptr;
  const analysis::HourTally* tally = nullptr;
  std::string_view board_name;
};

// The streams of the enabled bulletins; null for a disabled one.
struct BulletinStreams {
  platform::OutStream* ansi = nullptr;
  platform::OutStream* text = nullptr;
  platform::OutStream* rip = nullptr;
  platform::OutStream* html = nullptr;  // the web page
};

// Lays out the chart (bar cells, scale, the spaces that centre the total line) and writes each
// enabled bulletin; the RIP bulletin gets a copy of the colours converted to RIP's palette.
void write_bulletins(const BulletinSources& sources, const BulletinStreams& streams);

}  // namespace korven::bulletin
