#include "analysis/bit_maps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korven::analysis {
namespace {

// Bit i of a map, as 0 or 1.
int bit(const std::array<std::uint64_t, ByteMaps::kWords>& map, std::size_t i) {
  return static_cast<int>(map[i / 64] >> (i % 64) & 1);
}

TEST(BitMaps, MapsWhatTheFastScanLooksFor) {
  const std::string text = "CALLER #1\r\nA called\r\r\x1A using\rLOG LOCAL\r";
  const std::vector<char> bytes(text.begin(), text.end());
  ByteMaps maps{};
  EXPECT_TRUE(map_bytes(bytes, 0, bytes.size(), maps, MapForm::kPlain));
  std::string line_ends, irregular, caller, spaces;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    line_ends += static_cast<char>('0' + bit(maps.line_ends, i));
    irregular += static_cast<char>('0' + bit(maps.irregular, i));
    caller += static_cast<char>('0' + bit(maps.caller, i));
    spaces += static_cast<char>('0' + bit(maps.spaces, i));
  }
  // Line end at 10; irregular: CR before CR, CR before Ctrl-Z, Ctrl-Z, CR before 'L', CR at the
  // end; "CALLER #" at 0; a space before 'c', 'u' and 'L' at 12, 22 and 32.
  EXPECT_EQ(line_ends, "000000000010000000000000000000000000000");
  EXPECT_EQ(irregular, "000000000000000000011100000010000000001");
  EXPECT_EQ(caller, "100000000000000000000000000000000000000");
  EXPECT_EQ(spaces, "000000000000100000000010000000001000000");
}

// The starts map_bytes listed.
std::vector<std::uint16_t> listed_starts(const ByteMaps& maps) {
  return std::vector<std::uint16_t>(maps.starts.begin(),
                                    maps.starts.begin() + static_cast<long>(maps.start_count));
}

// The set bits of map[0, words), one at a time.
std::vector<std::uint16_t> set_bits(const std::array<std::uint64_t, ByteMaps::kWords>& map,
                                    std::size_t words) {
  std::vector<std::uint16_t> bits;
  for (std::size_t i = 0; i < 64 * words; ++i) {
    if (bit(map, i) != 0) bits.push_back(static_cast<std::uint16_t>(i));
  }
  return bits;
}

// Maps full of set bits, as left by an earlier, longer stretch.
ByteMaps stale_maps() {
  ByteMaps maps;
  for (auto* map : {&maps.line_ends, &maps.irregular, &maps.caller, &maps.spaces}) {
    map->fill(~std::uint64_t{0});
  }
  maps.starts.fill(0xFFFF);
  maps.start_count = kBitListSize;
  return maps;
}

constexpr MapForm kVectorForms[] = {MapForm::kBuilt, MapForm::kNative, MapForm::kBaseline,
                                    MapForm::kPortable, MapForm::kPortableBaseline};

// Every vector form's maps of bytes[from, to) against the plain ones, the word after the last
// included; `what` names the case.
void expect_maps_as_plain(const std::vector<char>& bytes, std::size_t from, std::size_t to,
                          const std::string& what) {
  ByteMaps plain = stale_maps();
  const bool plain_irregular = map_bytes(bytes, from, to, plain, MapForm::kPlain);
  const std::size_t words = (std::min(to - from, kMappedBytes) + 63) / 64;
  ASSERT_EQ(plain.line_ends[words] | plain.irregular[words] | plain.caller[words] |
                plain.spaces[words],
            0u)
      << what;
  ASSERT_EQ(listed_starts(plain), set_bits(plain.caller, words)) << what;
  for (const MapForm form : kVectorForms) {
    ByteMaps maps = stale_maps();
    const std::string how = what + ", form " + std::to_string(static_cast<int>(form));
    ASSERT_EQ(map_bytes(bytes, from, to, maps, form), plain_irregular) << how;
    for (std::size_t word = 0; word <= words; ++word) {
      ASSERT_EQ(maps.line_ends[word], plain.line_ends[word]) << how << ", word " << word;
      // Made only where an irregular byte stood, but then whole: no stale bit left.
      if (plain_irregular || word == words) {
        ASSERT_EQ(maps.irregular[word], plain.irregular[word]) << how << ", word " << word;
      }
      ASSERT_EQ(maps.caller[word], plain.caller[word]) << how << ", word " << word;
      ASSERT_EQ(maps.spaces[word], plain.spaces[word]) << how << ", word " << word;
    }
    ASSERT_EQ(listed_starts(maps), listed_starts(plain)) << how;
  }
}

