// The vector formulation of the bit maps: one classification of the bytes, written with the
// compiler's generic vectors, and a small per-target step that turns a vector of byte flags
// (0xFF or 0) into bits. Included by bit_maps.cc and bit_maps_native.cc only.
//
// Everything here has internal linkage on purpose: bit_maps_native.cc is compiled for an
// instruction set the processor may lack (AVX2, the s390x vector facility, NEON on 32-bit ARM),
// and an inline function shared with the baseline file could be kept by the linker in its wider
// form. For the same reason this header calls no inline function of another header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "analysis/log_markers.h"
#include "platform/dos_text.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KORVEN_NEON_GATHER 1
#include <arm_neon.h>
#endif

namespace korven::analysis {

// The bits of one block of 64 bytes, bit i for byte i.
struct BlockBits {
  std::uint64_t line_end, irregular, caller, space;
};

// Where blocks are stored: word w of each map, and the list of where "CALLER #" may start.
struct MapWords {
  std::uint64_t* line_ends;
  std::uint64_t* irregular;
  std::uint64_t* caller;
  std::uint64_t* spaces;
  std::uint16_t* starts;  // one spare at the end
};

// What a run of blocks met: whether an irregular byte stood in them (their irregular map made
// only where asked for), and how many starts the list now holds.
struct BlocksMapped {
  std::uint64_t irregular;  // not 0: one stood
  std::size_t starts;
};

// The classification built for the target's own vector unit (bit_maps_native.cc): AVX2 on
// x86-64, NEON on ARM, the vector facility on s390x, the portable gather elsewhere. With
// irregular_map false, the irregular map's words are left as they were.
BlocksMapped map_blocks_native(const char* at, std::size_t blocks, MapWords maps,
                               bool irregular_map);

// The formulation with the gather of generic vectors alone, at the width of the target's own
// vector unit (32 bytes with AVX2, else 16), compiled as map_blocks_native is.
BlocksMapped map_blocks_generic_native(const char* at, std::size_t blocks, MapWords maps,
                                       bool irregular_map);

// Whether this processor runs map_blocks_native and map_blocks_generic_native: false where it was built for a unit beyond the
// target's baseline that this one lacks.
bool native_maps_run_here();

namespace {

// Lists the set bits of `bits`, word `word` of a map, at out[count] on; returns the new count.
// The first is written whether or not the word has it, and the count moves on by whether it
// has: a map of at most one bit a word, like the record starts of a log, costs no branch that
// depends on the bits. Only a word with more loops.
[[gnu::always_inline]] inline std::size_t list_word(std::uint64_t bits, std::size_t word,
                                                    std::uint16_t* out, std::size_t count) {
  const auto base = static_cast<std::uint16_t>(64 * word);
  // With the top bit set the count of low zeros needs no test for 0; where it changes it, no bit
  // is to be listed.
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  out[count] = static_cast<std::uint16_t>(base + __builtin_ctzll(bits | kTop));
  count += static_cast<std::size_t>(bits != 0);
  for (std::uint64_t more = bits & (bits - 1); more != 0; more &= more - 1) [[unlikely]] {
    out[count++] = static_cast<std::uint16_t>(base + __builtin_ctzll(more));
  }
  return count;
}

namespace vector_form {

using V16 = std::uint8_t __attribute__((vector_size(16)));
using V32 = std::uint8_t __attribute__((vector_size(32)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));
using U64x4 = std::uint64_t __attribute__((vector_size(32)));

constexpr std::uint8_t byte(char c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t kLineEnd = byte('\n');
constexpr std::uint8_t kSpace = byte(' ');
constexpr std::uint8_t kCallerFirst = byte(kCallerMarker[0]);
constexpr std::uint8_t kCallerLast = byte(kCallerMarker[kCallerMarker.size() - 1]);
constexpr std::size_t kCallerLastOffset = kCallerMarker.size() - 1;
constexpr std::uint8_t kCalledAtSecond = byte(kCalledAtMarker[1]);
constexpr std::uint8_t kUsingNodeSecond = byte(kUsingNodeMarker[1]);
constexpr std::uint8_t kLocalLogonSecond = byte(kLocalLogonMarker[1]);
constexpr std::uint8_t kCarriageReturn = byte(platform::kCarriageReturn);
constexpr std::uint8_t kEndOfText = byte(platform::kEndOfText);

template <class V>
[[gnu::always_inline]] inline V load(const char* at) {
  V v;
  __builtin_memcpy(&v, at, sizeof v);
  return v;
}

// The classification: for each byte of the 64 at `at`, whether it is a line end, irregular, the
// start of "CALLER #" or a space before a called-at marker's second character. Reads
// 64 + kCallerLastOffset bytes. Gather turns the flags of the 64 / sizeof(V) parts of one map
// into its 64 bits, all the block's maps at once. Without kIrregularMap the irregular flags are only
// gathered into `met`, by a bitwise OR, and bits.irregular is not made.
template <class V, class Gather, bool kIrregularMap>
[[gnu::always_inline]] inline BlockBits block_bits(const char* at, V& met) {
  constexpr std::size_t kParts = 64 / sizeof(V);
  V line_end[kParts], irregular[kParts], caller[kParts], space[kParts];
  for (std::size_t part = 0; part < kParts; ++part) {
    const char* from = at + part * sizeof(V);
    const V here = load<V>(from);
    const V next = load<V>(from + 1);
    const V last = load<V>(from + kCallerLastOffset);
    line_end[part] = (V)(here == kLineEnd);
    const V line_end_next = (V)(next == kLineEnd);
    irregular[part] = ((V)(here == kCarriageReturn) & ~line_end_next) | (V)(here == kEndOfText);
    caller[part] = (V)((here == kCallerFirst) & (last == kCallerLast));
    space[part] = (V)((here == kSpace) & ((next == kCalledAtSecond) | (next == kUsingNodeSecond) |
                                       (next == kLocalLogonSecond)));
  }
  BlockBits bits;
  if constexpr (kIrregularMap) {
    Gather::words(line_end, irregular, caller, space, bits);
  } else {
    for (std::size_t part = 0; part < kParts; ++part) met |= irregular[part];
    bits.irregular = 0;
    Gather::words(line_end, caller, space, bits);
  }
  return bits;
}

// Maps `blocks` blocks at `at` into words 0 on, and lists their starts.
template <class V, class Gather, bool kIrregularMap>
[[gnu::always_inline]] inline BlocksMapped map_blocks_as(const char* at, std::size_t blocks,
                                                        MapWords maps) {
  std::uint64_t irregular = 0;
  std::size_t starts = 0;
  V met{};
  for (std::size_t word = 0; word < blocks; ++word) {
    const BlockBits bits = block_bits<V, Gather, kIrregularMap>(at + 64 * word, met);
    maps.line_ends[word] = bits.line_end;
    if constexpr (kIrregularMap) {
      maps.irregular[word] = bits.irregular;
      irregular |= bits.irregular;
    }
    maps.caller[word] = bits.caller;
    maps.spaces[word] = bits.space;
    starts = list_word(bits.caller, word, maps.starts, starts);
  }
  if constexpr (!kIrregularMap) {
    std::uint64_t lanes[sizeof(V) / 8];
    __builtin_memcpy(lanes, &met, sizeof met);
    for (const std::uint64_t lane : lanes) irregular |= lane;
  }
  return {irregular, starts};
}

// The maps of `blocks` blocks at `at`; the irregular map is made only where an irregular byte
// stood in them, or where irregular_map asks for it (the bytes after them held one).
template <class V, class Gather>
[[gnu::always_inline]] inline BlocksMapped map_blocks(const char* at, std::size_t blocks,
                                                     MapWords maps, bool irregular_map) {
  if (!irregular_map) {
    const BlocksMapped mapped = map_blocks_as<V, Gather, false>(at, blocks, maps);
    if (mapped.irregular == 0) return mapped;
  }
  return map_blocks_as<V, Gather, true>(at, blocks, maps);
}

// The gather of generic vectors alone, for any target and width. Byte j of 8-byte lane c of the
// block (bytes 8c to 8c + 7) keeps its flag in bit c, so that the flags of one map fill one lane
// as an 8 x 8 bit matrix, row j holding bit c of column c; transposing it leaves bit 8c + j for
// byte 8c + j: the map's word. The maps of a block share the work, one in each 64-bit lane of
// four.
template <class V>
struct GatherPortable {
  static constexpr std::size_t kLanes = sizeof(V) / 8;  // 8-byte lanes of a part
  static constexpr std::size_t kParts = 64 / sizeof(V);
  static_assert(kLanes == 2 || kLanes == 4);
  using Lanes = std::conditional_t<kLanes == 2, U64x2, U64x4>;
  static constexpr std::uint64_t kEveryByte = 0x0101010101010101;

  // Bit c in every byte of the flags of lane c, lane c % kLanes of the result: an AND and an OR
  // a part.
  [[gnu::always_inline]] static Lanes columns(const V (&flags)[kParts]) {
    Lanes lanes{};
    for (std::size_t part = 0; part < kParts; ++part) {
      Lanes bits;
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        bits[lane] = kEveryByte << (kLanes * part + lane);
      }
      lanes |= (Lanes)flags[part] & bits;
    }
    return lanes;
  }

  // The 8 x 8 transpose of bit 8j + c to bit 8c + j in each lane, in three swaps of blocks.
  template <class X>
  [[gnu::always_inline]] static X transposed(X x) {
    X t = (x ^ (x >> 7)) & std::uint64_t{0x00AA00AA00AA00AA};
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & std::uint64_t{0x0000CCCC0000CCCC};
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & std::uint64_t{0x00000000F0F0F0F0};
    return x ^ t ^ (t << 28);
  }

  // The words of matrices in the order of their lanes: row j of each must be the lane's byte j
  // from the low end, which is byte 7 - j in memory on a big-endian target.
  [[gnu::always_inline]] static U64x2 words_of(U64x2 matrices) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const V16 bytes = (V16)matrices;
    matrices = (U64x2)__builtin_shufflevector(bytes, bytes, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                              12, 11, 10, 9, 8);
#endif
    return transposed(matrices);
  }

