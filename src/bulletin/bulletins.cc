/*
 * Settles the chart's step, lays the chart out once and hands it to the writer of each format that
 * has a stream. The step comes first because the grid and the scale both depend on it, and the
 * scale also needs the count that building the grid returns. All writers thus draw from the same
 * layout.
 */
#include "bulletin/bulletins.h"

#include <algorithm>

#include "analysis/chart.h"
#include "bulletin/bulletin_inputs.h"

namespace korven::bulletin {

void write_bulletins(const BulletinSources& sources, const BulletinStreams& streams) {
  analysis::ChartGrid grid;
  const bool fitted = sources.step == analysis::kFittedStep;
  std::uint32_t step = sources.step;
  if (fitted) {
    std::uint32_t busiest = 0;
    for (const std::uint32_t count : sources.facts.tally->counts) busiest = std::max(busiest, count);
    step = analysis::fitted_step(busiest);
  }
  const std::uint32_t largest_count =
      analysis::build_chart_grid(*sources.facts.tally, grid, step, fitted);
  const analysis::ChartScale scale = analysis::make_chart_scale(step, largest_count);
  analysis::TotalLinePadding padding;
  analysis::centre_total_line(sources.facts.tally->total, sources.facts.board_name, padding);
  if (sources.nodes != nullptr) {
    analysis::centre_title_line(sources.nodes->text.view(), sources.nodes->count > 1, padding);
  } else {
    analysis::centre_title_line({}, false, padding);
  }

  BulletinInputs inputs;
  // Fills just the base part; the pointers set below refer to this function's locals, which
  // outlive the writer calls.
  static_cast<BulletinFacts&>(inputs) = sources.facts;
  inputs.padding = &padding;
  inputs.scale_top = analysis::fix_scale_top(largest_count);
  inputs.grid = &grid;
  inputs.scale = &scale;
  for (const FormatRow& row : kFormats) {
    platform::OutStream* stream = streams.of[index_of(row.format)];
    if (stream != nullptr) row.write(*stream, inputs);
  }
}

}  // namespace korven::bulletin
