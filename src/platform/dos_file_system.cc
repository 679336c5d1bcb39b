/*
 * Presents a host file system as one that takes DOS paths. Opening an input and creating a
 * bulletin map their path first and give the host the result; the other operations pass their
 * arguments on unchanged. Each operation gets the DosFileSystem as its context and swaps it for
 * the host's own before calling on. The mapped paths lie in that shared object, so a later open or
 * create overwrites them.
 */
#include "platform/dos_file_system.h"

#include <algorithm>
#include <cstring>

namespace korven::platform {

namespace {

DosFileSystem& dos_of(void* context) { return *static_cast<DosFileSystem*>(context); }

// After a false return, last_result tells why and dos.mapped may hold only part of a path, so
// callers must not use it. When the host itself fails later, last_result stays kMapped, which
// tells the two failures apart. path must end in a NUL, as strlen measures it.
bool map(DosFileSystem& dos, const char* path) {
  dos.last_result = map_dos_path(*dos.drives, {path, std::strlen(path)}, dos.mapped);
  return dos.last_result == DosPathResult::kMapped;
}

bool dos_open_input(void* context, InputStream& in, const char* path, std::span<char> buffer) {
  DosFileSystem& dos = dos_of(context);
  // The caller's stream is reset on this path, so nothing from an earlier use of it remains.
  if (!map(dos, path)) {
    in = InputStream{};
    return false;
  }
  return dos.host->open_input(dos.host->context, in, dos.mapped.c_str(), buffer);
}

FileIdentity dos_identity_of_input(void* context, const InputStream& in) {
  const FileSystem& host = *dos_of(context).host;
  return host.identity_of_input(host.context, in);
}

bool dos_create_bulletin(void* context, BulletinFile& file, const char* path,
                         const GuardedFiles& guarded,
                         std::span<const BulletinFile* const> earlier, BulletinRefusal& refusal) {
  DosFileSystem& dos = dos_of(context);
  // The cap keeps index within the two fixed arrays.
  const std::size_t count = std::min(guarded.paths.size(), kMaxGuardedPaths);
  for (std::size_t index = 0; index < count; ++index) {
    const char* guarded_path = guarded.paths[index];
    HostPath& mapped = dos.guarded_mapped[index];
    // Calls map_dos_path directly instead of map, so that last_result and dos.mapped speak only of
    // the bulletin's own path.
    const bool maps = map_dos_path(*dos.drives, {guarded_path, std::strlen(guarded_path)},
                                   mapped) == DosPathResult::kMapped;
    // These pointers lead into guarded_mapped, which must stay unchanged until the host's
    // create_bulletin returns.
    dos.guarded_paths[index] = maps ? mapped.c_str() : guarded_path;
  }
  if (!map(dos, path)) {
    refusal = BulletinRefusal::kCannotCreate;
    return false;
  }
  // Only the first count entries are passed on, as later ones may be null or left from an earlier
  // bulletin.
  const GuardedFiles mapped_guarded{guarded.held, {dos.guarded_paths.data(), count}};
  return dos.host->create_bulletin(dos.host->context, file, dos.mapped.c_str(), mapped_guarded,
                                   earlier, refusal);
}

void dos_attach_bulletin_stream(void* context, BulletinFile& file, OutStream& stream) {
  const FileSystem& host = *dos_of(context).host;
  host.attach_bulletin_stream(host.context, file, stream);
}

bool dos_finish_bulletin(void* context, BulletinFile& file) {
  const FileSystem& host = *dos_of(context).host;
  return host.finish_bulletin(host.context, file);
}

bool dos_commit_bulletins(void* context, std::span<BulletinFile* const> files,
                          std::size_t& first_failed) {
  const FileSystem& host = *dos_of(context).host;
  return host.commit_bulletins(host.context, files, first_failed);
}

void dos_discard_bulletin(void* context, BulletinFile& file) {
  const FileSystem& host = *dos_of(context).host;
  host.discard_bulletin(host.context, file);
}

}  // namespace

// The initialisers go by position and must follow the field order of FileSystem. Copies of the
// result share the one dos.
FileSystem dos_file_system(DosFileSystem& dos) {
  return FileSystem{&dos,
                    dos_open_input,
                    dos_identity_of_input,
                    dos_create_bulletin,
                    dos_attach_bulletin_stream,
                    dos_finish_bulletin,
                    dos_commit_bulletins,
                    dos_discard_bulletin};
}

}  // namespace korven::platform