  [[gnu::always_inline]] static U64x4 words_of(U64x4 matrices) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const U64x2 low = words_of(U64x2{matrices[0], matrices[1]});
    const U64x2 high = words_of(U64x2{matrices[2], matrices[3]});
    return U64x4{low[0], low[1], high[0], high[1]};
#else
    return transposed(matrices);
#endif
  }

  // The words of four maps' lanes, each map's lanes ORed into one matrix first.
  [[gnu::always_inline]] static BlockBits words_of(Lanes a, Lanes b, Lanes c, Lanes d) {
    if constexpr (kLanes == 2) {
      const U64x2 ab = words_of(__builtin_shufflevector(a, b, 0, 2) |
                                __builtin_shufflevector(a, b, 1, 3));
      const U64x2 cd = words_of(__builtin_shufflevector(c, d, 0, 2) |
                                __builtin_shufflevector(c, d, 1, 3));
      return {ab[0], ab[1], cd[0], cd[1]};
    } else {
      const Lanes ab = __builtin_shufflevector(a, b, 0, 4, 2, 6) |
                       __builtin_shufflevector(a, b, 1, 5, 3, 7);  // a01 b01 a23 b23
      const Lanes cd = __builtin_shufflevector(c, d, 0, 4, 2, 6) |
                       __builtin_shufflevector(c, d, 1, 5, 3, 7);
      const U64x4 all = words_of(__builtin_shufflevector(ab, cd, 0, 1, 4, 5) |
                                 __builtin_shufflevector(ab, cd, 2, 3, 6, 7));
      return {all[0], all[1], all[2], all[3]};
    }
  }

