// Reading an opened input at positions of one's choosing, from several threads at once: for the
// parallel scan of a large callers log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/text_input.h"

namespace korven::platform {

// The size of the file behind `in` when it is a regular file; nothing for a pipe, a device,
// memory, or an input already at its end.
std::optional<std::uint64_t> regular_file_size(const InputStream& in);

// The file offset of the next byte `in` would deliver (its unread buffered bytes counted back).
std::optional<std::uint64_t> input_offset(const InputStream& in);

// Drops the buffered bytes and makes `in` go on reading at `offset`.
bool input_seek(InputStream& in, std::uint64_t offset);

// Reads up to bytes.size() bytes at `offset` of the file behind `in`, without moving its own
// position; safe from several threads at once. Returns how many were read (fewer only at the
// file's end), nothing after a read error.
std::optional<std::size_t> read_at(const InputStream& in, std::uint64_t offset,
                                   std::span<char> bytes);

}  // namespace korven::platform
