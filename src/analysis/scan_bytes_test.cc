#include "analysis/scan_bytes.h"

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

TEST(ScanBytes, MapsWhatTheFastScanLooksFor) {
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

// Maps full of set bits, as left by an earlier, longer stretch.
ByteMaps stale_maps() {
  ByteMaps maps;
  for (auto* map : {&maps.line_ends, &maps.irregular, &maps.caller, &maps.spaces}) {
    map->fill(~std::uint64_t{0});
  }
  return maps;
}

// The vector forms against the plain one on bytes dense with what they look for, at every
// alignment and length, with and without bytes after `to`. The buffers are exactly as large as
// their contents, so a read past the end shows under AddressSanitizer.
TEST(ScanBytes, VectorMapsAgreeWithThePlainOnes) {
  std::mt19937 random(20240601);
  const std::string alphabet = "\r\r\n\n\x1A" "CCALER #x cuL";
  for (int round = 0; round < 4000; ++round) {
    const std::size_t size = round % 50 == 0 ? kMappedBytes + random() % 300 : random() % 700;
    std::vector<char> bytes(size);
    const bool sparse = round % 2 == 0;  // mostly plain text with CR LF, or dense traps
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = sparse && random() % 16 != 0 ? 'x' : alphabet[random() % alphabet.size()];
    }
    const std::size_t from = size == 0 ? 0 : random() % (size + 1);
    const std::size_t to = from + random() % (size - from + 1);
    ByteMaps plain = stale_maps();
    const bool plain_irregular = map_bytes(bytes, from, to, plain, MapForm::kPlain);
    const std::size_t words = (std::min(to - from, kMappedBytes) + 63) / 64;
    for (const MapForm form : {MapForm::kFastest, MapForm::kSse2}) {
      ByteMaps maps = stale_maps();
      ASSERT_EQ(map_bytes(bytes, from, to, maps, form), plain_irregular) << "round " << round;
      for (std::size_t word = 0; word <= words; ++word) {  // with the 0 word after the last
        ASSERT_EQ(maps.line_ends[word], plain.line_ends[word]) << "round " << round << " word " << word;
        ASSERT_EQ(maps.irregular[word], plain.irregular[word]) << "round " << round << " word " << word;
        ASSERT_EQ(maps.caller[word], plain.caller[word]) << "round " << round << " word " << word;
        ASSERT_EQ(maps.spaces[word], plain.spaces[word]) << "round " << round << " word " << word;
      }
    }
    ASSERT_EQ(plain.line_ends[words] | plain.irregular[words] | plain.caller[words] | plain.spaces[words], 0u);
  }
}

}  // namespace
}  // namespace korven::analysis
