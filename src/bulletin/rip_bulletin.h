// The RIPscrip 1.54 bulletin: a framed bar chart with three mouse buttons.
#pragma once

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// Where the bulletin places bar cells, in pixels: hour j's column and the k-th placement from
// the top (k = 0 shows cell 14, k = 14 cell 0).
constexpr int rip_hour_x(int hour) { return 60 + 20 * hour; }
constexpr int rip_placement_y(int k) { return 56 + 8 * k; }

// inputs.colours must hold RIP palette numbers (convert_colours_to_rip).
void write_rip_bulletin(platform::OutStream& out, const BulletinInputs& inputs);
// The same from SGR colour numbers, converted to RIP's palette first.
void write_rip_bulletin_in_its_palette(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin
