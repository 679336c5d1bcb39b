// Where the blocks of the run's final screen go, so that none is drawn over another.
#pragma once

#include <array>
#include <cstddef>

#include "platform/bulletin_file.h"
#include "platform/console.h"

namespace korven::run {

// The blocks of the final screen, top to bottom: each is a slot of a ScreenLayout.
namespace block {
inline constexpr std::size_t kWaited = 0;  // the waiting line of a wait in vain, from row 5
inline constexpr std::size_t kError = 1;   // the error line, or the waiting line, from row 7
inline constexpr std::size_t kTold = 2;    // below it: what it tells more, one a bulletin
inline constexpr std::size_t kRecovered = kTold + platform::kMaxBulletins;  // row 11
inline constexpr std::size_t kProgress = kRecovered + 1;                    // row 13
inline constexpr std::size_t kNotice = kProgress + 1;                       // row 15
inline constexpr std::size_t kLacked = kNotice + 1;  // rows 21 to 23
inline constexpr std::size_t kCount = kLacked + 3;
}  // namespace block

inline constexpr int kNoticeRow = 15;
// Row 24 says what did not fit; row 25 stays free, so that a terminal does not scroll when the
// run ends with the cursor below the last row used.
inline constexpr int kLastBlockRow = 23;
inline constexpr int kHiddenRow = 24;

// Where the blocks of the final screen are. A block takes its home row unless the block above
// reaches it (or it has none, 0); then it goes below that one, with its gap of blank rows
// between (none between blocks of a kind: the lines below the error line, the ? lines). Placing a block moves the
// blocks below it that it would reach down as far as needed, as they are drawn. A block that
// would pass row 23 is not shown, nor any below it, and row 24 says how many lines did not fit.
struct ScreenLayout {
  struct Slot {
    int top = 0;  // 0: not on the screen
    int rows = 0;
    int home = 0;  // 0: right below the block above
    int gap = 0;  // blank rows above it, below a block of another kind
    bool hidden = false;  // it did not fit
  };
  std::array<Slot, block::kCount> slots{};
  int hidden_lines = 0;
};

// Finds the rows of a block of rows lines at home or below the blocks above it, moving those
// below it down (or off the screen, told on row 24). Returns its first row, or 0 when it does not
// fit: the caller draws it there. A block placed again leaves its earlier rows blank.
int place_block(platform::Console& console, ScreenLayout& layout, std::size_t slot, int home,
                int gap, int rows);
// Takes a block off the screen, its rows blank.
void remove_block(platform::Console& console, ScreenLayout& layout, std::size_t slot);

}  // namespace korven::run