  [[gnu::always_inline]] static void words(const V (&a)[kParts], const V (&b)[kParts],
                                           const V (&c)[kParts], const V (&d)[kParts],
                                           BlockBits& bits) {
    bits = words_of(columns(a), columns(b), columns(c), columns(d));
  }

  // The words of a, c and d alone; bits.irregular left as it was.
  [[gnu::always_inline]] static void words(const V (&a)[kParts], const V (&c)[kParts],
                                           const V (&d)[kParts], BlockBits& bits) {
    const BlockBits all = words_of(columns(a), Lanes{}, columns(c), columns(d));
    bits.line_end = all.line_end;
    bits.caller = all.caller;
    bits.space = all.space;
  }
};

// A gather that turns the flags of one map at a time into its word.
template <class One>
struct OneByOne {
  template <class Flags>
  [[gnu::always_inline]] static void words(const Flags& a, const Flags& b, const Flags& c,
                                           const Flags& d, BlockBits& bits) {
    bits = {One::bits(a), One::bits(b), One::bits(c), One::bits(d)};
  }

  template <class Flags>
  [[gnu::always_inline]] static void words(const Flags& a, const Flags& c, const Flags& d,
                                           BlockBits& bits) {
    bits.line_end = One::bits(a);
    bits.caller = One::bits(c);
    bits.space = One::bits(d);
  }
};

#if defined(__SSE2__)
struct Sse2Bits {
  [[gnu::always_inline]] static std::uint64_t bits(const V16 (&flags)[4]) {
    std::uint64_t bits = 0;
    for (unsigned part = 0; part < 4; ++part) {
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8((__m128i)flags[part]));
      bits |= std::uint64_t{mask} << (16 * part);
    }
    return bits;
  }
};
using GatherSse2 = OneByOne<Sse2Bits>;
#endif

