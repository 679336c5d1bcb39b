// Writes a realistic callers log for the benchmark: a header line, then day after day of records
// ("CALLER # N" and a called-at line) in time order, with more calls in the evening than at
// night, a few activity lines after each record, about 5% local logons and 1% records whose
// called-at line cannot be used. CR LF line ends. The same seed gives the same bytes.
//
//   generate_log [--seed N] [--records N] --output PATH     (PATH "-" writes to standard output)

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform (the standard distributions are not).
struct Random {
  // The whole sequence follows from this one number, so one generator must serve the entire run.
  // Adding, dropping or reordering a single draw anywhere changes every byte written after it.
  std::uint64_t state;
  std::uint64_t next() {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so the overflow in these steps is
    // intended and identical everywhere.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1; bound must not be 0, as the remainder would then be undefined.
  unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
  bool percent(unsigned chance) { return below(100) < chance; }
  // An index drawn with the given weights.
  template <std::size_t N>
  unsigned weighted(const std::array<unsigned, N>& weights) {
    // The weights need not add up to 100, but at least one must be above 0, since the sum becomes
    // the bound of the draw.
    unsigned sum = 0;
    for (unsigned w : weights) sum += w;
    // Walks the weights, taking each off the pick until it fits. With kActivityWeights (sum 100) a
    // pick of 30 becomes 20, then 2, which is below 22, so index 2 is returned.
    unsigned pick = below(sum);
    for (unsigned i = 0; i < N; ++i) {
      if (pick < weights[i]) return i;
      pick -= weights[i];
    }
    // Not reached while the pick is below the sum; it only gives every path a return value.
    return static_cast<unsigned>(N - 1);
  }
};

// Calls per hour of day on a busy hobby board: quiet at dawn, peaking in the evening.
constexpr std::array<unsigned, 24> kHourWeights = {30, 18, 10, 6,  4,  4,  8,  14,
                                                   20, 24, 28, 30, 34, 32, 32, 36,
                                                   44, 56, 70, 84, 92, 90, 74, 50};
// How many activity lines follow a record: 0 to 5.
constexpr std::array<unsigned, 6> kActivityWeights = {10, 18, 22, 20, 16, 14};

constexpr std::array<std::string_view, 24> kFirstNames = {
    "John",  "Mary",  "Steve", "Linda", "Mike",  "Karen", "Dave",  "Susan",
    "Bob",   "Nancy", "Paul",  "Lisa",  "Mark",  "Carol", "Tom",   "Janet",
    "Jim",   "Diane", "Gary",  "Ruth",  "Frank", "Joyce", "Larry", "Helen"};
constexpr std::array<std::string_view, 24> kLastNames = {
    "Smith",  "Jones",   "Miller", "Davis",  "Wilson", "Moore",   "Taylor",   "Thomas",
    "Harris", "Martin",  "Clark",  "Lewis",  "Walker", "Hall",    "Allen",    "Young",
    "King",   "Wright",  "Scott",  "Green",  "Baker",  "Adams",   "Nelson",   "Carter"};
constexpr std::array<std::string_view, 10> kFiles = {
    "PKZ204G.EXE", "TOOLS.ZIP",   "GAMES12.ARJ", "QMODEM.ZIP", "NEWS0394.TXT",
    "FONTS.LZH",   "UTIL_93.ZIP", "DOOM_FAQ.TXT", "VGAPIC.GIF", "MODEMS.LST"};
constexpr std::array<std::string_view, 6> kDoors = {"Trade Wars", "Legend of the Realm",
                                                    "Global War", "Usurper Lite",
                                                    "Solar Realms", "Barren Isle"};
constexpr std::array<std::string_view, 5> kConferences = {"General", "Programming", "Games",
                                                          "Hardware", "For Sale"};

struct Date {
  unsigned year;  // full year
  unsigned month;
  unsigned day;
};

// Needs a month of 1 to 12, because month - 1 indexes the table. The day is not looked at, so
// next_day may call this with a day already past the end.
unsigned days_in_month(const Date& d) {
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.month == 2 && leap ? 29 : kDays[d.month - 1];
}

// 31 December 1993 becomes day 32, which is over 31, so the day returns to 1, month 13 returns to
// 1 and the year becomes 1994.
void next_day(Date& d) {
  if (++d.day > days_in_month(d)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
}

// Gathers text in memory and hands it to the file in pieces of about 1 MiB. It does not own the
// file, so it must be flushed or destroyed before the file is closed.
class Output {
 public:
  // The size is only tested at line ends, so the buffer can pass kChunk by part of a line; the
  // extra 1024 bytes hold that without a reallocation.
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kChunk + 1024); }
  // A destructor cannot report a failed write, so a caller that needs the result calls flush()
  // itself first.
  ~Output() { flush(); }
  // A copy would hold the same pending bytes and write them a second time.
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void text(std::string_view s) { buffer_.append(s); }
  void number(unsigned long long value) { buffer_.append(std::to_string(value)); }
  // Keeps just the last two digits: 7 gives "07" and 123 gives "23".
  void two_digits(unsigned value) {
    buffer_.push_back(static_cast<char>('0' + value / 10 % 10));
    buffer_.push_back(static_cast<char>('0' + value % 10));
  }
  // 45296 gives 12:34:56. The hour is not reduced, so the value must stay below 86400.
  void clock(unsigned seconds_of_day) {
    two_digits(seconds_of_day / 3600);
    buffer_.push_back(':');
    two_digits(seconds_of_day / 60 % 60);
    buffer_.push_back(':');
    two_digits(seconds_of_day % 60);
  }
  void date(const Date& d) {
    two_digits(d.month);
    buffer_.push_back('/');
    two_digits(d.day);
    buffer_.push_back('/');
    two_digits(d.year % 100);
  }
  void end_line() {
    buffer_.append("\r\n");
    if (buffer_.size() >= kChunk) flush();
  }
  bool flush() {
    // A short write counts as a failure. ok_ is never set back to true, so one failure shows in
    // every later result.
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      ok_ = false;
    // Cleared even after a failure, so a full disk does not make the buffer grow with the log.
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  bool ok_ = true;
};

// One draw picks the kind of line and the chosen case makes its own further draws, each in a
// separate statement so that their order is fixed.
void write_activity(Output& out, Random& random, unsigned seconds_of_day) {
  out.text("     ");
  switch (random.below(9)) {
    case 0:
      out.text("Downloaded: ");
      out.text(kFiles[random.below(kFiles.size())]);
      out.text(" (");
      out.number(1000 + random.below(900000));
      out.text(" bytes)");
      break;
    case 1:
      out.text("Uploaded: ");
      out.text(kFiles[random.below(kFiles.size())]);
      break;
    case 2:
      out.text("Read ");
      out.number(random.below(120));
      out.text(" messages in conference ");
      out.text(kConferences[random.below(kConferences.size())]);
      break;
    case 3:
      out.text("Posted a message to ");
      out.text(kFirstNames[random.below(kFirstNames.size())]);
      out.text(" ");
      out.text(kLastNames[random.below(kLastNames.size())]);
      break;
    case 4:
      out.text("Opened door: ");
      out.text(kDoors[random.below(kDoors.size())]);
      break;
    case 5:
      out.text("Paged the sysop, no answer");
      break;
    case 6:
      out.text("Time on line: ");
      out.number(1 + random.below(60));
      out.text(" minutes");
      break;
    case 7:
      out.text("Logged off at ");
      // Logs off 60 to 3059 seconds after the call, held at 86399 (23:59:59) so a late call does
      // not run past midnight.
      out.clock(std::min(seconds_of_day + 60 + random.below(3000), 86399u));
      break;
    default:
      out.text("Carrier lost");
      break;
  }
  out.end_line();
}

void write_called_at(Output& out, Random& random, unsigned seconds_of_day, const Date& date) {
  bool local = random.percent(5);
  // One record in a hundred gets a fault from 1 to 4, each about 0.25% of all records; 0 means a
  // usable line.
  unsigned unusable = random.below(100) == 0 ? 1 + random.below(4) : 0;
  if (unusable == 1) {  // noise where the called-at line should be
    out.text("+++ATH0 NO CARRIER");
    out.end_line();
    return;
  }
  if (unusable == 2) {  // an empty line
    out.end_line();
    return;
  }
  // Three in four local logons are by "Sysop" and the rest carry an ordinary name. The second draw
  // is made only for local ones.
  if (local && random.below(4) != 0) {
    out.text("Sysop");
  } else {
    out.text(kFirstNames[random.below(kFirstNames.size())]);
    out.text(" ");
    out.text(kLastNames[random.below(kLastNames.size())]);
  }
  out.text(unusable == 3 ? " logged on at " : " called at ");
  out.clock(seconds_of_day);
  out.text(" on ");
  out.date(date);
  if (unusable == 4) {  // the line was cut short before the node
    out.end_line();
    return;
  }
  out.text(" using Node ");
  // Node 0 goes with a local logon; remote callers get nodes 1 to 8.
  out.number(local ? 0 : 1 + random.below(8));
  if (local) out.text(" LOCAL LOG ON");
  out.end_line();
}

// Rejects text without digits and text with anything after them, such as "12x". The value is
// overwritten even on failure.
bool parse_count(const char* text, unsigned long long& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

int usage() {
  std::fputs("usage: generate_log [--seed N] [--records N] --output PATH\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long seed = 1;
  unsigned long long records = 6'000'000;
  const char* output_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    // Every option takes a value, so one standing last without it is an error.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (option == "--seed") {
      if (!parse_count(value, seed)) return usage();
    } else if (option == "--records") {
      if (!parse_count(value, records)) return usage();
    } else if (option == "--output") {
      output_path = value;
    } else {
      return usage();
    }
  }
  if (output_path == nullptr) return usage();

  // Binary mode keeps the CR LF pairs exactly as written on platforms that translate line ends.
  std::FILE* file = std::strcmp(output_path, "-") == 0 ? stdout : std::fopen(output_path, "wb");
  if (file == nullptr) {
    std::perror(output_path);
    return 1;
  }
  Random random{seed};
  Date date{1993, 1 + random.below(12), 1};
  bool ok = true;
  {
    // The inner block ends the life of this object before the file is closed below.
    Output out(file);
    out.text(">>> This callers log was started at ");
    out.clock(9 * 3600 + random.below(3600));
    out.text(" on ");
    out.date(date);
    out.end_line();

    unsigned long long caller = 1 + random.below(5000);
    unsigned long long written = 0;
    std::vector<unsigned> times;
    // At about 1200 calls a day the default 6,000,000 records cover some 5000 days, so dates run
    // past 1999 and the two-digit year starts again at 00. With 0 records only the header is
    // written.
    while (written < records) {
      // One day: 900 to 1499 calls on the board's nodes, in time order.
      unsigned calls = 900 + random.below(600);
      times.clear();
      for (unsigned c = 0; c < calls; ++c) {
        unsigned hour = random.weighted(kHourWeights);
        times.push_back(hour * 3600 + random.below(3600));
      }
      std::sort(times.begin(), times.end());
      for (unsigned t : times) {
        // Stops in the middle of a day, so the number of records is exact.
        if (written == records) break;
        out.text("CALLER # ");
        out.number(caller++);
        out.end_line();
        write_called_at(out, random, t, date);
        // The count is drawn once, before the loop; 0 leaves the record without activity lines.
        for (unsigned a = random.weighted(kActivityWeights); a > 0; --a)
          write_activity(out, random, t);
        ++written;
      }
      next_day(date);
    }
    ok = out.flush();
  }
  // fclose can report a write error that was held back until then, so its result counts too.
  if (file != stdout && std::fclose(file) != 0) ok = false;
  if (!ok) {
    // Goes to standard error because standard output may be carrying the log.
    std::fprintf(stderr, "generate_log: cannot write %s\n", output_path);
    return 1;
  }
  return 0;
}
