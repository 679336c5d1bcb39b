// The vector classification for the target's own vector unit. The build compiles this file, and
// only this one, for that unit where it is beyond the target's baseline (KORVEN_NATIVE_UNIT is
// then defined): AVX2 on x86-64, the vector facility on s390x, NEON on 32-bit ARM.
#include "analysis/bit_maps_vector.h"
#include "platform/vector_unit.h"

namespace korven::analysis {

BlocksMapped map_blocks_native(const char* at, std::size_t blocks, MapWords maps,
                               bool irregular_map) {
  using namespace vector_form;
#if defined(__AVX2__)
  return vector_form::map_blocks<V32, GatherAvx2>(at, blocks, maps, irregular_map);
#elif defined(KORVEN_NEON_GATHER)
  return vector_form::map_blocks<V16, GatherNeon>(at, blocks, maps, irregular_map);
#elif defined(__SSE2__)
  return vector_form::map_blocks<V16, GatherSse2>(at, blocks, maps, irregular_map);
#else
  return vector_form::map_blocks<V16, GatherPortable<V16>>(at, blocks, maps, irregular_map);
#endif
}

BlocksMapped map_blocks_generic_native(const char* at, std::size_t blocks, MapWords maps,
                                       bool irregular_map) {
  using namespace vector_form;
#if defined(__AVX2__)
  return vector_form::map_blocks<V32, GatherPortable<V32>>(at, blocks, maps, irregular_map);
#else
  return vector_form::map_blocks<V16, GatherPortable<V16>>(at, blocks, maps, irregular_map);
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
