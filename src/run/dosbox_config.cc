#include "run/dosbox_config.h"

#include <array>

namespace korven::run {

namespace {

// The command itself counts as a word; a 33rd word sets overflow.
constexpr std::size_t kMaxWords = 32;

// The words of one command line, their quotes removed, copied into a buffer of their own.
struct Words {
  // The views in words point into this array, so a copied Words would still refer to the
  // original's bytes; pass it by reference.
  std::array<char, platform::kHostPathCapacity + 256> bytes{};
  std::array<std::string_view, kMaxWords> words{};
  std::size_t count = 0;
  bool overflow = false;  // a word or the words did not fit: the line is not to be trusted
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

using platform::same_name_ignoring_case;

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

// Splits as DOSBox's shell does: a word that starts with a double quote runs to the next one
// (blanks included, the quotes dropped); any other word runs to the next blank, a quote in it
// being an ordinary character.
void split_words(std::string_view line, Words& words) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    if (is_blank(line[at])) {
      ++at;
      continue;
    }
    const bool quoted = line[at] == '"';
    if (quoted) ++at;
    const std::size_t start = at;
    while (at < line.size() && (quoted ? line[at] != '"' : !is_blank(line[at]))) ++at;
    // An empty pair of quotes gives an empty word, which still counts as a word.
    const std::string_view word = line.substr(start, at - start);
    // At an unclosed quote the line has ended already and there is nothing to skip. Text directly
    // behind a closing quote starts a new word.
    if (quoted && at < line.size()) ++at;  // the closing quote
    // used never exceeds the buffer size, so the subtraction cannot wrap. The words stored before
    // an overflow remain readable.
    if (words.count == words.words.size() || word.size() > words.bytes.size() - used) {
      words.overflow = true;
      return;
    }
    for (std::size_t i = 0; i < word.size(); ++i) words.bytes[used + i] = word[i];
    words.words[words.count++] = std::string_view(words.bytes.data() + used, word.size());
    used += word.size();
  }
}

// MOUNT's options that take the next word as their value.
bool option_takes_value(std::string_view option) {
  // An option left out here, such as "-ioctl", takes no value, and the word after it is read as
  // drive or folder.
  for (std::string_view name : {"-t", "-freesize", "-size", "-label", "-usecd"}) {
    if (same_name_ignoring_case(option, name)) return true;
  }
  return false;
}

void read_mount(DosboxReading& reading, const Words& words, platform::DriveTable& drives) {
  std::string_view type;
  bool unmount = false;
  std::array<std::string_view, 2> places{};  // the drive, then the folder
  std::size_t place_count = 0;
  for (std::size_t i = 1; i < words.count; ++i) {
    const std::string_view word = words.words[i];
    if (word.size() > 1 && word[0] == '-') {
      if (same_name_ignoring_case(word, "-u")) unmount = true;
      if (option_takes_value(word) && i + 1 < words.count) {
        ++i;
        if (same_name_ignoring_case(word, "-t")) type = words.words[i];
      }
    } else if (place_count < places.size()) {
      places[place_count++] = word;
    }
  }
  const std::string_view drive = places[0];
  if (drive.empty() || drive.size() > 2 || (drive.size() == 2 && drive[1] != ':')) return;
  const char letter = drive[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return;
  if (unmount) {
    platform::unmap_drive(drives, letter);
    return;
  }
  if (place_count < 2 || same_name_ignoring_case(type, "overlay")) return;
  if (words.overflow || !platform::map_drive(drives, letter, places[1])) {
    ++reading.refused_mounts;
    return;
  }
  ++reading.mounts;
}

}  // namespace

void read_dosbox_line(DosboxReading& reading, std::string_view line,
                      platform::DriveTable& drives) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  line = trim_start(line);
  if (line.empty() || line[0] == '#') return;
  if (line[0] == '[') {
    const std::size_t end = line.find(']');
    const std::string_view section = line.substr(1, end == line.npos ? line.npos : end - 1);
    reading.in_autoexec = same_name_ignoring_case(section, "autoexec");
    return;
  }
  if (!reading.in_autoexec) return;
  if (line[0] == '@') line = trim_start(line.substr(1));
  if (line.empty() || line[0] == ':') return;
  Words split;
  split_words(line, split);
  if (split.count > 0 && same_name_ignoring_case(split.words[0], "mount")) {
    read_mount(reading, split, drives);
  }
}

}  // namespace korven::run
