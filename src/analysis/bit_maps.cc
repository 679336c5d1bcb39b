/*
 * Sorts up to 16 KiB of bytes into four parallel bit maps and a list of possible caller-marker
 * starts, and searches such maps for set bits. map_bytes gives whole 64-byte blocks to the vector
 * routine map_blocks picks, then bits_plainly does the remainder a byte at a time, so both must
 * agree on each bit. They fill the same ByteMaps, where bit 0 of word 0 stands for `from`, not for
 * the buffer's start. The two searches at the end only read a finished map.
 */
#include "analysis/bit_maps.h"

#include <algorithm>
#include <bit>

#include "analysis/bit_maps_vector.h"
#include "platform/dos_text.h"

namespace korven::analysis {

namespace {

using platform::kCarriageReturn;
using platform::kEndOfText;
constexpr char kCallerFirst = kCallerMarker.front();
constexpr char kCallerLast = kCallerMarker.back();
constexpr std::size_t kCallerLastOffset = kCallerMarker.size() - 1;
// One test for a space, then for the second character, serves all three markers only while each
// begins with a space.
static_assert(kCalledAtMarker[0] == ' ' && kUsingNodeMarker[0] == ' ' &&
              kLocalLogonMarker[0] == ' ');
constexpr char kCalledAtSecond = kCalledAtMarker[1];
constexpr char kUsingNodeSecond = kUsingNodeMarker[1];
constexpr char kLocalLogonSecond = kLocalLogonMarker[1];

// Bytes a block of 64 needs readable beyond itself.
constexpr std::size_t kLookahead = kCallerLastOffset;

// `count` is at most 64, since `i` shifts a 64-bit word, and `at + count` must not pass the end of
// `bytes`.
BlockBits bits_plainly(std::span<const char> bytes, std::size_t at, std::size_t count) {
  BlockBits bits{};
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

void store(ByteMaps& maps, std::size_t word, const BlockBits& bits) {
  maps.line_ends[word] = bits.line_end;
  maps.irregular[word] = bits.irregular;
  maps.caller[word] = bits.caller;
  maps.spaces[word] = bits.space;
}

void clear_word(ByteMaps& maps, std::size_t word) {
  maps.line_ends[word] = 0;
  maps.irregular[word] = 0;
  maps.caller[word] = 0;
  maps.spaces[word] = 0;
}

// The form a scan uses: the build's choice (KORVEN_VECTOR).
MapForm built_form() {
#if defined(KORVEN_VECTOR_OFF)
  return MapForm::kPlain;
#elif defined(KORVEN_VECTOR_PORTABLE)
  return MapForm::kPortable;
#elif defined(KORVEN_VECTOR_PORTABLE_BASELINE)
  return MapForm::kPortableBaseline;
#else
  return MapForm::kNative;
#endif
}

// Maps whole blocks of 64 bytes at `at` into words 0 to blocks - 1 the way `form` says, and
// lists their starts; `mapped` tells how many blocks it mapped (none for kPlain).
BlocksMapped map_blocks(const char* at, std::size_t blocks, ByteMaps& maps, MapForm form,
                        bool irregular_map, std::size_t& mapped) {
  static const bool native_runs = native_maps_run_here();
  const MapWords words{maps.line_ends.data(), maps.irregular.data(), maps.caller.data(),
                       maps.spaces.data(), maps.starts.data()};
  // Resolved first, so the tests below see a concrete form. Without the native unit, kNative falls
  // through to the baseline vectors and kPortable to the 16-byte portable ones.
  if (form == MapForm::kBuilt) form = built_form();
  mapped = blocks;
  if (form == MapForm::kNative && native_runs) {
    return map_blocks_native(at, blocks, words, irregular_map);
  }
  if (form == MapForm::kPortable && native_runs) {
    return map_blocks_generic_native(at, blocks, words, irregular_map);
  }
  if (form == MapForm::kPortable || form == MapForm::kPortableBaseline) {
    return vector_form::map_blocks<vector_form::V16, vector_form::GatherPortable<vector_form::V16>>(
        at, blocks, words, irregular_map);
  }
#if defined(__SSE2__)
  // The target's baseline vectors, for a processor without the native unit.
  if (form != MapForm::kPlain) {
    return vector_form::map_blocks<vector_form::V16, vector_form::GatherSse2>(at, blocks, words,
                                                                             irregular_map);
  }
#elif defined(KORVEN_NEON_GATHER)
  if (form != MapForm::kPlain) {
    return vector_form::map_blocks<vector_form::V16, vector_form::GatherNeon>(at, blocks, words,
                                                                             irregular_map);
  }
#endif
  mapped = 0;
  return {0, 0};
}

}  // namespace

bool map_bytes(std::span<const char> bytes, std::size_t from, std::size_t to, ByteMaps& maps,
               MapForm form) {
  // `from` must exceed neither `to` nor the size, or the unsigned subtractions below wrap.
  to = std::min({to, bytes.size(), from + kMappedBytes});
  // Whole blocks whose lookahead lies within bytes may go the vector way; the rest one byte at a
  // time, after them.
  const std::size_t readable = bytes.size() - from;
  const std::size_t whole = (to - from) / 64;
  // With 7 bytes of lookahead, 134 readable bytes allow (134 - 7) / 64 = 1 block, though two would
  // fit; 135 allow both. The test before the subtraction keeps it from wrapping on short input.
  const std::size_t safe = readable >= kLookahead ? (readable - kLookahead) / 64 : 0;
  const std::size_t blocks = std::min(whole, safe);
  // Takes the blocks' result by value, so a second run continues the starts list from the blocks'
  // own count.
  const auto map_rest = [&](std::size_t word, BlocksMapped mapped) {
    for (; from + 64 * word < to; ++word) {
      const std::size_t at = from + 64 * word;
      const BlockBits bits = bits_plainly(bytes, at, std::min<std::size_t>(64, to - at));
      store(maps, word, bits);
      mapped.irregular |= bits.irregular;
      mapped.starts = list_word(bits.caller, word, maps.starts.data(), mapped.starts);
    }
    // After a full window `word` is 256, the spare last index of the maps.
    clear_word(maps, word);
    return mapped;
  };
  std::size_t word = 0;
  const BlocksMapped in_blocks = map_blocks(bytes.data() + from, blocks, maps, form, false, word);
  BlocksMapped mapped = map_rest(word, in_blocks);
  // Take 243 bytes whose only irregular byte is a CR at the end: words 0 to 2 come from blocks
  // that found none, so their irregular words may still hold an earlier stretch's bits. With
  // `word` 0 there are no such words.
  if (in_blocks.irregular == 0 && mapped.irregular != 0 && word > 0) {
    // An irregular byte in the rest alone: the blocks' irregular map is made after all.
    const BlocksMapped again = map_blocks(bytes.data() + from, blocks, maps, form, true, word);
    mapped = map_rest(word, again);
  }
  maps.start_count = mapped.starts;
  return mapped.irregular != 0;
}

std::size_t next_bit_far(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  // Starts at the next word because bits_from has already covered the rest of the word holding
  // `from`. The bit found may lie at or past `to`, hence the min.
  for (std::size_t word = from / 64 + 1; 64 * word < to; ++word) {
    if (map[word] != 0) {
      return std::min(to, 64 * word + static_cast<std::size_t>(std::countr_zero(map[word])));
    }
  }
  return to;
}

// Walks back a word at a time. With bits 3 and 4000 set and the range [0, 3999), word 62 keeps
// only its low 31 bits, which drops 4000; word 0 then gives 3, and the result is 4.
std::size_t after_last_bit(std::span<const std::uint64_t> map, std::size_t from, std::size_t to) {
  while (to > from) {
    const std::size_t word = (to - 1) / 64;
    std::uint64_t bits = map[word];
    const std::size_t used = to - 64 * word;  // bits of this word below `to`
    // A full word skips the mask, as a shift by 64 is undefined.
    if (used < 64) bits &= (std::uint64_t{1} << used) - 1;
    if (bits != 0) {
      const std::size_t found = 64 * word + 63 - static_cast<std::size_t>(std::countl_zero(bits));
      // The word holding `from` may have its last bit below it: bit 10 in the range [20, 30) gives
      // 20, not 11.
      return std::max(from, found + 1);
    }
    to = 64 * word;
  }
  return from;
}

}  // namespace korven::analysis
