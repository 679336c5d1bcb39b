// The board's web page: one self-contained HTML5 file (UTF-8, inline style, no script, nothing
// fetched) that shows the chart of the text bulletin, character for character, in the ANSI
// bulletin's colours, with an accessible name on every hour's bar and a table of the counts with
// a bar in each row; below it the sections of html_details.h. The chart's font fits its box at any width and zoom; printed, the page is
// dark text on white; around the chart it follows the browser's light or dark scheme.
#pragma once

#include "bulletin/bulletin_inputs.h"
#include "platform/out_stream.h"

namespace korven::bulletin {

void write_html_bulletin(platform::OutStream& out, const BulletinInputs& inputs);

// Whether the colours leave the page's text or scale labels under 4.5:1 against what is behind
// them, or a bar under 3:1: the page shows them as given, the run says so.
bool low_contrast(const colour::ColourTable& colours, const colour::BulletinTexts& texts);

}  // namespace korven::bulletin
