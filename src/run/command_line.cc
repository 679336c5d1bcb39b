/*
 * Turns the program's arguments into a CommandLine and builds the help and version texts.
 * parse_command_line walks the arguments from left to right, has find_long_option resolve a long
 * name, and passes the option with its value to apply, which stores it or calls fail. Help,
 * version and an error each change the action, and that change ends the walk. The long options and
 * the help text are put together at compile time from fixed parts and the rows of
 * bulletin::kFormats, so a format's row supplies both its option and its help lines. Static
 * assertions tie the hand-written texts to the limits they name.
 */
#include "run/command_line.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "dos/dos_path.h"

namespace korven::run {

namespace {

// What apply switches on. The options of all formats share kFormatPath, and the format passed
// along tells them apart.
enum class Option {
  kDays,
  kDirectory,
  kDosbox,
  kDrive,
  kHelp,
  kFormatPath,
  kNode,
  kScale,
  kVersion
};

// One long option without its "--". With takes_value set, the value comes after "=" or as the next
// argument; without it, a "=" is an error.
struct LongOption {
  std::string_view name;
  Option option;
  bool takes_value;
  bulletin::Format format = bulletin::Format::kCount;  // kFormatPath: whose path
};

// The size must equal the number of rows: a larger one would leave an entry with an empty name,
// which "--=x" would match.
constexpr std::array<LongOption, 8> kFixedOptions = {{
    {"days", Option::kDays, true},
    {"directory", Option::kDirectory, true},
    {"dosbox", Option::kDosbox, true},
    {"drive", Option::kDrive, true},
    {"help", Option::kHelp, false},
    {"node", Option::kNode, true},
    {"scale", Option::kScale, true},
    {"version", Option::kVersion, false},
}};

// The fixed options and the option of each format that has one.
constexpr std::size_t kFormatOptions = [] {
  // The rows are counted first because the table below needs its size as a constant.
  std::size_t count = 0;
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    if (!row.option.empty()) ++count;
  }
  return count;
}();
// The test for an empty option must be the same as in the count above. Taking more rows would run
// past the array and not compile; taking fewer would leave entries without a name.
constexpr std::array<LongOption, kFixedOptions.size() + kFormatOptions> kLongOptions = [] {
  std::array<LongOption, kFixedOptions.size() + kFormatOptions> options{};
  std::size_t count = 0;
  for (const LongOption& option : kFixedOptions) options[count++] = option;
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    if (!row.option.empty()) options[count++] = {row.option, Option::kFormatPath, true, row.format};
  }
  return options;
}();
// The room of the option's name as a message spells it: "--" and the name.
constexpr std::size_t kSpelledRoom = 16;
// parse_command_line copies "--" and the name into an array of this size without a check of its
// own, so this assertion is its bound. 16 leaves 14 characters for a name; "directory" needs 9.
static_assert([] {
  for (const LongOption& option : kLongOptions) {
    if (option.name.size() + 2 > kSpelledRoom) return false;
  }
  return true;
}());

