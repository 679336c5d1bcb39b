// The vector classification for the target's own vector unit. The build compiles this file, and
// only this one, for that unit where it is beyond the target's baseline (KORVEN_NATIVE_UNIT is
// then defined): AVX2 on x86-64, the vector facility on s390x, NEON on 32-bit ARM.
#include "analysis/bit_maps_vector.h"
#include "platform/vector_unit.h"

namespace korven::analysis {

std::uint64_t map_blocks_native(const char* at, std::size_t blocks, MapWords maps) {
  using namespace vector_form;
#if defined(__AVX2__)
  return vector_form::map_blocks<V32, GatherAvx2>(at, blocks, maps);
#elif defined(KORVEN_NEON_GATHER)
  return vector_form::map_blocks<V16, GatherNeon>(at, blocks, maps);
#elif defined(__SSE2__)
  return vector_form::map_blocks<V16, GatherSse2>(at, blocks, maps);
#else
  return vector_form::map_blocks<V16, GatherPortable>(at, blocks, maps);
#endif
}

bool native_maps_run_here() {
#if defined(KORVEN_NATIVE_UNIT)
  return platform::vector_unit_present();
#else
  return true;
#endif
}

}  // namespace korven::analysis
