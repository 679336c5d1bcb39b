// A clock for pacing console repaints; never for dates.
#pragma once

namespace korven::platform {

// Nanoseconds from an arbitrary start, never going back.
long long monotonic_ns();

}  // namespace korven::platform