// A text put together at compile time, in room for kCapacity bytes.
template <std::size_t kCapacity>
struct JoinedText {
  std::array<char, kCapacity> bytes{};
  std::size_t size = 0;
  // The view points into this object, so the object must outlive it.
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// Copies character by character, which also works in a constant expression. There is no bounds
// check: parts longer than kCapacity stop a compile-time use from compiling, but would overrun the
// array at run time.
template <std::size_t kCapacity>
constexpr JoinedText<kCapacity> join(std::initializer_list<std::string_view> parts) {
  JoinedText<kCapacity> joined;
  for (const std::string_view part : parts) {
    for (const char c : part) joined.bytes[joined.size++] = c;
  }
  return joined;
}

// The decimal digits of the longest window of days, for the texts that name it.
constexpr JoinedText<10> kMaxDaysText = [] {
  // The division gives the lowest digit first, so 365 would be collected as 5, 6, 3 and then
  // turned round. Ten places are enough for every 32-bit number.
  JoinedText<10> digits;
  std::array<char, 10> reversed{};
  std::size_t count = 0;
  for (std::uint32_t rest = analysis::kMaxDays; rest > 0; rest /= 10) {
    reversed[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) digits.bytes[digits.size++] = reversed[--count];
  return digits;
}();

constexpr std::string_view kTryHelp = "; try 'korven --help' for more information";

// Ends the reading with one message line; a message too long for the line is cut, the hint to
// --help is always kept.
void fail(CommandLine& result, std::initializer_list<std::string_view> parts) {
  // The line has the capacity of error_line itself, so the assign below gets no more than fits.
  std::array<char, decltype(result.error_line)::capacity()> line{};
  std::size_t length = 0;
  // The limit is a position in the line, not a count for this part: with 95 bytes written and a
  // limit of 100, a part of 20 gives its first 5. The limits must not fall from call to call, or
  // the subtraction would wrap.
  const auto add = [&](std::string_view text, std::size_t limit) {
    const std::size_t kept = std::min(text.size(), limit - length);
    std::memcpy(line.data() + length, text.data(), kept);
    length += kept;
  };
  // The end of the line is set aside for the hint, so a long value from the command line is cut
  // instead.
  const std::size_t room = line.size() - kTryHelp.size();
  add("korven: ", room);
  for (std::string_view part : parts) add(part, room);
  add(kTryHelp, line.size());
  result.error_line.assign({line.data(), length});
  // This also ends the loop in parse_command_line, so the first error is the one reported.
  result.action = CommandAction::kError;
}

// The option a long name stands for: itself, or the only one it is a prefix of.
const LongOption* find_long_option(std::string_view name, bool& ambiguous) {
  // Among the fixed names, "do" finds only "dosbox", while "d" fits "days", "directory", "dosbox"
  // and "drive" and is ambiguous. An unknown name gives nullptr with ambiguous false, so the
  // caller can word the two failures differently.
  ambiguous = false;
  const LongOption* found = nullptr;
  for (const LongOption& option : kLongOptions) {
    // An exact name is taken at once, without looking for longer names that begin with it.
    if (option.name == name) return &option;
    // A name longer than the option's cannot match: for "helpful" the cut of "help" is still
    // "help".
    if (option.name.substr(0, name.size()) == name) {
      if (found != nullptr) ambiguous = true;
      found = &option;
    }
  }
  return ambiguous ? nullptr : found;
}

// A decimal number of 1 to limit, digits only.
bool read_number(const char* text, std::uint32_t limit, std::uint32_t& number) {
  // The number is built in a local, so the caller's value stays as it was when the text is
  // refused.
  std::uint32_t value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    // Checking after each digit stops a long text before value can wrap, provided limit * 10 + 9
    // fits in 32 bits. With a limit of 6666, "6667" goes 6, 66, 666, 6667 and is refused there.
    if (value > limit) return false;
  }
  // Refuses "0" and "000"; leading zeros before another digit are accepted, so "007" is 7.
  if (value < 1) return false;
  number = value;
  return true;
}

bool read_days(const char* text, std::uint32_t& days) {
  return read_number(text, analysis::kMaxDays, days);
}

// These numbers are typed by hand in the messages of apply and in the help. A changed limit stops
// the build here until the texts are changed too; the limit of days needs no such check, as its
// digits are generated.
static_assert(analysis::kMaxStep == 6666, "the scale's texts name its limit");
static_assert(analysis::kHighestNode == 65535 && analysis::kNodeListTextLimit == 25,
              "the node list's texts name its limits");

// "auto", or callers per cell.
bool read_scale(const char* text, std::uint32_t& step) {
  // Just this lower-case word is taken; anything else must be a number.
  if (std::string_view(text) == "auto") {
    step = analysis::kFittedStep;
    return true;
  }
  return read_number(text, analysis::kMaxStep, step);
}

// Applies one option and its value; spelled is the option as the message names it.
void apply(CommandLine& result, Option option, std::string_view spelled, const char* value,
           bulletin::Format format = bulletin::Format::kCount) {
  // The value is nullptr for help and version, which do not touch it; the other cases read it and
  // need a terminated text. A repeated option replaces its earlier value, except for the folders,
  // which are collected.
  switch (option) {
    case Option::kHelp:
      result.action = CommandAction::kShowHelp;
      return;
    case Option::kVersion:
      result.action = CommandAction::kShowVersion;
      return;
    case Option::kDays:
      if (!read_days(value, result.options.days)) {
        fail(result, {"invalid number of days '", value, "' for '", spelled, "' (1 to ",
                      kMaxDaysText.view(), ")"});
      }
      return;
    case Option::kNode:
      if (!analysis::read_node_list(value, result.options.nodes)) {
        fail(result, {"invalid node list '", value, "' for '", spelled,
                      "' (numbers 0 to 65535, ',' between, at most 25 characters)"});
      }
      return;
    case Option::kScale:
      if (!read_scale(value, result.options.scale)) {
        fail(result, {"invalid scale '", value, "' for '", spelled,
                      "' (auto, or 1 to 6666 callers a cell)"});
      }
      return;
    case Option::kDirectory:
      // An empty text, as from "--directory=", is refused here rather than kept as a folder.
      if (*value == '\0') {
        fail(result, {"option '", spelled, "' needs a folder, not an empty text"});
      } else if (result.directory_count == result.directories.size()) {
        fail(result, {"too many '", spelled, "' options"});
      } else {
        // The folders stay in the order given, because a relative one is meant from the folder
        // before it.
        result.directories[result.directory_count++] = value;
      }
      return;
    case Option::kDosbox:
      if (*value == '\0') {
        fail(result, {"option '", spelled, "' needs a file, not an empty text"});
      } else {
        result.dosbox_file = value;
      }
      return;
    case Option::kFormatPath:
      if (*value == '\0') {
        fail(result, {"option '", spelled, "' needs a file, not an empty text"});
      } else {
        // Each format has its own slot. The default kCount never gets here, since table entries
        // with kFormatPath carry the format of their row.
        result.options.format_paths[bulletin::index_of(format)] = value;
      }
      return;
    case Option::kDrive: {
      const std::size_t index = dos::drive_index(value[0]);
      // The tests run from left to right and stop at the first mismatch, so for "C" the terminator
      // fails the ':' test and nothing behind it is read. The index is checked before it is used
      // below.
      if (index >= result.drive_folders.size() || value[1] != ':' || value[2] != '=' ||
          value[3] == '\0') {
        fail(result, {"invalid drive '", value, "' for '", spelled, "', expected X:=DIR"});
      } else {
        // For "C:=/bbs" this is "/bbs". It points into the argument itself, so the arguments must
        // live as long as the result.
        result.drive_folders[index] = value + 3;
      }
      return;
    }
  }
}

}  // namespace