// Bytes that a classification could mistake for those it looks for: NUL, and each looked-for
// byte with its high bit set (a signed or masked comparison would take 0x8A for a line end).
const std::string kLookalikes = std::string("\0\x80\xFF\x8A\x8D\x9A\xA0\xC3\xA3\xE3\xF5\xCC", 12);

// The vector forms against the plain one on bytes dense with what they look for, at every
// alignment and length, with and without bytes after `to`. The buffers are exactly as large as
// their contents, so a read past the end shows under AddressSanitizer.
TEST(BitMaps, VectorMapsAgreeWithThePlainOnes) {
  std::mt19937 random(20240601);
  const std::string alphabet = "\r\r\n\n\x1A" "CCALER #x cuL" + kLookalikes;
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = round % 50 == 0 ? kMappedBytes + random() % 300 : random() % 700;
    std::vector<char> bytes(size);
    const bool sparse = round % 2 == 0;  // mostly plain text with CR LF, or dense traps
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = sparse && random() % 16 != 0 ? 'x' : alphabet[random() % alphabet.size()];
    }
    const std::size_t from = size == 0 ? 0 : random() % (size + 1);
    const std::size_t to = from + random() % (size - from + 1);
    expect_maps_as_plain(bytes, from, to, "round " + std::to_string(round));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// One stretch with every trap, mapped from every offset to every end: each trap then falls at
