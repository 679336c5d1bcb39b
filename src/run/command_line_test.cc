/*
 * Feeds argument lists to parse_command_line and compares the CommandLine it returns, then checks
 * the help texts against the width of a terminal and against the task script. The parse helper
 * supplies argv[0], and the text helper makes paths that may be null comparable. Tables of cases
 * drive the tests of spellings, ranges and fault messages, and the faults are compared as whole
 * error lines, so a change of wording in the parser has to be made here too. The last test reads
 * the script from the source tree, so it needs that tree at run time.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "run/usage_examples.h"

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace korven::run {
namespace {

// Puts a program name in front because the reading starts after argv[0]. The vector dies on
// return, but the result points at the texts and not at the vector, so only the texts have to
// outlive the result; string literals do.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "korven");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// Makes EXPECT_EQ compare characters where two const char* would be compared by address, and gives
// null a printable form, since a std::string can't be built from null.
std::string text(const char* value) { return value == nullptr ? "(null)" : value; }

// "--" is consumed as the end of the options, so the argument after it is the settings file even
// when it looks like an option, while a lone "-" is an ordinary argument. With "--" and nothing
// after it, the default path stays.
TEST(CommandLine, WithoutOptionsTheFirstArgumentIsTheSettingsFile) {
  struct Case {
    std::vector<const char*> arguments;
    const char* settings;
  };
  for (const Case& c : std::vector<Case>{
           {{}, kDefaultSettingsPath},
           {{"BOARD.CFG"}, "BOARD.CFG"},
           {{"BOARD.CFG", "--nonsense", "more"}, "BOARD.CFG"},  // after it, nothing is read
           {{"-"}, "-"},
           {{"--", "--help"}, "--help"},
           {{"--"}, kDefaultSettingsPath},
           {{"--days", "7", "--", "-C"}, "-C"},
       }) {
    const CommandLine result = parse(c.arguments);
    EXPECT_EQ(result.action, CommandAction::kRun) << result.error_line.view();
    EXPECT_EQ(text(result.options.settings_path), text(c.settings));
  }
  // A settings file alone must leave the other fields at their defaults, where 0 days means the
  // whole log and a null pointer means not given.
  const CommandLine plain = parse({"BOARD.CFG"});
  EXPECT_EQ(plain.options.days, 0U);
  EXPECT_EQ(plain.directory_count, 0U);
  EXPECT_EQ(plain.dosbox_file, nullptr);
  EXPECT_FALSE(any_drive_given(plain));
}

// The rows spell the same request differently, so a single set of expectations serves them all.
// "--da", "--dr" and "--dos" are long enough to be unique, whereas "--d" alone would be ambiguous.
TEST(CommandLine, OptionsInEveryGnuSpelling) {
  for (const std::vector<const char*>& arguments : std::vector<std::vector<const char*>>{
           {"-C", "/srv/bbs", "--days", "7", "--drive", "c:=/srv/c", "--dosbox", "box.conf", "X"},
           {"-C/srv/bbs", "--days=7", "--drive=C:=/srv/c", "--dosbox=box.conf", "X"},
           {"--directory", "/srv/bbs", "--da=7", "--dr", "C:=/srv/c", "--dos=box.conf", "X"},
           {"--directory=/srv/bbs", "--days", "007", "--drive=c:=/srv/c", "--dosbox", "box.conf",
            "X"},
       }) {
    const CommandLine result = parse(arguments);
    // Stops the whole test, not just this round, because the fields of a failed parse say nothing
    // about the spelling.
    ASSERT_EQ(result.action, CommandAction::kRun) << result.error_line.view();
    ASSERT_EQ(result.directory_count, 1U);
    EXPECT_EQ(text(result.directories[0]), "/srv/bbs");
    EXPECT_EQ(result.options.days, 7U);
    // The index counts from A, so C is 2, and a lower-case "c:" has to land in the same slot.
    EXPECT_EQ(text(result.drive_folders[2]), "/srv/c");
    EXPECT_EQ(text(result.dosbox_file), "box.conf");
    EXPECT_EQ(text(result.options.settings_path), "X");
  }
}

// A repeated -C adds a folder, in order, while a repeated --days, --html or --drive of the same
// letter replaces the earlier value. "c:=/two" therefore overrides "C:=/one" and leaves D alone.
TEST(CommandLine, RepeatedOptions) {
  const CommandLine result = parse({"-C", "a", "-Cb", "--drive", "C:=/one", "--drive", "d:=/d",
                                    "--drive", "c:=/two", "--days", "3", "--days", "1",
                                    "--html", "a.htm", "--htm=b.htm"});
  ASSERT_EQ(result.action, CommandAction::kRun) << result.error_line.view();
  ASSERT_EQ(result.directory_count, 2U);
  EXPECT_EQ(text(result.directories[0]), "a");
  EXPECT_EQ(text(result.directories[1]), "b");
  EXPECT_EQ(text(result.drive_folders[2]), "/two");
  EXPECT_EQ(text(result.drive_folders[3]), "/d");
  EXPECT_EQ(result.options.days, 1U);
  EXPECT_EQ(text(result.options.format_paths[bulletin::index_of(bulletin::Format::kHtml)]),
            "b.htm");
  EXPECT_TRUE(any_drive_given(result));

  std::vector<const char*> too_many;
  // The bound is inclusive, so this gives 17 folders, one more than the 16 that fit, and the
  // parser must report a fault rather than drop one.
  for (std::size_t i = 0; i <= kMaxDirectoryChanges; ++i) too_many.push_back("-Cx");
  EXPECT_EQ(parse(too_many).action, CommandAction::kError);

  // Every letter of the alphabet, in either case, is a drive of its own.
  std::vector<std::string> drives;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Alternates the case by the parity of the ASCII code: 'a' is 97, odd, and stays as it is; 'b'
    // is 98, even, and becomes 66, 'B'. The folder keeps the lower-case letter, so each slot can
    // be told from its neighbours.
    drives.push_back(std::string("--drive=") + (letter % 2 ? letter : char(letter - 32)) + ":=/" +
                     letter);
  }
  std::vector<const char*> all;
  // The pointers are taken only once drives is complete, since a growing vector moves its strings
  // and a short string may hold its characters inside itself. drives must also outlive the parsed
  // result, which points into these texts.
  for (const std::string& drive : drives) all.push_back(drive.c_str());
  const CommandLine every = parse(all);
  ASSERT_EQ(every.action, CommandAction::kRun) << every.error_line.view();
  for (std::size_t i = 0; i < 26; ++i) {
    EXPECT_EQ(text(every.drive_folders[i]), std::string("/") + char('a' + i));
  }
}

// The upper limit is ten years of 365 days and three leap days, 3650 + 3 = 3653. Leading zeros
// don't matter, so "0001" is 1.
TEST(CommandLine, DaysFromOneToTenYears) {
  for (const char* days : {"1", "3653", "0001"}) {
    EXPECT_EQ(parse({"--days", days}).action, CommandAction::kRun) << days;
  }
  EXPECT_EQ(parse({"--days", "3653"}).options.days, 3653U);
  // Both neighbours of the range are refused, and so is anything but plain decimal digits: a sign,
  // a blank, a suffix, a hex prefix or nothing at all. The twenty nines exceed even 64 bits, so a
  // number that wrapped round into the range would show up here.
  for (const char* days : {"0", "3654", "99999999999999999999", "", "-1", "+7", "7d", " 7", "0x10"}) {
    const CommandLine result = parse({"--days", days});
    EXPECT_EQ(result.action, CommandAction::kError) << days;
    EXPECT_EQ(result.error_line.view(),
              std::string("korven: invalid number of days '") + days +
                  "' for '--days' (1 to 3653); try 'korven --help' for more information");
  }
}

TEST(CommandLine, NodeListOfSixteenBitNumbers) {
  EXPECT_EQ(parse({}).options.nodes.count, 0U);
  const CommandLine one = parse({"--node", "1"});
  ASSERT_EQ(one.action, CommandAction::kRun);
  EXPECT_EQ(one.options.nodes.text.view(), "1");
  // The later list replaces the earlier instead of joining it: the count is 2, not 3, and node 2
  // is gone.
  const CommandLine later = parse({"--no=2", "--node", "0,65535"});  // the later wins
  EXPECT_EQ(later.options.nodes.text.view(), "0,65535");
  EXPECT_EQ(later.options.nodes.count, 2U);
  // The empty list must be a fault, because a count of 0 stands for every node. The loop variable
  // hides the text helper in this body.
  for (const char* text : {"", "65536", "1,", "1 3", "one"}) {
    const CommandLine result = parse({"--node", text});
    EXPECT_EQ(result.action, CommandAction::kError) << text;
    EXPECT_EQ(result.error_line.view(),
              std::string("korven: invalid node list '") + text +
                  "' for '--node' (numbers 0 to 65535, ',' between, at most 25 characters); "
                  "try 'korven --help' for more information");
  }
}

// "auto" is stored as 0, so a typed "0" has to be refused or it would silently mean auto. The word
// is matched exactly, in lower case and without blanks.
TEST(CommandLine, ScaleIsAutoOrCallersPerCell) {
  EXPECT_EQ(parse({}).options.scale, 10U);
  const std::pair<const char*, std::uint32_t> good[] = {
      {"auto", 0}, {"1", 1}, {"10", 10}, {"6666", 6666}, {"0005", 5}};
  for (const auto& [text, step] : good) {
    const CommandLine result = parse({"--scale", text});
    EXPECT_EQ(result.action, CommandAction::kRun) << text;
    EXPECT_EQ(result.options.scale, step) << text;
  }
  EXPECT_EQ(parse({"--sc=auto", "--scale", "7"}).options.scale, 7U);  // the later wins
  for (const char* text : {"0", "6667", "99999999999999999999", "", "Auto", "auto ", "-1", "1k"}) {
    const CommandLine result = parse({"--scale", text});
    EXPECT_EQ(result.action, CommandAction::kError) << text;
    EXPECT_EQ(result.error_line.view(),
              std::string("korven: invalid scale '") + text +
                  "' for '--scale' (auto, or 1 to 6666 callers a cell); try 'korven --help' for "
                  "more information");
  }
}

// Whatever comes first decides: the bad --days before --help gives the fault, and --version before
// --help gives the version. After a settings file, --help isn't read as an option at all.
TEST(CommandLine, HelpAndVersionEndTheReading) {
  EXPECT_EQ(parse({"--help"}).action, CommandAction::kShowHelp);
  EXPECT_EQ(parse({"--he"}).action, CommandAction::kShowHelp);
  EXPECT_EQ(parse({"--version"}).action, CommandAction::kShowVersion);
  EXPECT_EQ(parse({"--v"}).action, CommandAction::kShowVersion);
  EXPECT_EQ(parse({"--help", "--nonsense"}).action, CommandAction::kShowHelp);
  EXPECT_EQ(parse({"--version", "--help"}).action, CommandAction::kShowVersion);
  EXPECT_EQ(parse({"--days", "0", "--help"}).action, CommandAction::kError);
  EXPECT_EQ(parse({"BOARD.CFG", "--help"}).action, CommandAction::kRun);
  EXPECT_EQ(version_text("2.00").view(), "korven 2.00\n");
}

TEST(CommandLine, DashHEverywhereAndSlashQuestionMarkOnWindowsShowTheHelp) {
  using platform::SystemKind;
  struct Case {
    std::vector<const char*> arguments;
    SystemKind system;
    CommandAction action;
    const char* settings_path;
  };
  // "/?" is an option on Windows only and, like the others, only before the first other argument
  // or "--". On POSIX it could be a real path, and "/h" is a file name even on Windows.
  const std::vector<Case> cases = {
      {{"-h"}, SystemKind::kPosix, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"-h"}, SystemKind::kWindows, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"-C", "board", "-h", "--nonsense"}, SystemKind::kPosix, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"-h", "--version"}, SystemKind::kPosix, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"/?"}, SystemKind::kWindows, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"--days", "1", "/?", "BOARD.CFG"}, SystemKind::kWindows, CommandAction::kShowHelp, kDefaultSettingsPath},
      {{"/?"}, SystemKind::kPosix, CommandAction::kRun, "/?"},  // a file of that name
      {{"BOARD.CFG", "/?"}, SystemKind::kWindows, CommandAction::kRun, "BOARD.CFG"},
      {{"--", "/?"}, SystemKind::kWindows, CommandAction::kRun, "/?"},
      {{"/h"}, SystemKind::kWindows, CommandAction::kRun, "/h"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> arguments = c.arguments;
    arguments.insert(arguments.begin(), "korven");
    // Passes the system explicitly instead of using the parse helper, whose default is the machine
    // the test runs on, so both behaviours are checked on either one.
    const CommandLine result =
        parse_command_line(static_cast<int>(arguments.size()), arguments.data(), c.system);
    EXPECT_EQ(result.action, c.action) << c.arguments.back();
    EXPECT_EQ(text(result.options.settings_path), text(c.settings_path)) << c.arguments.back();
  }
}

// A shortened option is named in full once it is recognised, as "--dir" is reported as
// '--directory', while an unknown or ambiguous one is quoted as typed, without its "=VALUE". Short
// options are case-sensitive, so "-c" isn't "-C".
TEST(CommandLine, FaultsGiveOneLineNamingTheOption) {
  struct Case {
    std::vector<const char*> arguments;
    const char* message;  // before the hint to --help
  };
  for (const Case& c : std::vector<Case>{
           {{"--nonsense"}, "unrecognized option '--nonsense'"},
           {{"--nonsense=3"}, "unrecognized option '--nonsense'"},
           {{"--daysx=3"}, "unrecognized option '--daysx'"},
           {{"-x"}, "invalid option -- 'x'"},
           {{"-c", "dir"}, "invalid option -- 'c'"},
           {{"--d"}, "option '--d' is ambiguous"},
           {{"--d=7"}, "option '--d' is ambiguous"},
           {{"--help=yes"}, "option '--help' doesn't allow an argument"},
           {{"--days"}, "option '--days' requires an argument"},
           {{"--dosbox"}, "option '--dosbox' requires an argument"},
           {{"--dir"}, "option '--directory' requires an argument"},
           {{"-C"}, "option requires an argument -- 'C'"},
           {{"-C", ""}, "option '-C' needs a folder, not an empty text"},
           {{"--directory="}, "option '--directory' needs a folder, not an empty text"},
           {{"--dosbox="}, "option '--dosbox' needs a file, not an empty text"},
           {{"--drive", "C=/srv"}, "invalid drive 'C=/srv' for '--drive', expected X:=DIR"},
           {{"--drive", "C:/srv"}, "invalid drive 'C:/srv' for '--drive', expected X:=DIR"},
           {{"--drive", "1:=/srv"}, "invalid drive '1:=/srv' for '--drive', expected X:=DIR"},
           {{"--drive", "C:="}, "invalid drive 'C:=' for '--drive', expected X:=DIR"},
           {{"--drive="}, "invalid drive '' for '--drive', expected X:=DIR"},
           {{"--drive", "CD:=/srv"}, "invalid drive 'CD:=/srv' for '--drive', expected X:=DIR"},
       }) {
    const CommandLine result = parse(c.arguments);
    EXPECT_EQ(result.action, CommandAction::kError) << c.message;
    EXPECT_EQ(result.error_line.view(), std::string("korven: ") + c.message +
                                            "; try 'korven --help' for more information");
  }
  // A value that takes the next argument takes it even when it looks like an option.
  EXPECT_EQ(text(parse({"--dosbox", "--days"}).dosbox_file), "--days");
}

// The cut falls inside the value and takes its closing quote along, which is why the expected
// ending has "zzz;" and not "zzz';". The line is filled exactly to its capacity, so no room is
// wasted by the cut.
TEST(CommandLine, ALongFaultyValueIsCutButTheHintStays) {
  const std::string value(1000, 'z');
  const CommandLine result = parse({"--days", value.c_str()});
  ASSERT_EQ(result.action, CommandAction::kError);
  EXPECT_EQ(result.error_line.length, result.error_line.capacity());
  EXPECT_TRUE(result.error_line.view().starts_with("korven: invalid number of days 'zzz"));
  EXPECT_TRUE(result.error_line.view().ends_with("zzz; try 'korven --help' for more information"));
}

TEST(CommandLine, UsageTellsEveryOptionWithExamplesOfItsSystem) {
  using platform::SystemKind;
  for (const char* part : {"Usage: korven [OPTION]... [SETTINGS]", "-C, --directory=DIR",
                           "--days=N", "--drive=X:=DIR", "--dosbox=FILE", "-h, --help",
                           "--version", "--week-ansi=FILE", "--week-text=FILE"}) {
    EXPECT_NE(kUsageText.find(part), std::string_view::npos) << part;
  }
  // Its first lines name every bulletin.
  const std::string_view intro = kUsageText.substr(0, kUsageText.find("\n\n"));
  for (const char* part : {"ANSI, plain text and RIP", "web page of it (--html)",
                           "in ANSI and plain text (--week-ansi, --week-text)"}) {
    EXPECT_NE(intro.find(part), std::string_view::npos) << part;
  }
  // The foreign parts guard against mixing the two texts, such as a crontab line in the Windows
  // help. Both systems are asked for by name, so one machine checks both.
  struct Examples {
    SystemKind system;
    std::vector<std::string_view> parts;
    std::vector<std::string_view> foreign;  // of the other system
  };
  const std::vector<Examples> examples = {
      {SystemKind::kPosix,
       {"korven --days 1 ", "korven --days 7 ", "--dosbox /srv/bbs/dosbox.conf",
        "5 0 * * * korven", "korven --week-ansi WEEK.ANS --week-text WEEK.TXT"},
       {"schtasks", "C:\\DOSBOX", "/?"}},
      {SystemKind::kWindows,
       {"korven --days 1 ", "korven --days 7 ", "--dosbox C:\\DOSBOX\\dosbox.conf",
        "korven-task.cmd install", "schtasks /run /tn korven-task",
        "korven /? shows this help",
        "korven --week-ansi WEEK.ANS --week-text WEEK.TXT"},
       {"crontab", "/srv/"}},
  };
  for (const Examples& e : examples) {
    const std::string_view text = usage_examples(e.system);
    for (std::string_view part : e.parts) EXPECT_NE(text.find(part), text.npos) << part;
    for (std::string_view part : e.foreign) EXPECT_EQ(text.find(part), text.npos) << part;
  }
  // Lines fit an 80-column terminal without touching its last column, and each text ends with
  // its line end.
  for (std::string_view text : {kUsageText, usage_examples(SystemKind::kPosix),
                                usage_examples(SystemKind::kWindows)}) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      // Has to be an ASSERT: with npos, end + 1 wraps to 0 and the loop would start over for ever.
      // It is also the check that the last line is ended.
      ASSERT_NE(end, std::string_view::npos);
      // The length leaves out the line feed. For "ab\ncd\n" the first round has start 0 and end 2,
      // a length of 2, and the next line starts at 3.
      EXPECT_LE(end - start, 79U) << text.substr(start, end - start);
      start = end + 1;
    }
  }
}

// The value a line of the task script gives a variable: set "NAME=VALUE" (the first such line).
std::string script_value(const std::string& script, const std::string& name) {
  const std::string start = "set \"" + name + "=";
  const std::size_t at = script.find(start);
  // A missing variable gives a visible text instead of an empty one, so the comparison that fails
  // later names it.
  if (at == std::string::npos) return "(no " + name + ")";
  const std::size_t begin = at + start.size();
  // On a last line without a line feed, npos - begin is still a huge length, which substr cuts to
  // what is left.
  std::string value = script.substr(begin, script.find('\n', begin) - begin);
  // The carriage return goes first because it stands after the closing quote in a file with CRLF
  // ends: x"\r becomes x" and then x. The empty checks are needed since back() on an empty string
  // is undefined.
  if (!value.empty() && value.back() == '\r') value.pop_back();
  if (!value.empty() && value.back() == '"') value.pop_back();
  return value;
}

// Searches on from behind the inserted text, so a replacement that contains the sought text isn't
// replaced again. The sought text must not be empty, as it would be found at every position and
// the loop would never end.
void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

TEST(CommandLine, TheWindowsHelpShowsTheTaskTheScriptsInstallRegisters) {
  // The script's schtasks line, for the script where the ZIP puts it, unzipped to C:\korven,
  // with the script's own time and its name as the task's.
  const std::string script =
      testing::read_file(KORVEN_SOURCE_DIR "/examples/windows/korven-task.cmd");
  std::istringstream lines(script);
  std::string registered;
  for (std::string line; std::getline(lines, line);) {
    // No break follows, so the last matching line would win. Only a line that begins with the
    // command counts, not an indented one.
    if (line.starts_with("schtasks /create ")) registered = line;
  }
  if (!registered.empty() && registered.back() == '\r') registered.pop_back();
  ASSERT_FALSE(registered.empty());
  // "%~f0" is the batch notation for the script's own full path. The action is completed first and
  // inserted before the time and the task name, so those variables are replaced inside it as well.
  std::string action = script_value(script, "KORVEN_ACTION");
  replace_all(action, "%~f0", "C:\\korven\\examples\\korven-task.cmd");
  replace_all(registered, "%KORVEN_ACTION%", action);
  replace_all(registered, "%KORVEN_AT%", script_value(script, "KORVEN_AT"));
  replace_all(registered, "%KORVEN_TASK%", "korven-task");
  // Catches a variable of the script that has no replacement above.
  EXPECT_EQ(registered.find("%KORVEN"), std::string::npos) << registered;

  // The help's line and the lines that go on it (indented further), joined by blanks.
  const std::string help(usage_examples(platform::SystemKind::kWindows));
  std::istringstream help_lines(help);
  std::string shown;
  for (std::string line; std::getline(help_lines, line);) {
    // Lines before the command fall through all the branches because shown is still empty, and the
    // first line after it that isn't indented by four ends the search. "  schtasks /create A"
    // followed by "    B" gives "schtasks /create A B". Without such a command shown stays empty
    // and the comparison fails, as registered is known not to be empty.
    if (line.starts_with("  schtasks /create ")) {
      shown = line.substr(2);
    } else if (!shown.empty() && line.starts_with("    ")) {
      shown += " " + line.substr(4);
    } else if (!shown.empty()) {
      break;
    }
  }
  EXPECT_EQ(shown, registered);
}

}  // namespace
}  // namespace korven::run
