#include "analysis/bit_maps.h"

#include <algorithm>
#include <bit>

#include "platform/dos_text.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace korven::analysis {

namespace {

using platform::kCarriageReturn;
using platform::kEndOfText;
constexpr char kCallerFirst = kCallerMarker.front();
constexpr char kCallerLast = kCallerMarker.back();
constexpr std::size_t kCallerLastOffset = kCallerMarker.size() - 1;
static_assert(kCalledAtMarker[0] == ' ' && kUsingNodeMarker[0] == ' ' &&
              kLocalLogonMarker[0] == ' ');
constexpr char kCalledAtSecond = kCalledAtMarker[1];
constexpr char kUsingNodeSecond = kUsingNodeMarker[1];
constexpr char kLocalLogonSecond = kLocalLogonMarker[1];

// Bytes a block of 64 needs readable beyond itself.
constexpr std::size_t kLookahead = kCallerLastOffset;

struct Bits {
  std::uint64_t line_end, irregular, caller, space;
};

Bits bits_plainly(std::span<const char> bytes, std::size_t at, std::size_t count) {
  Bits bits{};
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i;
    const char byte = bytes[p];
    const std::uint64_t bit = std::uint64_t{1} << i;
    const bool next_exists = p + 1 < size;
    if (byte == '\n') bits.line_end |= bit;
    if (byte == kEndOfText || (byte == kCarriageReturn && (!next_exists || bytes[p + 1] != '\n'))) {
      bits.irregular |= bit;
    }
    if (byte == kCallerFirst && p + kCallerLastOffset < size &&
        bytes[p + kCallerLastOffset] == kCallerLast) {
      bits.caller |= bit;
    }
    if (byte == ' ' && next_exists &&
        (bytes[p + 1] == kCalledAtSecond || bytes[p + 1] == kUsingNodeSecond ||
         bytes[p + 1] == kLocalLogonSecond)) {
      bits.space |= bit;
    }
  }
  return bits;
}

void store(ByteMaps& maps, std::size_t word, const Bits& bits) {
  maps.line_ends[word] = bits.line_end;
  maps.irregular[word] = bits.irregular;
  maps.caller[word] = bits.caller;
  maps.spaces[word] = bits.space;
}

#if defined(__SSE2__)

__m128i load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

std::uint64_t mask16(__m128i flags) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(flags)));
}

// The bits of the 16 bytes at `at`; reads 16 + kLookahead bytes.
Bits bits16(const char* at) {
  const __m128i here = load16(at);
  const __m128i next = load16(at + 1);
  const __m128i last = load16(at + kCallerLastOffset);
  const __m128i line_end = _mm_cmpeq_epi8(here, _mm_set1_epi8('\n'));
  const __m128i irregular =
      _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('\n')),
                                    _mm_cmpeq_epi8(here, _mm_set1_epi8(kCarriageReturn))),
                   _mm_cmpeq_epi8(here, _mm_set1_epi8(kEndOfText)));
  const __m128i caller = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(kCallerFirst)),
                                       _mm_cmpeq_epi8(last, _mm_set1_epi8(kCallerLast)));
  const __m128i second =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(kCalledAtSecond)),
                                _mm_cmpeq_epi8(next, _mm_set1_epi8(kUsingNodeSecond))),
                   _mm_cmpeq_epi8(next, _mm_set1_epi8(kLocalLogonSecond)));
  const __m128i space = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(' ')), second);
  return {mask16(line_end), mask16(irregular), mask16(caller), mask16(space)};
}

Bits bits64_sse2(const char* at) {
  Bits bits{};
  for (unsigned part = 0; part < 4; ++part) {
    const Bits b = bits16(at + 16 * part);
    bits.line_end |= b.line_end << (16 * part);
    bits.irregular |= b.irregular << (16 * part);
    bits.caller |= b.caller << (16 * part);
    bits.space |= b.space << (16 * part);
  }
  return bits;
}

std::uint64_t map_blocks_sse2(const char* at, std::size_t blocks, ByteMaps& maps) {
  std::uint64_t irregular = 0;
  for (std::size_t word = 0; word < blocks; ++word) {
    const Bits bits = bits64_sse2(at + 64 * word);
    store(maps, word, bits);
    irregular |= bits.irregular;
  }
  return irregular;
}

#if defined(__x86_64__)

#define KORVEN_AVX2 __attribute__((target("avx2")))

KORVEN_AVX2 __m256i load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

KORVEN_AVX2 __m256i equal32(__m256i bytes, char value) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(value));
}

KORVEN_AVX2 std::uint64_t mask32(__m256i flags) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(flags)));
}

