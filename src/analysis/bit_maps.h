// Bit maps of a stretch of the callers log's raw bytes, for the scanner's fast path: where the
// lines end, where text mode would do more than drop the CR of a CR LF, and where the markers
// of a record may start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "analysis/log_markers.h"

namespace korven::analysis {

// The most bytes one ByteMaps covers.
inline constexpr std::size_t kMappedBytes = 16 * 1024;

// The most indexes a list of bits holds: every bit of a map, and two spare.
inline constexpr std::size_t kBitListSize = kMappedBytes + 2;

// Bit i of word i / 64 (from the low bit) stands for byte `from` + i of the mapped stretch. The
// word after the last one mapped is 0, so that any 64 bits from a mapped bit on can be read.
struct ByteMaps {
  static constexpr std::size_t kWords = kMappedBytes / 64 + 1;
  std::array<std::uint64_t, kWords> line_ends;   // '\n'
  std::array<std::uint64_t, kWords> irregular;   // Ctrl-Z, or CR not directly followed by LF
  std::array<std::uint64_t, kWords> caller;      // 'C' with '#' 7 bytes on: "CALLER #" may start
  std::array<std::uint64_t, kWords> spaces;      // ' ' followed by 'c', 'u' or 'L': a marker
                                                 // of the called-at line may start
  std::array<std::uint16_t, kBitListSize> starts;  // the bits of `caller`, in order
  std::size_t start_count;
};

// How map_bytes does its work; every form gives the same maps. Only tests and benchmarks ask
// for another than the build's.
//   kBuilt: the form the build chose (KORVEN_VECTOR: native, portable or off);
//   kNative: the target's own vector unit (AVX2, NEON, the s390x vector facility) where this
//     processor has it, else the target's baseline vectors (SSE2 on x86-64), else kPlain;
//   kBaseline: the target's baseline vectors, without the unit beyond them, else kPlain;
//   kPortable: the vector formulation with the gather of generic vectors only, at the width of
//     the target's own vector unit where this processor has it (32 bytes with AVX2), else as
//     kPortableBaseline;
//   kPortableBaseline: the same at the target's baseline width (16 bytes);
//   kPlain: one byte at a time, the reference.
enum class MapForm { kBuilt, kNative, kBaseline, kPortable, kPortableBaseline, kPlain };

// Maps bytes [from, to) of `bytes`, to - from at most kMappedBytes; the bits of the last word
// past `to` are 0. Bytes after `to` are looked at where a test needs them and `bytes` holds
// them; where it does not, a CR counts as irregular and no marker can start. Returns whether
// an irregular byte stood in them: the `irregular` map is made only then, its words otherwise
// left as they were but for the one after the last.
bool map_bytes(std::span<const char> bytes, std::size_t from, std::size_t to, ByteMaps& maps,
               MapForm form = MapForm::kBuilt);

// The navigation below takes a map of ByteMaps (kWords words, the last one 0) and bit indexes
// of at most kMappedBytes.

// How many bits of a map bits_from gives at least.
inline constexpr std::size_t kBitsFromReach = 57;

// The bits of map from bit i on, bit i lowest: kBitsFromReach of them at least, the others 0 or
// the map's. Reads within map[i / 64 + 1], which ByteMaps provides.
[[gnu::always_inline]] inline std::uint64_t bits_from(std::span<const std::uint64_t> map,
                                                     std::size_t i) {
  if constexpr (std::endian::native == std::endian::little) {
    // The 8 bytes from the one that holds bit i: 64 - i % 8 bits, in one load.
    std::uint64_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(map.data()) + i / 8, sizeof bits);
    return bits >> (i % 8);
  } else {
    const std::size_t word = i / 64;
    const std::size_t shift = i % 64;
    return map[word] >> shift | (map[word + 1] << (63 - shift)) << 1;
  }
}

// next_bit where the bits bits_from gives from `from` on hold none.
std::size_t next_bit_far(std::span<const std::uint64_t> map, std::size_t from, std::size_t to);

// The first set bit of map in [from, to), or `to`.
[[gnu::always_inline]] inline std::size_t next_bit(std::span<const std::uint64_t> map,
                                                  std::size_t from, std::size_t to) {
  if (from >= to) return to;
  if (const std::uint64_t near = bits_from(map, from); near != 0) {
    return std::min(to, from + static_cast<std::size_t>(std::countr_zero(near)));
  }
  return next_bit_far(map, from, to);
}

// The index one past the last set bit of map in [from, to), or `from`. On the line-end map,
// with `from` where a line read starts: the start of the line that holds byte `to`.
std::size_t after_last_bit(std::span<const std::uint64_t> map, std::size_t from, std::size_t to);

}  // namespace korven::analysis
