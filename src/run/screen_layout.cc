/*
 * Keeps the blocks of the final screen in slot order between the banner and row 23, shifting lower
 * blocks down when one above them needs the room. place_block first works out the rows, then
 * blanks what no longer fits, then moves what stays; the caller draws the new block at the row
 * returned. The ScreenLayout carries rows and the hidden-line count from call to call, so one
 * layout must stay with one console.
 */
#include "run/screen_layout.h"

#include <algorithm>
#include <string_view>

namespace korven::run {

namespace {

// With no block above, one of home 0 and gap 1 goes to row 4 + 1 + 1 = 6.
constexpr int kBannerEnd = 4;

// Blocks of a kind follow each other without a blank row.
std::size_t kind_of(std::size_t slot) {
  if (slot >= block::kTold && slot < block::kRecovered) return block::kTold;
  if (slot >= block::kLacked) return block::kLacked;
  return slot;
}

void clear_rows(platform::Console& console, int from, int count) {
  for (int row = from; row < from + count; ++row) {
    platform::console_move(console, 1, row);
    platform::console_clear_to_end_of_row(console);
  }
}

// Row 24: "N more lines do not fit on the screen".
void tell_hidden(platform::Console& console, int lines) {
  std::array<char, 12> digits{};
  std::size_t start = digits.size();
  // Filled from the end: 12 stores '2', then '1' before it. The loop runs once even for 0.
  do {
    digits[--start] = static_cast<char>('0' + lines % 10);
    lines /= 10;
  } while (lines > 0 && start > 0);
  const std::string_view number(digits.data() + start, digits.size() - start);
  const bool one = number == "1";
  // Kept so that the cursor returns to where it was once row 24 is written.
  const int column = console.column;
  const int row = console.row;
  platform::console_move(console, 1, kHiddenRow);
  platform::console_clear_to_end_of_row(console);
  platform::console_write(console, number);
  platform::console_write(console, one ? " more line does not fit on the screen"
                                       : " more lines do not fit on the screen");
  platform::console_move(console, column, row);
}

}  // namespace

void remove_block(platform::Console& console, ScreenLayout& layout, std::size_t slot) {
  ScreenLayout::Slot& gone = layout.slots[slot];
  // The rows must be blanked before top is reset, as top tells where they are.
  if (gone.top != 0) clear_rows(console, gone.top, gone.rows);
  gone.top = 0;
}

int place_block(platform::Console& console, ScreenLayout& layout, std::size_t slot, int home,
                int gap, int rows) {
  remove_block(console, layout, slot);
  layout.slots[slot] = {0, rows, home, gap, false};
  // The rows of every block from the top: none moves up, and from the first that does not fit
  // none is shown.
  std::array<int, block::kCount> tops{};
  int above_end = kBannerEnd;
  std::size_t above = block::kCount;
  bool full = false;
  for (std::size_t index = 0; index < block::kCount; ++index) {
    const ScreenLayout::Slot& each = layout.slots[index];
    // Checked before the skip below: a hidden block has top 0, yet still keeps later blocks off
    // the screen.
    full = full || each.hidden;
    if (each.top == 0 && index != slot) continue;
    const int blank = above != block::kCount && kind_of(above) == kind_of(index) ? 0 : each.gap;
    // With above_end 13, home 13 and gap 1, the row is 13 + 1 + 1 = 15.
    const int top = std::max(each.home > above_end ? each.home : above_end + 1 + blank, each.top);
    full = full || top + each.rows - 1 > kLastBlockRow;
    if (full) continue;
    tops[index] = top;
    above_end = top + each.rows - 1;
    above = index;
  }
  const int hidden_before = layout.hidden_lines;
  for (std::size_t index = 0; index < block::kCount; ++index) {
    ScreenLayout::Slot& each = layout.slots[index];
    if ((each.top == 0 && index != slot) || tops[index] != 0) continue;
    remove_block(console, layout, index);
    each.hidden = true;
    layout.hidden_lines += each.rows;
  }
  // Moved down the lowest first, each into rows that are free by then.
  for (std::size_t index = block::kCount; index-- > 0;) {
    ScreenLayout::Slot& each = layout.slots[index];
    // The placed block is left out, since its old rows are already blank and the caller draws the
    // new ones.
    if (index == slot || each.top == 0 || tops[index] == each.top) continue;
    platform::console_move_rows_down(console, each.top, each.rows, tops[index]);
    each.top = tops[index];
  }
  layout.slots[slot].top = tops[slot];
  if (layout.hidden_lines != hidden_before) tell_hidden(console, layout.hidden_lines);
  return tops[slot];
}

}  // namespace korven::run
