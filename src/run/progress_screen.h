// The scan's progress on console row 13 (or the row given; 0 shows none): "Processing Caller " at
// column 5, and from column 23 the caller numbers as the scan reports them.
#pragma once

#include <cstddef>
#include <string_view>

#include "analysis/progress_line.h"
#include "platform/console.h"

namespace korven::run {

inline constexpr int kProgressRow = 13;

class ConsoleProgress final : public analysis::ProgressSink {
 public:
  explicit ConsoleProgress(platform::Console& console, int row = kProgressRow)
      : console_(console), row_(row) {}

  // Clears row 13, writes the label and paints it at once.
  void begin() override;
  // Writes the cells, their control bytes as '?', and leaves the cursor after the latest number.
  void show(std::string_view cells, std::size_t latest) override;
  // Lets the console paint when its refresh interval has passed.
  void keep_moving() override;

 private:
  platform::Console& console_;
  int row_;
};

}  // namespace korven::run
