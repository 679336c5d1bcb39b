/*
 * Gathers the sources and the computed layout into one BulletinInputs that the writers share, with
 * the RIP writer last because it swaps the colours.
 */
#include "bulletin/bulletins.h"

#include "analysis/chart.h"
#include "bulletin/boxed_bulletin.h"
#include "bulletin/bulletin_inputs.h"
#include "bulletin/html_bulletin.h"
#include "bulletin/rip_bulletin.h"
#include "colour/rip_colours.h"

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
  // Padding and grid are locals here, so inputs must not outlive this call.
  inputs.padding = &padding;
  // The boxed chart gets one row per 10 of this value: 50 gives 5 rows.
  inputs.scale_top = analysis::fix_scale_top(largest_count);
  inputs.grid = &grid;
  if (streams.ansi != nullptr) write_ansi_bulletin(*streams.ansi, inputs);
  if (streams.text != nullptr) write_text_bulletin(*streams.text, inputs);
  if (streams.html != nullptr) write_html_bulletin(*streams.html, inputs);
  if (streams.rip != nullptr) {
    colour::ColourTable rip_colours = *sources.colours;
    colour::convert_colours_to_rip(rip_colours, colour::kColourCount);
    // From here inputs holds RIP numbers and points into this block, so a writer needing SGR
    // numbers must run earlier.
    inputs.colours = &rip_colours;
    write_rip_bulletin(*streams.rip, inputs);
  }
}

}  // namespace korven::bulletin