// The bits of the 32 bytes at `at`; reads 32 + kLookahead bytes.
KORVEN_AVX2 Bits bits32(const char* at) {
  const __m256i here = load32(at);
  const __m256i next = load32(at + 1);
  const __m256i last = load32(at + kCallerLastOffset);
  const __m256i irregular = _mm256_or_si256(
      _mm256_andnot_si256(equal32(next, '\n'), equal32(here, kCarriageReturn)),
      equal32(here, kEndOfText));
  const __m256i caller = _mm256_and_si256(equal32(here, kCallerFirst), equal32(last, kCallerLast));
  const __m256i second = _mm256_or_si256(
      _mm256_or_si256(equal32(next, kCalledAtSecond), equal32(next, kUsingNodeSecond)),
      equal32(next, kLocalLogonSecond));
  const __m256i space = _mm256_and_si256(equal32(here, ' '), second);
  return {mask32(equal32(here, '\n')), mask32(irregular), mask32(caller), mask32(space)};
}

KORVEN_AVX2 std::uint64_t map_blocks_avx2(const char* at, std::size_t blocks, ByteMaps& maps) {
  std::uint64_t irregular = 0;
  for (std::size_t word = 0; word < blocks; ++word) {
    const Bits low = bits32(at + 64 * word);
    const Bits high = bits32(at + 64 * word + 32);
    const Bits bits = {low.line_end | high.line_end << 32, low.irregular | high.irregular << 32,
                       low.caller | high.caller << 32, low.space | high.space << 32};
    store(maps, word, bits);
    irregular |= bits.irregular;
  }
  return irregular;
}

#undef KORVEN_AVX2

#endif  // __x86_64__

#endif  // __SSE2__

void clear_word(ByteMaps& maps, std::size_t word) {
  maps.line_ends[word] = 0;
  maps.irregular[word] = 0;
  maps.caller[word] = 0;
  maps.spaces[word] = 0;
}

// Maps whole blocks of 64 bytes at `at` into words 0 to blocks - 1 the way `form` says;
// returns the irregular bits of all of them together, and how many blocks it mapped.
std::uint64_t map_blocks(const char* at, std::size_t blocks, ByteMaps& maps, MapForm form,
                         std::size_t& mapped) {
  mapped = blocks;
#if defined(__x86_64__)
  static const bool have_avx2 = __builtin_cpu_supports("avx2");
  if (form == MapForm::kFastest && have_avx2) return map_blocks_avx2(at, blocks, maps);
#endif
#if defined(__SSE2__)
  if (form != MapForm::kPlain) return map_blocks_sse2(at, blocks, maps);
#else
  (void)at;
  (void)maps;
  (void)form;
#endif
  mapped = 0;
  return 0;
}

}  // namespace

bool map_bytes(std::span<const char> bytes, std::size_t from, std::size_t to, ByteMaps& maps,
               MapForm form) {
  to = std::min({to, bytes.size(), from + kMappedBytes});
  // Whole blocks whose lookahead lies within bytes may go the vector way.
  const std::size_t readable = bytes.size() - from;
  const std::size_t whole = (to - from) / 64;
  const std::size_t safe = readable >= kLookahead ? (readable - kLookahead) / 64 : 0;
  std::size_t word = 0;
  std::uint64_t irregular = map_blocks(bytes.data() + from, std::min(whole, safe), maps, form, word);
  for (; from + 64 * word < to; ++word) {
    const std::size_t at = from + 64 * word;
    const Bits bits = bits_plainly(bytes, at, std::min<std::size_t>(64, to - at));
    store(maps, word, bits);
    irregular |= bits.irregular;
  }
  clear_word(maps, word);
  return irregular != 0;
}

std::size_t list_set_bits(std::span<const std::uint64_t> map, std::size_t words,
                          std::span<std::uint16_t, kBitListSize> out) {
  // The first bit of each word is written whether or not there is one, so that a sparse map
  // costs almost no branches; only a word with more bits loops.
  std::size_t count = 0;
  for (std::size_t word = 0; word < words; ++word) {
    std::uint64_t bits = map[word];
    const auto base = static_cast<std::uint16_t>(64 * word);
    out[count] = static_cast<std::uint16_t>(base + std::countr_zero(bits));
    count += bits != 0 ? 1 : 0;
    for (bits &= bits - 1; bits != 0; bits &= bits - 1) {
      out[count++] = static_cast<std::uint16_t>(base + std::countr_zero(bits));
    }
  }
  return count;
}

std::size_t next_bit_far(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  for (std::size_t word = from / 64 + 1; 64 * word < to; ++word) {
    if (map[word] != 0) {
      return std::min(to, 64 * word + static_cast<std::size_t>(std::countr_zero(map[word])));
    }
  }
  return to;
}

std::size_t after_last_bit(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  while (to > from) {
    const std::size_t word = (to - 1) / 64;
    std::uint64_t bits = map[word];
    const std::size_t used = to - 64 * word;  // bits of this word below `to`
    if (used < 64) bits &= (std::uint64_t{1} << used) - 1;
    if (bits != 0) {
      const std::size_t found = 64 * word + 63 - static_cast<std::size_t>(std::countl_zero(bits));
      return std::max(from, found + 1);
    }
    to = 64 * word;
  }
  return from;
}

}  // namespace korven::analysis
