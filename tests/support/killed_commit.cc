/*
 * Packs one commit run into a text of lines and, in the child process, unpacks it and carries it
 * out on the disk. The child makes, writes and finishes the bulletins one by one, then commits
 * them together; the same KillingSteps serve both parts, so their call count runs through both.
 * The exit code tells where a run ended early: 3 for a bad order, 4 for a refused bulletin, 5 for
 * a failed write and 6 for a failed commit.
 */
#include "tests/support/killed_commit.h"

#include <array>
#include <cstdlib>
#include <sstream>

#include "commit/bulletin_transaction.h"
#include "commit/commit_journal.h"
#include "platform/bulletin_file.h"
#include "platform/file_descriptor.h"
#include "platform/out_stream.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/killing_steps.h"

namespace korven::testing {

namespace {

using namespace korven::platform;
using namespace korven::commit;

void report(std::string_view text) {
  static_cast<void>(write_to_descriptor(kChildReports, text));
}

}  // namespace

std::string killed_commit_order(DiskVariant variant, int kill_at, const std::string& folder,
                                const std::vector<std::string>& names,
                                test_boards::MarkFault fault) {
  // The order of the lines must match the reading in killed_commit: for kill_at -2, no fault,
  // folder /tmp/x and names a and b, the variant's number is followed by -2, 000, /tmp/x, a and b.
  // A line end inside a name would split it in two.
  std::string order = std::to_string(static_cast<int>(variant)) + "\n" +
                      std::to_string(kill_at) + "\n" + (fault.on ? "1" : "0") +
                      (fault.written ? "1" : "0") + (fault.later_fail ? "1" : "0") + "\n" +
                      folder;
  for (const std::string& name : names) order += "\n" + name;
  return order;
}

int killed_commit(std::string_view argument) {
  std::istringstream lines{std::string(argument)};
  std::string line;
  std::getline(lines, line);
  const auto variant = static_cast<DiskVariant>(std::atoi(line.c_str()));
  std::getline(lines, line);
  const int kill_at = std::atoi(line.c_str());
  std::getline(lines, line);
  if (line.size() != 3) return 3;
  const test_boards::MarkFault fault{line[0] == '1', line[1] == '1', line[2] == '1'};
  std::string folder;
  std::getline(lines, folder);
  std::vector<std::string> names;
  while (std::getline(lines, line)) names.push_back(line);
  if (names.size() > kMaxBulletins || !make_disk_variant(variant)) return 3;
  static CommitJournal journal;
  journal.enabled = true;
  // The journal below the kills, so that a mark is one call, killed before or made whole.
  JournalingSteps journaling(disk_bulletin_steps(), journal);
  // A negative kill_at becomes 0 here, which the count, 1 at the first call, never meets.
  test_boards::KillingSteps steps(journaling, kill_at > 0 ? kill_at : 0);
  steps.mark_fault = fault;
  if (kill_at < 0) {
    // With kill_at -2 the first place only raises places to 1; the second reports the pause and
    // waits. The wait ends at the go-on order or when no byte can be read, and the commit goes on
    // either way.
    steps.before_place = [pause_at = -kill_at, places = 0]() mutable {
      if (++places != pause_at) return;
      report(std::string(1, kCommitPaused));
      char order = 0;
      while (order != kCommitGoOn && read_from_descriptor(kChildOrders, {&order, 1}) == 1) {
      }
    };
  }
  static std::array<BulletinFile, kMaxBulletins> files;
  static std::array<OutStream, kMaxBulletins> streams;
  std::array<BulletinFile*, kMaxBulletins> all{};
  std::array<const BulletinFile*, kMaxBulletins> earlier{};
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string path = folder + "/" + names[index];
    BulletinRefusal refusal{};
    if (!create_bulletin_file(files[index], path.c_str(), {}, std::span(earlier).first(index),
                              refusal, steps)) {
      return 4;
    }
    attach_bulletin_stream(files[index], streams[index]);
    write_text(streams[index], "new " + names[index]);
    if (!flush_out_stream(streams[index]) || !finish_bulletin_file(files[index])) return 5;
    all[index] = &files[index];
    earlier[index] = &files[index];
  }
  std::size_t first_failed = 0;
  const bool committed =
      commit_bulletin_files(std::span(all).first(names.size()), first_failed, steps);
  steps.moment();  // the commit done; its journal went with the last bulletin
  remove_journal(journal);
  steps.moment();
  // Both moments are in the count: when it is n, a kill_at above n lets the run come this far.
  report(std::to_string(steps.calls()) + "\n" + std::to_string(steps.committed_mark_call()) +
         "\n");
  return committed ? 0 : 6;
}

}  // namespace korven::testing
