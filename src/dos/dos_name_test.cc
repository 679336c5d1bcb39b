/*
 * Pins down three steps a name can pass through: dos_name_of cuts written text to 8.3 or refuses
 * it, dos_device tells whether a DOS name is a device under a given set of ports, and
 * next_shown_name gives the name a folder's entry appears under. The first two judge a name by
 * itself. The last depends on the entries fed before it through a shared FolderNames, so its tests
 * feed whole folders in listing order and start each folder with a fresh object.
 */
#include "dos/dos_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korven::dos {
namespace {

TEST(DosName, CutTo83InUpperCaseOrRefused) {
  struct Case {
    const char* written;
    const char* name;  // null: DOS cannot name it
  };
  for (const Case& c : {
           Case{"times.ans", "TIMES.ANS"},
           Case{"LONGFILENAME.TXT", "LONGFILE.TXT"},
           Case{"NAME.TOOLONG", "NAME.TOO"},
           Case{"ABCDEFGHIJ", "ABCDEFGH"},
           Case{"E.", "E"},
           Case{".ANS", ".ANS"},
           Case{"X+Y.txt", "X+Y.TXT"},
           Case{"caf\x82.txt", "CAF\x82.TXT"},  // only ASCII letters are folded
           Case{"TIMES.ANS.", nullptr},
           Case{"A.B.C", nullptr},
           Case{"NEW .ANS", nullptr},
           Case{"TIMES.ANS ", nullptr},
           Case{"X[1]", nullptr},
           Case{"A;B", nullptr},
           Case{"A,B", nullptr},
           Case{"A=B", nullptr},
           Case{"WHAT?", nullptr},
           Case{"*.*", nullptr},
           Case{"A|B", nullptr},
           Case{"A\"B", nullptr},
           Case{"TAB\t", nullptr},
           Case{"DEL\x7f", nullptr},
           Case{"", nullptr},
       }) {
    DosName name;
    const bool named = dos_name_of(c.written, name);
    // A null name in the table doubles as the expected refusal, so one row checks both the result
    // and the text.
    EXPECT_EQ(named, c.name != nullptr) << c.written;
    // Without the test of c.name, a row accepted against expectation would compare the view with a
    // null pointer.
    if (named && c.name != nullptr) {
      EXPECT_EQ(name.view(), c.name) << c.written;
    }
  }
}

TEST(DosName, DevicesWhateverTheirExtension) {
  DosDevices ports;
  struct Case {
    const char* name;
    DosDevice device;
  };
  for (const Case& c : {
           Case{"NUL", DosDevice::kNul}, Case{"NUL.ANS", DosDevice::kNul},
           Case{"CON", DosDevice::kOther}, Case{"AUX.TXT", DosDevice::kOther},
           Case{"PRN", DosDevice::kOther}, Case{"LPT1.X", DosDevice::kOther},
           Case{"COM1", DosDevice::kOther}, Case{"COM2.RIP", DosDevice::kOther},
           Case{"COM3", DosDevice::kNone}, Case{"COM4", DosDevice::kNone},
           Case{"LPT2", DosDevice::kNone}, Case{"LPT3", DosDevice::kNone},
           Case{"CLOCK$", DosDevice::kNone}, Case{"NULL", DosDevice::kNone},
           Case{"COM", DosDevice::kNone}, Case{"COM5", DosDevice::kNone},
           Case{"EMMXXXX0", DosDevice::kOther}, Case{"XMSXXXX0", DosDevice::kNone},
       }) {
    DosName name;
    // The text goes in directly, without dos_name_of, so dos_device is tested on exactly these
    // bytes.
    name.assign(c.name);
    EXPECT_EQ(dos_device(name, ports), c.device) << c.name;
  }
  // Index 0 is COM1: ports 1 and 4 are now off, 2 and 3 on, which reverses the results for COM1
  // and COM3 in the table above.
  ports.serial = {false, true, true, false};
  DosName name;
  name.assign("COM1.ANS");
  EXPECT_EQ(dos_device(name, ports), DosDevice::kNone);
  name.assign("COM3");
  EXPECT_EQ(dos_device(name, ports), DosDevice::kOther);
  name.assign("AUX.ANS");  // AUX is COM1
  EXPECT_EQ(dos_device(name, ports), DosDevice::kNone);
  ports.ems = false;
  name.assign("EMMXXXX0");
  EXPECT_EQ(dos_device(name, ports), DosDevice::kNone);
}

TEST(DosName, AFolderAsDosboxShowsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // as the host lists them
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"8.3 names in upper case", {"callers.log", "Times.Ans", "README", "E."},
       {"CALLERS.LOG", "TIMES.ANS", "README", "E"}},
      {"aliases numbered in listing order",
       {"ZetaBoardLongName", "Zeta Board Q", "zeta board b", "My Board Files"},
       {"ZETABO~1", "ZETABO~2", "ZETABO~3", "MYBOAR~1"}},
      {"a long extension, the last extension",
       {"NAME.TOOLONG", "archive.tar.gz", ".profile"}, {"NAME~1.TOO", "ARCHIV~1.GZ", "PROFIL~1"}},
      {"a name shown already", {"dup.txt", "DUP.TXT", "Dup.Txt"},
       {"DUP.TXT", "DUP~1.TXT", "DUP~2.TXT"}},
      {"a short name with a blank", {"a b.txt", "ab.txt"}, {"AB~1.TXT", "AB.TXT"}},
      {"a trailing dot's twin", {"log", "Log.", "A.B."}, {"LOG", "LOG~1", "A.B"}},
      {"a trailing dot's twin first", {"Log.", "log"}, {"LOG", "LOG~1"}},
  };
  for (const Case& c : cases) {
    auto folder = std::make_unique<FolderNames>();
    std::vector<std::string> shown;
    for (const std::string& entry : c.entries) {
      // The calls must follow the listing, because a later entry's alias depends on the names
      // already given out in this folder.
      shown.emplace_back(next_shown_name(*folder, entry).view());
    }
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

TEST(DosName, AliasNumbersPastNine) {
  auto folder = std::make_unique<FolderNames>();
  std::vector<std::string> shown;
  for (int i = 0; i < 11; ++i) {
    // Eight characters hold the stem, the tilde and the number: BOARDF~9 keeps six letters,
    // BOARD~10 five. Index 9 is the tenth entry, the first to need two digits.
    shown.emplace_back(next_shown_name(*folder, "Board File " + std::to_string(i)).view());
  }
  EXPECT_EQ(shown[0], "BOARDF~1");
  EXPECT_EQ(shown[8], "BOARDF~9");
  EXPECT_EQ(shown[9], "BOARD~10");
  EXPECT_EQ(shown[10], "BOARD~11");
}

}  // namespace
}  // namespace korven::dos