// Expects the program's name in argv[0] and starts after it. The system is a parameter, so the
// Windows rule can be asked for on any build.
CommandLine parse_command_line(int argc, const char* const* argv, platform::SystemKind system) {
  CommandLine result;
  int at = 1;
  // Anything but kRun ends the walk: after --help, later arguments are not looked at, not even
  // wrong ones.
  while (at < argc && result.action == CommandAction::kRun) {
    const char* argument = argv[at];
    const std::string_view text(argument, std::strlen(argument));
    // What follows "--" is taken as the settings file, even when it begins with '-'.
    if (text == "--") {
      ++at;
      break;
    }
    // Windows programs answer "/?" with their help; no file can have that name there.
    if (system == platform::SystemKind::kWindows && text == "/?") {
      result.action = CommandAction::kShowHelp;
      break;
    }
    if (text.size() < 2 || text[0] != '-') break;  // the settings file; "-" is a name as well
    // Steps past the option now, so that argv[at] below is the argument that may hold its value.
    ++at;
    if (text[1] == '-') {
      // The first '=' divides name from value, and later ones belong to the value:
      // "--drive=C:=/bbs" has it at 7, which gives the name "drive" and the value "C:=/bbs".
      const std::size_t equals = text.find('=');
      const std::string_view name = text.substr(2, equals == std::string_view::npos ? text.npos
                                                                                   : equals - 2);
      bool ambiguous = false;
      const LongOption* option = find_long_option(name, ambiguous);
      if (ambiguous) {
        // The name is shown as typed, without the value, because there is no single full name to
        // show.
        fail(result, {"option '", text.substr(0, name.size() + 2), "' is ambiguous"});
      } else if (option == nullptr) {
        fail(result, {"unrecognized option '", text.substr(0, name.size() + 2), "'"});
      } else {
        // Messages from here on use the full name, also for a shortened option: "--dir" is
        // reported as "--directory".
        std::array<char, kSpelledRoom> spelled{'-', '-'};
        std::memcpy(spelled.data() + 2, option->name.data(), option->name.size());
        const std::string_view spelled_view(spelled.data(), option->name.size() + 2);
        if (!option->takes_value && equals != std::string_view::npos) {
          fail(result, {"option '", spelled_view, "' doesn't allow an argument"});
        } else if (!option->takes_value) {
          apply(result, option->option, spelled_view, nullptr);
        } else if (equals != std::string_view::npos) {
          // The value starts right after the '=' and may be empty; "--days=" does not take the
          // next argument but is refused by apply.
          apply(result, option->option, spelled_view, argument + equals + 1, option->format);
        } else if (at < argc) {
          // The next argument is the value whatever it looks like, so "--days --help" tries
          // "--help" as a number. It is stepped over, so the loop does not read it as an option.
          apply(result, option->option, spelled_view, argv[at++], option->format);
        } else {
          fail(result, {"option '", spelled_view, "' requires an argument"});
        }
      }
    } else if (text[1] == 'h') {
      apply(result, Option::kHelp, "-h", nullptr);
    } else if (text[1] != 'C') {
      fail(result, {"invalid option -- '", text.substr(1, 1), "'"});
    } else if (text.size() > 2) {
      // The folder may follow the letter directly: "-C/bbs" gives "/bbs".
      apply(result, Option::kDirectory, "-C", argument + 2);
    } else if (at < argc) {
      apply(result, Option::kDirectory, "-C", argv[at++]);
    } else {
      fail(result, {"option requires an argument -- 'C'"});
    }
  }
  // The argument where the walk stopped is the settings file. With none left, settings_path keeps
  // the value it had from the start.
  if (result.action == CommandAction::kRun && at < argc) result.options.settings_path = argv[at];
  return result;
}

