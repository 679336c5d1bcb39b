// Everything the bulletin writers draw from, finished before the first bulletin is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/chart.h"
#include "analysis/detail_tally.h"
#include "analysis/tally.h"
#include "colour/colour_file.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// The longest board name the bulletins make room for (the total line centres it in 71 columns).
inline constexpr std::size_t kBoardNameLimit = 30;

// What the run found and loaded, as every bulletin shows it.
struct BulletinFacts {
  const colour::ColourTable* colours = nullptr;  // SGR numbers; RIP numbers for the RIP writer
  const colour::BulletinTexts* texts = nullptr;
  const analysis::DateRange* dates = nullptr;
  const analysis::HourTally* tally = nullptr;
  std::string_view board_name;
  // The week, the days and the nodes; null when the run did not count them.
  const analysis::DetailTally* details = nullptr;
};

// The facts and the chart laid out for them.
struct BulletinInputs : BulletinFacts {
  const analysis::TotalLinePadding* padding = nullptr;
  std::uint16_t scale_top = 10;
  const analysis::ChartGrid* grid = nullptr;
  // The rows and their labels; null: ten callers a cell, scale_top / 10 rows.
  const analysis::ChartScale* scale = nullptr;
};

// The scale the writers draw: in.scale, or the one scale_top gives.
inline analysis::ChartScale chart_scale_of(const BulletinInputs& in) {
  if (in.scale != nullptr) return *in.scale;
  return analysis::make_chart_scale(analysis::kDefaultStep, in.scale_top);
}

// Writes a header or footer text as it stands, unless it is the "NONE" marker or empty.
void write_shown_text(platform::OutStream& out, const FixedText<256>& text);

}  // namespace korven::bulletin
