// The bulletins of a run, made from what the scan found: the chart laid out once, then every
// enabled bulletin written.
#pragma once

#include <array>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/detail_tally.h"
#include "analysis/node_filter.h"
#include "analysis/tally.h"
#include "bulletin/formats.h"
#include "colour/colour_file.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// What the bulletins are made from.
struct BulletinSources {
  BulletinFacts facts;  // the colours as loaded (SGR numbers)
  // Callers per cell (--scale N), or analysis::kFittedStep for the step that fits the busiest
  // hour, with half cells.
  std::uint32_t step = analysis::kDefaultStep;
  const analysis::NodeList* nodes = nullptr;  // --node's list, named in the title; null for none
};

// The streams of the enabled bulletins by format (formats.h); null for a disabled one.
struct BulletinStreams {
  std::array<platform::OutStream*, kFormatCount> of{};
};

// Lays out the chart (bar cells, scale, the spaces that centre the total line) and writes each
// enabled bulletin, each by its row of kFormats.
void write_bulletins(const BulletinSources& sources, const BulletinStreams& streams);

}  // namespace korven::bulletin