// every place of a vector, of a 64-byte block, and at the edge of the bytes readable.
TEST(BitMaps, VectorMapsAgreeFromEveryOffsetToEveryEnd) {
  std::string text = "CALLER #1\r\nA B called at 01:02:03 on 01/02/03 using Node 1\r\n";
  text += "x\rCALLER #\r\n\x1A\r\r\n LOCAL LOG ON\r" + kLookalikes + "CALLER\x80#";
  text += std::string(70, 'y') + " u\n CALLER #\r";
  const std::vector<char> bytes(text.begin(), text.end());
  for (std::size_t from = 0; from <= bytes.size(); ++from) {
    for (std::size_t to = from; to <= bytes.size(); ++to) {
      expect_maps_as_plain(bytes, from, to, "from " + std::to_string(from) + " to " + std::to_string(to));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Each map's bit alone at every place of three blocks, the others' bits none or all: a gather
// that puts a lane's or a map's bits in another's place (a wrong order of lanes, of maps, or of
// bytes on a big-endian target) shows at the first place it moves.
TEST(BitMaps, EachBitOfEachMapLandsInItsPlace) {
  struct Trap {
    const char* name;
    std::string bytes;  // the first byte is the one whose bit is set
  };
  const Trap traps[] = {
      {"line end", "\n"}, {"stray CR", "\rx"}, {"Ctrl-Z", "\x1A"}, {"caller", "CALLER #"},
      {"space before c", " c"}, {"space before u", " u"}, {"space before L", " L"},
  };
  for (const char background : {'x', '\n'}) {
    for (const Trap& trap : traps) {
      for (std::size_t place = 0; place < 3 * 64; ++place) {
        std::string text(3 * 64 + 16, background);
        text.replace(place, trap.bytes.size(), trap.bytes);
        const std::vector<char> bytes(text.begin(), text.end());
        expect_maps_as_plain(bytes, 0, 3 * 64,
                             std::string(trap.name) + " at " + std::to_string(place) +
                                 (background == 'x' ? "" : " among line ends"));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

using Map = std::array<std::uint64_t, ByteMaps::kWords>;

Map map_of(std::initializer_list<std::size_t> bits) {
  Map map{};
  for (std::size_t i : bits) map[i / 64] |= std::uint64_t{1} << (i % 64);
  return map;
}

// The answers of the navigation, found one bit at a time.
std::size_t next_bit_slowly(const Map& map, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (bit(map, i) != 0) return i;
  }
  return to;
}

std::size_t after_last_bit_slowly(const Map& map, std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i) {
    if (bit(map, i - 1) != 0) return i;
  }
  return from;
}

TEST(BitMaps, NavigationAtWordEdges) {
  struct Case {
    std::initializer_list<std::size_t> bits;
    std::size_t from, to, next, after_last;
  };
  constexpr std::size_t kEnd = kMappedBytes;
  const Case cases[] = {
      {{}, 0, kEnd, kEnd, 0},                   // nothing set
      {{5}, 5, 6, 5, 6},                         // the bit at `from` counts
      {{5}, 0, 5, 5, 0},                         // the bit at `to` does not
      {{63, 64}, 0, 64, 63, 64},                 // the last bit of a word
      {{63, 64}, 64, 200, 64, 65},               // the first bit of the next one
      {{3, 4000}, 4, kEnd, 4000, 4001},          // far beyond the first 64 bits
      {{3, 4000}, 0, 3999, 3, 4},                // far back
      {{kEnd - 1}, 0, kEnd, kEnd - 1, kEnd},     // the last bit a map can have
      {{10}, 20, 20, 20, 20},                    // an empty range
      {{10}, 30, 20, 20, 30},                    // a reversed one
  };
  for (const Case& c : cases) {
    const Map map = map_of(c.bits);
    SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
    EXPECT_EQ(next_bit(map, c.from, c.to), c.next);
    EXPECT_EQ(after_last_bit(map, c.from, c.to), c.after_last);
  }
}

TEST(BitMaps, NavigationAgreesWithABitByBitSearch) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Map map{};
    const std::size_t density = 1 + random() % 200;  // one bit in `density`, on average
    for (std::size_t i = 0; i < kMappedBytes; ++i) {
      if (random() % density == 0) map[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    for (int query = 0; query < 50; ++query) {
      const std::size_t from = random() % (kMappedBytes + 1);
      const std::size_t to = from + random() % (kMappedBytes - from + 1);
      ASSERT_EQ(next_bit(map, from, to), next_bit_slowly(map, from, to)) << from << " " << to;
      ASSERT_EQ(after_last_bit(map, from, to), after_last_bit_slowly(map, from, to))
          << from << " " << to;
    }
  }
}

// Every form lists every start of a window as dense with them as a log can be (half its bytes:
// seven 'C' before seven '#'), more than two a word, up to a full window.
TEST(BitMaps, DenseStartsAreAllListed) {
  std::string text;
  while (text.size() < kMappedBytes + 100) text += "CCCCCCC#######";
  const std::vector<char> bytes(text.begin(), text.end());
  for (const std::size_t from : {std::size_t{0}, std::size_t{5}}) {
    for (const MapForm form : {MapForm::kPlain, MapForm::kNative, MapForm::kPortable,
                               MapForm::kPortableBaseline}) {
      ByteMaps maps = stale_maps();
      map_bytes(bytes, from, from + kMappedBytes, maps, form);
      ASSERT_GT(maps.start_count, kMappedBytes / 2 - 8) << static_cast<int>(form);
      ASSERT_EQ(listed_starts(maps), set_bits(maps.caller, ByteMaps::kWords - 1))
          << static_cast<int>(form);
    }
  }
}

// An irregular byte only among the last bytes, mapped one at a time after the vector blocks:
// the blocks' irregular map is then made all the same, without the stale bits of before.
TEST(BitMaps, AnIrregularByteAfterTheBlocksMakesTheirIrregularMapToo) {
  std::string text = std::string(200, 'x') + "\r\n" + std::string(40, 'y') + "\r";
  const std::vector<char> bytes(text.begin(), text.end());
  for (const MapForm form : kVectorForms) {
    ByteMaps maps = stale_maps();
    ASSERT_TRUE(map_bytes(bytes, 0, bytes.size(), maps, form));
    EXPECT_EQ(maps.irregular[0] | maps.irregular[1] | maps.irregular[2], 0u);
    EXPECT_EQ(maps.irregular[3], std::uint64_t{1} << (bytes.size() - 1 - 192));
  }
}

}  // namespace
}  // namespace korven::analysis
