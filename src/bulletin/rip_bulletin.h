// The RIPscrip 1.54 bulletin: a framed bar chart with three mouse buttons.
#pragma once

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

// inputs.colours must hold RIP palette numbers (convert_colours_to_rip).
void write_rip_bulletin(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin
