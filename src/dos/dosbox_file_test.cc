// A DOSBox configuration read whole through a file system in memory: what is refused unread,
// what a read that fails midway leaves, and the lines told of its mounts.
#include "dos/dosbox_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "tests/support/memory_file_system.h"

namespace korven::dos {
namespace {

using platform::MemoryFileKind;

// Declared final because the base's destructor is protected and not virtual: a value of this type
// can then be a local in a test and be destroyed as exactly what it is.
class KeptMessages final : public DosboxMessages {
 public:
  void tell(std::initializer_list<std::string_view> parts) override {
    // The parts of one call become one string, so a test compares whole messages however the
    // reader splits them. The copy also keeps the text after the views are gone.
    std::string line;
    for (std::string_view part : parts) line += part;
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

// The view points into the temporary that reason_text returns, so it is copied into a string
// before that temporary dies at the end of the expression.
std::string reason(int code) { return std::string(platform::reason_text({code}).view()); }

TEST(DosboxFile, ReadThroughItsFileSystem) {
  struct Case {
    const char* what;
    std::string config;
    MemoryFileKind kind;
    // Independent of told: a missing folder is told and the read still succeeds.
    bool good;
    std::vector<std::string> told;
    const char* drive_c;  // the folder of C: afterwards
  };
  const std::string head = "korven: DOSBox configuration 'box.conf'";
  const std::string cannot_read = "korven: cannot read DOSBox configuration 'box.conf': ";
  const std::vector<Case> cases = {
      {"mounts, CR LF and a last line without its end",
       "[autoexec]\r\nmount c /srv/c\r\nc:", MemoryFileKind::kFile, true, {}, "/srv/c"},
      {"~ is the home folder", "[autoexec]\nmount c ~/c\n", MemoryFileKind::kFile, true, {},
       "/home/sysop/c"},
      {"a folder that is not there",
       "[autoexec]\nmount c /gone\n",
       MemoryFileKind::kFile,
       true,
       {head + ", line 2: drive C: not mounted, no folder '/gone'", head + " mounts no drive"},
       ""},
      {"a fault ends the reading",
       "[autoexec]\nmount c /srv/c -t overlay\nmount c /srv/c\n",
       MemoryFileKind::kFile,
       false,
       {"korven: cannot use DOSBox configuration 'box.conf', line 2: mount -t overlay is not "
        "known to DOSBox 0.74"},
       ""},
      {"not a file", "", MemoryFileKind::kFolder, false, {cannot_read + "not a regular file"},
       ""},
      {"not readable", "", MemoryFileKind::kUnopenableFile, false,
       {cannot_read + reason(EACCES)}, ""},
      // DOSBox reads every line: the mounts before a read that failed are not all of them.
      {"a read that fails after a mount", "[autoexec]\nmount c /srv/c\n",
       MemoryFileKind::kFailingFile, false, {cannot_read + "a read failed"}, "/srv/c"},
  };
  for (const Case& c : cases) {
    // Disk, drives and messages are new for each case, so a mount or message of one cannot satisfy
    // the next.
    platform::MemoryFileSystem disk;
    ASSERT_TRUE(add_memory_file(disk, "box.conf", c.config, c.kind));
    // Present in every case; "/gone" is left out on purpose, for the case that needs a missing
    // folder.
    for (const char* folder : {"/srv/c", "/home/sysop/c"}) {
      ASSERT_TRUE(add_memory_file(disk, folder, {}, MemoryFileKind::kFolder));
    }
    auto file = std::make_unique<DosboxFile>();
    auto drives = std::make_unique<DriveTable>();
    KeptMessages messages;
    EXPECT_EQ(read_dosbox_file("box.conf", "/home/sysop", disk, *file, *drives, messages),
              c.good)
        << c.what;
    EXPECT_EQ(messages.lines, c.told) << c.what;
    EXPECT_EQ(drive_folder(*drives, 'C'), c.drive_c) << c.what;
    // The input must be closed on every way out: success, fault, failed read or refusal.
    EXPECT_FALSE(file->input.open) << c.what;
  }
}

TEST(DosboxFile, MissingOrTooLargeIsRefusedUnread) {
  platform::MemoryFileSystem disk;
  const std::string large(kMaxDosboxFileSize + 1, '#');
  ASSERT_TRUE(add_memory_file(disk, "large.conf", large));
  // Exactly 16,777,216 bytes, the largest size accepted; the one above has a byte more. With no
  // line end it is also a single line far longer than the reader's line buffer.
  const std::string just(kMaxDosboxFileSize, '#');
  ASSERT_TRUE(add_memory_file(disk, "just.conf", just));
  // One file and one drive table serve all three reads, so a refusal must leave them fit for the
  // next.
  auto file = std::make_unique<DosboxFile>();
  auto drives = std::make_unique<DriveTable>();
  KeptMessages messages;
  EXPECT_FALSE(read_dosbox_file("missing.conf", "", disk, *file, *drives, messages));
  EXPECT_FALSE(read_dosbox_file("large.conf", "", disk, *file, *drives, messages));
  EXPECT_TRUE(read_dosbox_file("just.conf", "", disk, *file, *drives, messages));
  EXPECT_EQ(messages.lines,
            (std::vector<std::string>{
                "korven: cannot read DOSBox configuration 'missing.conf': " + reason(ENOENT),
                "korven: cannot read DOSBox configuration 'large.conf': larger than 16 MiB",
                "korven: DOSBox configuration 'just.conf' mounts no drive"}));
}

}  // namespace
}  // namespace korven::dos
