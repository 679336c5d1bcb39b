// The calls of the POSIX realisations that POSIX itself does not have: on Linux its own
// (posix_extras_linux.cc), elsewhere a portable stand-in that answers as a kernel without the
// feature does (posix_extras_portable.cc), so that the callers' fallbacks, which a Linux kernel may
// also need, are the only ones. -DKORVEN_POSIX_FALLBACKS=ON builds the stand-ins on Linux too.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace korven::platform::posix_extras {

// An open anonymous file in folder (O_TMPFILE), written only; -1 with errno set where the folder
// or the system has none (EOPNOTSUPP).
int open_anonymous_file(const char* folder);

// Gives an anonymous file the name path (linkat AT_EMPTY_PATH, else through /proc/self/fd).
// False with errno set: EEXIST where path exists.
bool name_anonymous_file(int descriptor, const char* path);

// Renames from to to, failing with EEXIST where to exists (renameat2 RENAME_NOREPLACE); -1 with
// EINVAL where the file system cannot.
int rename_without_replacing(const char* from, const char* to);

// Exchanges the files at two names in one step (renameat2 RENAME_EXCHANGE); -1 with EINVAL where
// the file system cannot.
int exchange_names(const char* first, const char* second);

// A descriptor that holds the file at path without reading it (O_PATH), close-on-exec; -1 where
// it cannot be had.
int hold_file(const char* path);

// Starts writing the data of the file open as descriptor to the disk, without waiting
// (sync_file_range); nothing where the system cannot. Not a flush: a later fsync makes it
// durable, and waits less.
void start_writing_back(int descriptor);

// How many processors this process may run on (sched_getaffinity); 0 where not known.
unsigned affinity_processors();

// The calling thread's processors as the system keeps them (sched_getaffinity), into mask; how
// many they are, 0 where not known or mask has too little room.
unsigned thread_affinity(std::span<unsigned char> mask);

// Keeps the calling thread on the processor that `index` names among those of mask (as
// thread_affinity gave it); false where it cannot.
bool keep_thread_on_processor(std::span<const unsigned char> mask, unsigned index);

// The calling thread's processors set to those of mask (as thread_affinity gave it).
void set_thread_affinity(std::span<const unsigned char> mask);

// Whether folder is the folder of this process's open descriptors, whose numbered entries lead
// to them (/proc/<pid>/fd); false where the system has none.
bool is_own_descriptor_folder(std::string_view folder);

// Whether the kernel tells of the vector unit that the build's baseline lacks (getauxval's
// AT_HWCAP): the vector facility on s390x, NEON on 32-bit ARM; false where it does not tell.
bool kernel_tells_vector_unit();

}  // namespace korven::platform::posix_extras
