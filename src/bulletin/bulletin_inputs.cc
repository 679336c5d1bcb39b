/*
 * Prints the optional texts through "%s", so a percent sign in them stays literal.
 */
#include "bulletin/bulletin_inputs.h"

namespace korven::bulletin {

void write_shown_text(platform::OutStream& out, const FixedText<256>& text) {
  if (colour::is_shown_text(text.view())) platform::print(out, "%s", text.c_str());
}

}  // namespace korven::bulletin
