#include "bulletin/bulletins.h"

#include "analysis/chart.h"
#include "bulletin/bulletin_inputs.h"

namespace korven::bulletin {

void write_bulletins(const BulletinSources& sources, const BulletinStreams& streams) {
  analysis::ChartGrid grid;
  const std::uint32_t largest_count = analysis::build_chart_grid(*sources.tally, grid);
  analysis::TotalLinePadding padding;
  analysis::centre_total_line(sources.tally->total, sources.board_name, padding);

  BulletinInputs inputs;
  inputs.colours = sources.colours;
  inputs.texts = sources.texts;
  inputs.dates = sources.dates;
  inputs.tally = sources.tally;
  inputs.board_name = sources.board_name;
  inputs.padding = &padding;
  inputs.scale_top = analysis::fix_scale_top(largest_count);
  inputs.grid = &grid;
  for (const FormatRow& row : kFormats) {
    platform::OutStream* stream = streams.of[index_of(row.format)];
    if (stream != nullptr) row.write(*stream, inputs);
  }
}

}  // namespace korven::bulletin