#if defined(__AVX2__)
struct Avx2Bits {
  [[gnu::always_inline]] static std::uint64_t bits(const V32 (&flags)[2]) {
    const auto low = static_cast<unsigned>(_mm256_movemask_epi8((__m256i)flags[0]));
    const auto high = static_cast<unsigned>(_mm256_movemask_epi8((__m256i)flags[1]));
    return std::uint64_t{low} | std::uint64_t{high} << 32;
  }
};
using GatherAvx2 = OneByOne<Avx2Bits>;
#endif

#if defined(KORVEN_NEON_GATHER)
// Each flag keeps the bit of its place in its 8 bytes; pairwise additions then sum each 8 bytes
// into one, the 64 bits in order.
struct NeonBits {
  [[gnu::always_inline]] static std::uint64_t bits(const V16 (&flags)[4]) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t weighted[4];
    for (unsigned part = 0; part < 4; ++part) {
      weighted[part] = vandq_u8((uint8x16_t)flags[part], weights);
    }
#if defined(__aarch64__)
    uint8x16_t sums = vpaddq_u8(vpaddq_u8(weighted[0], weighted[1]),
                                vpaddq_u8(weighted[2], weighted[3]));
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
#else
    uint8x8_t halves[4];
    for (unsigned part = 0; part < 4; ++part) {
      halves[part] = vpadd_u8(vget_low_u8(weighted[part]), vget_high_u8(weighted[part]));
    }
    const uint8x8_t sums = vpadd_u8(vpadd_u8(halves[0], halves[1]), vpadd_u8(halves[2], halves[3]));
    return vget_lane_u64(vreinterpret_u64_u8(sums), 0);
#endif
  }
};
using GatherNeon = OneByOne<NeonBits>;
#endif

}  // namespace vector_form

}  // namespace

}  // namespace korven::analysis
