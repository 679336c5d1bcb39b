// The files of a DOS board seen from the host: every path handed to open_input or
// create_bulletin is a DOS path, mapped through the drive table (map_dos_path) and then
// opened on the file system below. A path that does not map cannot be opened. The checks that make
// a bulletin safe (links, devices, files held by the run, all-or-nothing replacement) are those of
// the file system below, done on the mapped path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "commit/file_system.h"
#include "dos/dos_path.h"

namespace korven::dos {

// The most guarded paths a bulletin is created with (the colour file).
inline constexpr std::size_t kMaxGuardedPaths = 2;

// The host and the drives must outlive their use.
class DosFileSystem final : public commit::FileSystem {
 public:
  DosFileSystem() = default;
  DosFileSystem(commit::FileSystem& host, const DriveTable& drives)
      : host_(&host), drives_(&drives) {}

  bool open_input(platform::InputStream& in, const char* path, std::span<char> buffer) override;
  platform::HostFileKind file_kind(const char* path, std::uint64_t& size) override;
  platform::FileIdentity identity_of_input(const platform::InputStream& in) override;
  bool create_bulletin(platform::BulletinFile& file, const char* path,
                       const commit::GuardedFiles& guarded,
                       std::span<const platform::BulletinFile* const> earlier,
                       commit::BulletinRefusal& refusal) override;
  void attach_bulletin_stream(platform::BulletinFile& file, platform::OutStream& stream) override;
  bool finish_bulletin(platform::BulletinFile& file) override;
  bool commit_bulletins(std::span<platform::BulletinFile* const> files, std::size_t& first_failed,
                        const commit::CommitOptions& options) override;
  void discard_bulletin(platform::BulletinFile& file) override;
  bool recover_bulletins(const char* path) override;

  // The last path mapped, and how mapping it ended: for the final screen of a path that cannot
  // be opened.
  const HostPath& mapped() const { return mapped_; }
  DosPathResult last_result() const { return last_result_; }

 private:
  bool map(const char* path);

  commit::FileSystem* host_ = nullptr;
  const DriveTable* drives_ = nullptr;
  HostPath mapped_;  // the last path mapped; the file system below keeps its own copy
  DosPathResult last_result_ = DosPathResult::kMapped;
  // The guarded paths of the bulletin being created, DOS paths like the others: mapped where
  // they map, else as given.
  std::array<HostPath, kMaxGuardedPaths> guarded_mapped_;
  std::array<const char*, kMaxGuardedPaths> guarded_paths_{};
};

}  // namespace korven::dos