// A null entry means that the drive was not given. Only --drive fills these entries here; --dosbox
// alone leaves them null.
bool any_drive_given(const CommandLine& command_line) {
  for (const char* folder : command_line.drive_folders) {
    if (folder != nullptr) return true;
  }
  return false;
}

FixedText<64> version_text(std::string_view version) {
  std::array<char, 64> joined{};
  constexpr std::string_view kName = "korven ";
  // "korven " takes 7 of the 64 bytes and the line end 1, so up to 56 characters of the version
  // are kept and a longer one is cut. The line end is always there.
  const std::size_t kept = version.size() < 64 - kName.size() - 1 ? version.size()
                                                                     : 64 - kName.size() - 1;
  std::memcpy(joined.data(), kName.data(), kName.size());
  std::memcpy(joined.data() + kName.size(), version.data(), kept);
  joined[kName.size() + kept] = '\n';
  FixedText<64> text;
  text.assign({joined.data(), kName.size() + kept + 1});
  return text;
}

namespace {

// Ends in the middle of a line on purpose: the digits of the longest window follow "1 to ", and
// the tail goes on with the colon.
constexpr std::string_view kUsageHead =
    "Usage: korven [OPTION]... [SETTINGS]\n"
    "Make the time usage bulletins of a Spitfire board from its callers log: the\n"
    "chart of callers per hour of the day in ANSI, plain text and RIP, and with the\n"
    "options below a web page of it (--html) and the week, callers by weekday and\n"
    "hour, in ANSI and plain text (--week-ansi, --week-text). SETTINGS is the\n"
    "six-line settings file, KORVEN.CFG in the current folder when none is given;\n"
    "the colours come from KORVEN.COL in the current folder.\n"
    "\n"
    "  -C, --directory=DIR  change to folder DIR first (a second -C from there)\n"
    "      --days=N         count only the records of the last N days, 1 to ";
constexpr std::string_view kUsageTail =
    ":\n"
    "                       the N days that end on the newest date in the log\n"
    "      --drive=X:=DIR   read the paths of the settings file as DOS paths,\n"
    "                       drive X: being the host folder DIR; may be repeated\n"
    "      --dosbox=FILE    take the drives from the mount lines of the [autoexec]\n"
    "                       section of DOSBox configuration FILE (--drive wins)\n"
    "  -h, --help           show this help and exit\n";
// Then the options of the formats (bulletin/formats.h), then:
constexpr std::string_view kUsageEnd =
    "      --node=LIST      count only the callers on these nodes: --node=1,\n"
    "                       --node=1,3 (numbers 0 to 65535, ',' between)\n"
    "      --scale=N        N callers a chart cell, 1 to 6666 (default 10);\n"
    "                       --scale=auto fits the busiest hour, with half cells\n"
    "      --version        show the version and exit\n"
    "\n"
    "With drives, a DOS path names the file DOSBox gives the board under it: names\n"
    "cut to 8.3 in any case, NAME~N aliases, devices; a new bulletin gets its DOS\n"
    "name. Paths without a drive, KORVEN.COL too, are taken from the current folder\n"
    "that way.\n"
    "\n"
    "Exit status: 0 when the bulletins are written; 1 when a file cannot be opened,\n"
    "the callers log is NONE or the command line is wrong.\n";
// The first lines name every bulletin: each format's option among them.
static_assert([] {
  // Only the text before the first blank line is searched, so a mention further down does not
  // count.
  const std::string_view intro = kUsageHead.substr(0, kUsageHead.find("\n\n"));
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    if (row.option.empty()) continue;
    bool named = false;
    // Every occurrence is tried, since a name may first turn up as an ordinary word or inside a
    // longer option. "html" is found in "(--html)", with "--" before it and ")" after it.
    for (std::size_t at = intro.find(row.option); at != intro.npos && !named;
         at = intro.find(row.option, at + 1)) {
      const std::size_t end = at + row.option.size();
      // The test for at >= 2 comes first, because at - 2 would wrap for a match at the very start.
      named = at >= 2 && intro.substr(at - 2, 2) == "--" &&
              (end == intro.size() || intro[end] == ')' || intro[end] == ',');
    }
    if (!named) return false;
  }
  return true;
}(), "the help's first lines name each format's option");
// The help of a row is added without any separator, so it has to bring its own line ends.
constexpr std::size_t kFormatsHelpSize = [] {
  std::size_t size = 0;
  for (const bulletin::FormatRow& row : bulletin::kFormats) size += row.help.size();
  return size;
}();
// The exact sum of the parts copied below. A part added there but not here runs past the array and
// stops the build.
constexpr std::size_t kUsageSize = kUsageHead.size() + kMaxDaysText.size + kUsageTail.size() +
                                   kFormatsHelpSize + kUsageEnd.size();
constexpr auto kUsage = [] {
  // The parts must be appended in the order in which they are read, with the formats' lines
  // between the tail and the end.
  JoinedText<kUsageSize> usage = join<kUsageSize>({kUsageHead, kMaxDaysText.view(), kUsageTail});
  for (const bulletin::FormatRow& row : bulletin::kFormats) {
    for (const char c : row.help) usage.bytes[usage.size++] = c;
  }
  for (const char c : kUsageEnd) usage.bytes[usage.size++] = c;
  return usage;
}();

}  // namespace

// The view stays valid for the whole run, because kUsage is a constant at namespace scope.
const std::string_view kUsageText = kUsage.view();

}  // namespace korven::run
