// Whether the processor has the vector unit that a build may use beyond its target's baseline.
#pragma once

namespace korven::platform {

// AVX2 on x86-64, the vector facility on s390x, NEON on 32-bit ARM; true where the baseline
// already has the target's vectors (aarch64) and false where a target has none known here.
bool vector_unit_present();

}  // namespace korven::platform
