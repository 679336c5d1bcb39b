// An anonymous pipe as two raw descriptors of this process (C runtime descriptors on Windows),
// for tests of the descriptor calls. Both ends are closed with platform::close_descriptor.
#pragma once

namespace korven::testing {

struct DescriptorPipe {
  int read = -1;
  int write = -1;
};

// A pipe that holds at most a few pages before a writer waits for the reader (64 KiB on
// Linux, 4 KiB asked for on Windows). Both ends -1 when it cannot be made.
DescriptorPipe open_descriptor_pipe();

}  // namespace korven::testing
