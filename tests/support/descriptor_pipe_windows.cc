/*
 * Makes the pipe with _pipe(): binary, so bytes pass untranslated, and not inherited by child
 * processes.
 */
#include <fcntl.h>
#include <io.h>

#include "tests/support/descriptor_pipe.h"

namespace korven::testing {

DescriptorPipe open_descriptor_pipe() {
  int ends[2];
  if (_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) return {};
  return {ends[0], ends[1]};
}

}  // namespace korven::testing
