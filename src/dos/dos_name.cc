/*
 * Makes 8.3 names in two ways: dos_name_of cuts a written name to fit, while next_shown_name gives
 * a host entry a name that depends on the entries before it. dos_device expects its name already
 * in upper case, as both of them leave ASCII letters. next_shown_name has to be called once per
 * entry, in listing order, with a FolderNames that starts empty for each folder, since later names
 * are compared with those it recorded.
 */
#include "dos/dos_name.h"

#include <algorithm>

namespace korven::dos {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_name_byte(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would be refused as control bytes
  // without the cast.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f) return false;
  return std::string_view("\"*,/:;<=>?[\\]| ").find(c) == std::string_view::npos;
}

// Appends text in upper case to a name being built in bytes, up to its room.
void append_upper(std::array<char, 16>& bytes, std::size_t& length, std::string_view text) {
  for (char c : text) {
    if (length < bytes.size()) bytes[length++] = upper(c);
  }
}

// DOSBox drops a name's trailing dot, but not that of "." or "..".
std::string_view without_trailing_dot(std::string_view name) {
  if (name.size() > 1 && name.back() == '.' && name != "..") name.remove_suffix(1);
  return name;
}

std::size_t decimal_digits(unsigned number) {
  std::size_t digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

bool dos_name_of(std::string_view written, DosName& name) {
  const std::size_t dot = written.find('.');
  // Without a dot, find gives npos and substr takes the whole name as the base.
  const std::string_view base = written.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : written.substr(dot + 1);
  if (extension.find('.') != std::string_view::npos) return false;
  if (base.empty() && extension.empty()) return false;
  // The parts are checked before they are cut, so a blank in the ninth byte still refuses the
  // name.
  if (!std::all_of(base.begin(), base.end(), is_name_byte) ||
      !std::all_of(extension.begin(), extension.end(), is_name_byte)) {
    return false;
  }
  std::array<char, 16> bytes{};
  std::size_t length = 0;
  append_upper(bytes, length, base.substr(0, 8));
  if (!extension.empty()) {
    append_upper(bytes, length, ".");
    append_upper(bytes, length, extension.substr(0, 3));
  }
  name.assign({bytes.data(), length});
  return true;
}

DosDevice dos_device(const DosName& name, const DosDevices& devices) {
  std::string_view base = name.view().substr(0, name.view().find('.'));
  if (base == "AUX") base = "COM1";
  if (base == "NUL") return DosDevice::kNul;
  for (std::string_view device : {"CON", "PRN", "LPT1"}) {
    if (base == device) return DosDevice::kOther;
  }
  if (base == "EMMXXXX0" && devices.ems) return DosDevice::kOther;
  // The digit's range is tested before it becomes an index: COM3 reads serial[2], and COM5 reads
  // nothing.
  if (base.size() == 4 && base.substr(0, 3) == "COM" && base[3] >= '1' && base[3] <= '4' &&
      devices.serial[static_cast<std::size_t>(base[3] - '1')]) {
    return DosDevice::kOther;
  }
  return DosDevice::kNone;
}

DosName next_shown_name(FolderNames& folder, std::string_view entry) {
  // The entry in upper case without its blanks, as the alias is made of it.
  std::array<char, 256> bytes{};
  std::size_t length = 0;
  bool alias = false;
  for (char c : entry.substr(0, bytes.size())) {
    if (c == ' ') {
      alias = true;
    } else {
      bytes[length++] = upper(c);
    }
  }
  std::string_view cleaned(bytes.data(), length);
  std::size_t dot = cleaned.find('.');
  // More than three bytes follow the first dot: "A.TAR.GZ" has 8 bytes and its dot at 1, and 7 is
  // over 4. Leading dots go too, so ".BASHRC" becomes "BASHRC" and the dot must be looked for
  // again.
  if (dot != std::string_view::npos && cleaned.size() - dot > 4) {
    while (!cleaned.empty() && cleaned.front() == '.') cleaned.remove_prefix(1);
    alias = true;
    dot = cleaned.find('.');
  }
  const std::size_t base_length = dot == std::string_view::npos ? cleaned.size() : dot;
  alias = alias || base_length > 8 || cleaned.empty();
  const auto shows = [&](std::string_view name) {
    return std::any_of(folder.shown.begin(), folder.shown.begin() + folder.count,
                       [&](const FolderNames::Shown& shown) { return shown.name.view() == name; });
  };
  FolderNames::Shown shown;
  // A plain name keeps number 0, by which the search below passes over it. shows compares with
  // aliases as well: a host file really called "MYBOAR~1", listed after that alias, becomes
  // MYBOAR~2.
  if (!alias && !shows(without_trailing_dot(cleaned))) {
    shown.name.assign(without_trailing_dot(cleaned));
  } else {
    unsigned highest = 0;
    for (std::size_t at = 0; at < folder.count; ++at) {
      const FolderNames::Shown& earlier = folder.shown[at];
      // Only the letters before the earlier "~" are compared, not the extension: after A~1.GZ,
      // "a.tar.bz" becomes A~2.BZ.
      if (earlier.number > 0 && cleaned.substr(0, earlier.tilde) ==
                                   earlier.name.view().substr(0, earlier.tilde)) {
        highest = std::max(highest, earlier.number);
      }
    }
    shown.number = highest + 1;
    const std::size_t digits = decimal_digits(shown.number);
    // Letters, "~" and number share 8 bytes: a base of 12 keeps 6 letters with number 7, but 5
    // with number 10.
    const std::size_t kept = base_length + digits + 1 > 8 ? 8 - digits - 1 : base_length;
    std::array<char, 16> name{};
    std::size_t name_length = 0;
    append_upper(name, name_length, cleaned.substr(0, kept));
    shown.tilde = name_length;
    std::array<char, 12> number{};
    std::size_t number_length = 0;
    // Digits come out lowest first, 12 as "2" then "1", so they are copied back from the end.
    for (unsigned rest = shown.number; rest > 0; rest /= 10) {
      number[number_length++] = static_cast<char>('0' + rest % 10);
    }
    name[name_length++] = '~';
    while (number_length > 0) name[name_length++] = number[--number_length];
    if (dot != std::string_view::npos) {
      // The last dot counts here, not the first; four bytes are the dot and up to three letters.
      append_upper(name, name_length, cleaned.substr(cleaned.rfind('.')).substr(0, 4));
    }
    shown.name.assign(without_trailing_dot({name.data(), std::min<std::size_t>(name_length, 12)}));
  }
  if (folder.count < folder.shown.size()) folder.shown[folder.count++] = shown;
  return shown.name;
}

}  // namespace korven::dos
