// The board's web page: one self-contained HTML5 file (UTF-8, inline style, no script, nothing
// fetched) that shows the chart of the text bulletin, character for character, in the ANSI
// bulletin's colours, with an accessible name on every hour's bar and a table of the counts.
#pragma once

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

void write_html_bulletin(platform::OutStream& out, const BulletinInputs& inputs);

}  // namespace korven::bulletin
