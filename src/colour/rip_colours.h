// Rewrites a colour table of ANSI SGR numbers as RIPscrip palette numbers, in place.
#pragma once

#include <cstddef>

#include "colour/colour_file.h"

namespace korven::colour {

void convert_colours_to_rip(ColourTable& table, std::size_t count);

}  // namespace korven::colour
