#include "analysis/record_rules.h"

namespace korven::analysis {

void hand_over_progress(ScanContext& scan) {
  if (scan.console != nullptr) {
    show_progress(*scan.console, scan.progress);
  } else {
    scan.progress.unshown = 0;
  }
}

}  // namespace korven::analysis
