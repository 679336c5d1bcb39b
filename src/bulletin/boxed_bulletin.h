// The ANSI bulletin and the plain text bulletin: one boxed bar chart, with and without colour.
#pragma once

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

void write_ansi_bulletin(platform::OutStream& out, const BulletinInputs& inputs);
void write_text_bulletin(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin
