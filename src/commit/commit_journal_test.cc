// The commit journal: its record read back exactly and nothing else taken for one, and a run
// killed before any call of its commit (in a child process that ends itself there, as a kill
// would end it) leaving a board that the next run's recovery makes all old or all new, with
// nothing beside the bulletins. A live run's journal is not touched; a planted one that names
// files it does not match moves nothing.
#include "commit/commit_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/out_stream.h"
#include "tests/support/disk_variant.h"
#include "tests/support/interrupted_child.h"
#include "tests/support/killed_commit.h"
#include "tests/support/killing_steps.h"
#include "tests/support/program_run.h"

namespace korven::commit {
namespace {

using namespace korven::platform;

using test_boards::kKilled;
using testing::DiskVariant;

// --- The record -------------------------------------------------------------------------

JournalRecord sample_record() {
  JournalRecord record;
  record.state = JournalState::kCommitting;
  record.count = 2;
  std::string_view first = "/bbs/A.ANS";
  first.copy(record.entries[0].target_path.data(), first.size());
  record.entries[0].old_file = {true, 0x0102030405060708ULL, 0xF0E0D0C0B0A09080ULL};
  record.entries[0].new_file = {true, 7, 8};
  std::string_view second = "/bbs/B.TXT";
  second.copy(record.entries[1].target_path.data(), second.size());
  std::string_view temporary = "/bbs/.B.TXT.korven-abcdef";
  temporary.copy(record.entries[1].temporary_path.data(), temporary.size());
  record.entries[1].new_file = {true, 9, 10};
  return record;
}

std::vector<unsigned char> encoded(const JournalRecord& record) {
  std::vector<unsigned char> bytes(kJournalRoom);
  bytes.resize(encode_journal(record, bytes));
  return bytes;
}

TEST(JournalRecord, ReadsBackAsWritten) {
  const JournalRecord record = sample_record();
  const std::vector<unsigned char> bytes = encoded(record);
  ASSERT_FALSE(bytes.empty());
  JournalRecord read;
  ASSERT_TRUE(decode_journal(bytes, read));
  EXPECT_EQ(read.state, record.state);
  ASSERT_EQ(read.count, 2u);
  for (std::size_t index = 0; index < 2; ++index) {
    const JournalEntry& want = record.entries[index];
    const JournalEntry& got = read.entries[index];
    EXPECT_STREQ(got.target_path.data(), want.target_path.data());
    EXPECT_STREQ(got.temporary_path.data(), want.temporary_path.data());
    EXPECT_EQ(got.old_file.known, want.old_file.known);
    EXPECT_TRUE(!want.old_file.known || same_file(got.old_file, want.old_file));
    EXPECT_TRUE(same_file(got.new_file, want.new_file));
  }
  // Every entry at its longest fits the room.
  JournalRecord longest;
  longest.count = kMaxBulletins;
  for (JournalEntry& entry : longest.entries) {
    entry.target_path.fill('x');
    entry.target_path.back() = '\0';
    entry.temporary_path = entry.target_path;
  }
  std::array<unsigned char, kJournalRoom> room{};
  EXPECT_EQ(encode_journal(longest, room), kJournalRoom);
  EXPECT_EQ(encode_journal(longest, std::span(room).first(kJournalRoom - 1)), 0u);
}

// A journal is outside input: only a whole record of the form is one.
TEST(JournalRecord, RefusesAnythingElse) {
  const std::vector<unsigned char> good = encoded(sample_record());
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  const std::size_t first_path = kJournalHeader + kJournalEntryFixed;
  const std::vector<Case> cases = {
      {"empty", [](auto& bytes) { bytes.clear(); }},
      {"another magic", [](auto& bytes) { bytes[0] = 'X'; }},
      {"state 0", [](auto& bytes) { bytes[4] = 0; }},
      {"state 4", [](auto& bytes) { bytes[4] = 4; }},
      {"more entries than a commit takes", [](auto& bytes) { bytes[5] = kMaxBulletins + 1; }},
      {"one entry more than written", [](auto& bytes) { bytes[5] = 3; }},
      {"unknown flags", [](auto& bytes) { bytes[kJournalHeader] = 4; }},
      {"a NUL in a path", [&](auto& bytes) { bytes[first_path + 2] = 0; }},
      {"an empty target",
       [](auto& bytes) {
         bytes[kJournalHeader + kJournalEntryFixed - 4] = 0;
         bytes[kJournalHeader + kJournalEntryFixed - 3] = 0;
       }},
      {"a path longer than any", [](auto& bytes) {
         bytes[kJournalHeader + kJournalEntryFixed - 3] = 0x7F;
       }},
      {"a byte more", [](auto& bytes) { bytes.push_back(0); }},
  };
  for (const Case& each : cases) {
    std::vector<unsigned char> bytes = good;
    each.spoil(bytes);
    JournalRecord read;
    EXPECT_FALSE(decode_journal(bytes, read)) << each.what;
  }
  for (std::size_t size = 0; size < good.size(); ++size) {
    JournalRecord read;
    EXPECT_FALSE(decode_journal(std::span(good).first(size), read)) << "cut at " << size;
  }
}

// --- A board on the disk ----------------------------------------------------------------

// A.ANS and sub/C.RIP replace old ones, B.TXT is new; the journal goes beside A.ANS.
const std::array<std::string, 3> kBulletins = {"A.ANS", "B.TXT", "sub/C.RIP"};

std::vector<std::string> board_names(const testing::ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct DiskBoard {
  DiskBoard() {
    std::filesystem::create_directory(folder.file("sub"));
    folder.write("A.ANS", "old A.ANS");
    folder.write("sub/C.RIP", "old sub/C.RIP");
  }
  std::string path(std::size_t index) const { return folder.file(kBulletins[index]); }
  // Every name in the folder and its subfolder.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      names.push_back(std::filesystem::relative(entry.path(), folder.path()).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The next run's recovery, from each of its bulletin paths.
  bool recover() const {
    bool recovered = false;
    for (std::size_t index = 0; index < kBulletins.size(); ++index) {
      if (recover_interrupted_commits(path(index).c_str(), *space)) recovered = true;
    }
    return recovered;
  }
  // "old" or "new" when the bulletins' names are all one, whatever is beside them.
  std::string targets() const {
    if (folder.read("A.ANS") == "old A.ANS" && !folder.exists("B.TXT") &&
        folder.read("sub/C.RIP") == "old sub/C.RIP") {
      return "old";
    }
    bool all_new = true;
    for (const std::string& name : kBulletins) {
      all_new &= folder.exists(name) && folder.read(name) == "new " + name;
    }
    return all_new ? "new" : "mixed";
  }
  // "old" or "new" when the board is all one, else what it is.
  std::string state() const {
    const std::vector<std::string> old_names = {"A.ANS", "sub", "sub/C.RIP"};
    const std::vector<std::string> new_names = {"A.ANS", "B.TXT", "sub", "sub/C.RIP"};
    if (names() == old_names && folder.read("A.ANS") == "old A.ANS" &&
        folder.read("sub/C.RIP") == "old sub/C.RIP") {
      return "old";
    }
    if (names() == new_names) {
      bool all_new = true;
      for (const std::string& name : kBulletins) all_new &= folder.read(name) == "new " + name;
      if (all_new) return "new";
    }
    std::string what = "mixed or littered:";
    for (const std::string& name : names()) what += " " + name + "=" + folder.read(name);
    return what;
  }

  testing::ScratchFolder folder;
  std::unique_ptr<RecoverySpace> space = std::make_unique<RecoverySpace>();
};

// --- The run in a child -----------------------------------------------------------------

[[maybe_unused]] const bool kStartedAsKilledCommit =
    testing::run_child_part_if_asked(testing::kKilledCommit, testing::killed_commit);

std::string order_of(DiskVariant variant, int kill_at, const DiskBoard& board,
                     test_boards::MarkFault fault = {}) {
  return testing::killed_commit_order(variant, kill_at, board.folder.path(),
                                      {kBulletins.begin(), kBulletins.end()}, fault);
}

// The names beside the bulletins, journals left out.
std::vector<std::string> leftovers(const DiskBoard& board) {
  std::vector<std::string> left;
  for (const std::string& name : board.names()) {
    const bool bulletin = name == "sub" || std::find(kBulletins.begin(), kBulletins.end(), name) !=
                                               kBulletins.end();
    if (!bulletin && name.find("korven-journal") == std::string::npos) left.push_back(name);
  }
  return left;
}

class KilledRuns : public ::testing::TestWithParam<DiskVariant> {};

TEST_P(KilledRuns, LeavesABoardTheNextRunMakesAllOldOrAllNew) {
  const DiskVariant variant = GetParam();
  const std::string why_not = testing::why_no_variant(variant);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  int calls = 0;
  {
    DiskBoard board;
    testing::InterruptedChild child(testing::kKilledCommit, testing::killed_commit,
                                    order_of(variant, 0, board));
    const std::string reports = child.rest_of_reports();
    ASSERT_EQ(child.wait().exit_code, 0) << reports;
    calls = std::atoi(reports.c_str());
    EXPECT_EQ(board.state(), "new");
  }
  ASSERT_GT(calls, 10);
  std::vector<std::string> outcomes;
  for (int kill_at = 1; kill_at <= calls; ++kill_at) {
    SCOPED_TRACE("killed before call " + std::to_string(kill_at) + " of " +
                 std::to_string(calls));
    DiskBoard board;
    testing::InterruptedChild child(testing::kKilledCommit, testing::killed_commit,
                                    order_of(variant, kill_at, board));
    ASSERT_EQ(child.wait().exit_code, kKilled);
    const bool littered = !leftovers(board).empty();
    EXPECT_EQ(board.recover(), littered);
    outcomes.push_back(board.state());
    EXPECT_TRUE(outcomes.back() == "old" || outcomes.back() == "new") << outcomes.back();
    EXPECT_FALSE(board.recover()) << "recovered once only";
  }
  // The kills came before the commit and amid it, and after it.
  EXPECT_EQ(outcomes.front(), "old");
  EXPECT_EQ(outcomes.back(), "new");
}

// Promise 1 of the commit: its "committed" mark fails (not made, or made but perhaps not on the
// disk), and the mark of "committing" again, made so that the commit can be undone, is made or
// fails too. A kill at every call after the failed mark leaves a board that the next run makes
// all old or all new, never a mix; beside the bulletins stays at most an old one's backup, where
// the run left every bulletin new because it could not mark "committing" again.
TEST_P(KilledRuns, Promise1AKillAtAnyCallAfterAFailedCommittedMarkLeavesAllOldOrAllNew) {
  const DiskVariant variant = GetParam();
  const std::string why_not = testing::why_no_variant(variant);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  for (const bool written : {false, true}) {
    for (const bool later_fail : {false, true}) {
      const test_boards::MarkFault fault{true, written, later_fail};
      const std::string what = std::string(written ? "made" : "not made") +
                               (later_fail ? ", committing not marked again" : "");
      SCOPED_TRACE("committed " + what);
      int calls = 0;
      int mark = 0;
      {
        DiskBoard board;
        testing::InterruptedChild child(testing::kKilledCommit, testing::killed_commit,
                                        order_of(variant, 0, board, fault));
        const std::string reports = child.rest_of_reports();
        ASSERT_EQ(child.wait().exit_code, 6) << "the commit fails; " << reports;
        calls = std::atoi(reports.c_str());
        mark = std::atoi(reports.c_str() + reports.find('\n') + 1);
        EXPECT_EQ(board.targets(), later_fail ? "new" : "old");
        EXPECT_EQ(leftovers(board).size(), later_fail ? 2u : 0u) << "A.ANS's and C.RIP's backups";
      }
      ASSERT_GT(mark, 0);
      ASSERT_GT(calls, mark + 3) << "the undo or the clean-up";
      for (int kill_at = mark + 1; kill_at <= calls; ++kill_at) {
        SCOPED_TRACE("killed before call " + std::to_string(kill_at) + " of " +
                     std::to_string(calls));
        DiskBoard board;
        testing::InterruptedChild child(testing::kKilledCommit, testing::killed_commit,
                                        order_of(variant, kill_at, board, fault));
        ASSERT_EQ(child.wait().exit_code, kKilled);
        static_cast<void>(board.recover());
        const std::string targets = board.targets();
        EXPECT_TRUE(targets == "old" || targets == "new") << board.state();
        for (const std::string& name : leftovers(board)) {
          EXPECT_TRUE(later_fail) << name << " left beside the bulletins";
          EXPECT_EQ(board.folder.read(name).substr(0, 4), "old ") << name;
        }
        EXPECT_FALSE(board.recover()) << "recovered once only";
      }
    }
  }
}

std::string variant_name(const ::testing::TestParamInfo<DiskVariant>& each) {
  constexpr std::array<const char*, 3> kNames = {"AsItIs", "NoAnonymousFiles", "NoExchange"};
  return kNames[static_cast<std::size_t>(each.param)];
}

INSTANTIATE_TEST_SUITE_P(Journal, KilledRuns,
                         ::testing::Values(DiskVariant::kAsItIs, DiskVariant::kNoAnonymousFiles,
                                           DiskVariant::kNoExchange),
                         variant_name);

// A run paused amid its commit, the first bulletin placed and its old file beside it: another
// run's recovery leaves all of it alone, and the run then ends as usual.
TEST(Journal, ALiveRunsJournalAndFilesAreLeftAlone) {
  DiskBoard board;
  testing::InterruptedChild child(testing::kKilledCommit, testing::killed_commit,
                                  order_of(DiskVariant::kAsItIs, -2, board));
  ASSERT_EQ(child.reports_until(testing::kCommitPaused), std::string(1, testing::kCommitPaused));
  const std::vector<std::string> during = board.names();
  ASSERT_FALSE(leftovers(board).empty()) << "the first bulletin's old file";
  ASSERT_EQ(during.size(), leftovers(board).size() + 4) << "with the journal";
  EXPECT_EQ(board.folder.read("A.ANS"), "new A.ANS");
  EXPECT_FALSE(board.recover());
  EXPECT_EQ(board.names(), during);
  EXPECT_EQ(board.folder.read("A.ANS"), "new A.ANS");
  child.order(testing::kCommitGoOn);
  const std::string reports = child.rest_of_reports();
  EXPECT_EQ(child.wait().exit_code, 0) << reports;
  EXPECT_EQ(board.state(), "new");
}

constexpr char kPlantingRun[] = "commit_journal_planting_run";

// The argument: the folder. Leaves a journal there (as a run that died amid its commit would)
// that names A.ANS with files it does not match, NOTES.TXT as A.ANS's temporary, and the
// identity of B.TXT as a file that was new.
int planting_run(std::string_view argument) {
  const std::string folder(argument);
  static CommitJournal journal;
  JournalRecord& record = journal.record;
  record.state = JournalState::kCommitting;
  record.count = 2;
  const FileIdentity a = identity_of_path((folder + "/A.ANS").c_str());
  const FileIdentity notes = identity_of_path((folder + "/NOTES.TXT").c_str());
  JournalEntry& first = record.entries[0];
  (folder + "/A.ANS").copy(first.target_path.data(), kPathRoom - 1);
  (folder + "/NOTES.TXT").copy(first.temporary_path.data(), kPathRoom - 1);
  first.old_file = {true, a.device, a.inode + 1000003};
  first.new_file = notes;
  JournalEntry& second = record.entries[1];
  (folder + "/sub/C.RIP").copy(second.target_path.data(), kPathRoom - 1);
  second.new_file = identity_of_path((folder + "/B.TXT").c_str());
  std::array<unsigned char, kJournalRoom> bytes{};
  const std::size_t size = encode_journal(record, bytes);
  if (!journal_system::create(journal, folder.c_str()) ||
      !journal_system::write(journal, std::span(bytes).first(size), true)) {
    return 3;
  }
  std::_Exit(kKilled);
}

[[maybe_unused]] const bool kStartedAsPlantingRun =
    testing::run_child_part_if_asked(kPlantingRun, planting_run);

TEST(Journal, APlantedJournalNamingFilesItDoesNotMatchMovesNothing) {
  DiskBoard board;
  board.folder.write("NOTES.TXT", "the sysop's notes");
  board.folder.write("B.TXT", "another program's file");
  // Of the temporaries' pattern beside A.ANS, but none of the journal's files.
  const std::string hidden = std::string(1, '.') + "A.ANS.korven-Abc123";
  board.folder.write(hidden, "another run's temporary");
  board.folder.write("A.ANS.korven-0000abcd-old", "another run's backup");
  const std::vector<std::string> before = board.names();
  testing::InterruptedChild child(kPlantingRun, planting_run, board.folder.path());
  ASSERT_EQ(child.wait().exit_code, kKilled);
  ASSERT_EQ(board.names().size(), before.size() + 1) << "the journal";
  EXPECT_FALSE(board.recover());
  EXPECT_EQ(board.names(), before) << "the dead run's journal alone is gone";
  EXPECT_EQ(board.folder.read("A.ANS"), "old A.ANS");
  EXPECT_EQ(board.folder.read("NOTES.TXT"), "the sysop's notes");
  EXPECT_EQ(board.folder.read("B.TXT"), "another program's file");
  EXPECT_EQ(board.folder.read(hidden), "another run's temporary");
}

constexpr char kDeadRun[] = "commit_journal_dead_run";

// The argument: the journal's state (a digit) and the folder. Leaves the journal of a run that
// made A.ANS, which was not there before, and has it at the target now.
int dead_run(std::string_view argument) {
  const std::string folder(argument.substr(2));
  static CommitJournal journal;
  JournalRecord& record = journal.record;
  record.state = static_cast<JournalState>(argument[0] - '0');
  record.count = 1;
  (folder + "/A.ANS").copy(record.entries[0].target_path.data(), kPathRoom - 1);
  record.entries[0].new_file = identity_of_path((folder + "/A.ANS").c_str());
  std::array<unsigned char, kJournalRoom> bytes{};
  const std::size_t size = encode_journal(record, bytes);
  if (!journal_system::create(journal, folder.c_str()) ||
      !journal_system::write(journal, std::span(bytes).first(size), true)) {
    return 3;
  }
  std::_Exit(kKilled);
}

[[maybe_unused]] const bool kStartedAsDeadRun =
    testing::run_child_part_if_asked(kDeadRun, dead_run);

// Only a run that died committing has its new files taken back: one that died before has only
// its temporaries removed, one that died after keeps them.
TEST(Journal, ADeadRunsNewFileIsTakenBackOnlyWhileItWasCommitting) {
  const struct {
    JournalState state;
    bool kept;
  } cases[] = {
      {JournalState::kTemporariesMade, true},
      {JournalState::kCommitting, false},
      {JournalState::kCommitted, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE("state " + std::to_string(static_cast<int>(each.state)));
    testing::ScratchFolder folder;
    folder.write("A.ANS", "new A.ANS");
    testing::InterruptedChild child(
        kDeadRun, dead_run, std::to_string(static_cast<int>(each.state)) + " " + folder.path());
    ASSERT_EQ(child.wait().exit_code, kKilled);
    EXPECT_EQ(board_names(folder).size(), 2u) << "A.ANS and the journal";
    const auto space = std::make_unique<RecoverySpace>();
    EXPECT_EQ(recover_interrupted_commits(folder.file("A.ANS").c_str(), *space), !each.kept);
    EXPECT_EQ(folder.exists("A.ANS"), each.kept);
    EXPECT_EQ(board_names(folder).size(), each.kept ? 1u : 0u) << "the journal is gone";
  }
}

}  // namespace
}  // namespace korven::commit
