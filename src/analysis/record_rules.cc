/*
 * Ends a progress batch, restarting its record count even when no sink shows it.
 */
#include "analysis/record_rules.h"

namespace korven::analysis {

void hand_over_progress(ScanContext& scan) {
  if (scan.progress_sink != nullptr) {
    show_progress(*scan.progress_sink, scan.progress);
  } else {
    scan.progress.unshown = 0;
  }
}

}  // namespace korven::analysis
