// The fast scan with each form of the bit maps against the others and against the plain line
// reads, on logs made of the records that make classification hard, through buffers of every
// size up to a few hundred bytes, so that a buffer ends at every offset of the log.
#include "analysis/fast_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/line_scan.h"

namespace korven::analysis {
namespace {

struct Result {
  HourTally tally;
  DateRange range;
  ScanStatistics statistics;
};

// Scans log through a buffer of buffer_size bytes: the fast path with the maps of `form`, or,
// with no form, by line reads alone; local logons left out or not.
Result scan(const std::string& log, std::size_t buffer_size, const MapForm* form, bool skip) {
  std::vector<char> buffer(buffer_size);
  platform::InputStream in;
  platform::open_input_memory(in, log, buffer);
  Result result;
  ScanContext context{skip, true, result.tally, result.range, nullptr};
  LineBuffer line{};
  if (form != nullptr) {
    FastScanState state{};
    state.form = *form;
    scan_stream(in, context, state, line);
  } else {
    scan_lines(in, context, line);
  }
  result.statistics = context.statistics;
  return result;
}

void expect_same_counts(const Result& a, const Result& b, const std::string& what) {
  EXPECT_EQ(a.tally.counts, b.tally.counts) << what;
  EXPECT_EQ(a.tally.total, b.tally.total) << what;
  EXPECT_EQ(a.range.from_date.view(), b.range.from_date.view()) << what;
  EXPECT_EQ(a.range.to_date.view(), b.range.to_date.view()) << what;
  EXPECT_EQ(a.range.from_date_known, b.range.from_date_known) << what;
}

std::string called_at(const std::string& name, int hour) {
  const std::string hh = std::to_string(10 + hour % 14);
  return name + " called at " + hh + ":05:00 on 02/0" + std::to_string(1 + hour % 9) +
         "/95 using Node 1 at 2400 baud";
}

// Records that each stop the fast path in their own way, or look as if they might.
std::vector<std::string> awkward_records() {
  const std::string high = "\x80\xFF\x8A\x8D\x9A\xA0\xC3\xA3";  // looked-for bytes | 0x80
  return {
      "CALLER # 1\r\n" + called_at("Ann Lee", 1) + "\r\n",
      "CALLER # 2\n" + called_at("Bo Ek", 2) + "\n",                    // LF alone
      "CALLER # 3\r\n" + called_at("Cy\rDe", 3) + "\r\n",               // a stray CR
      "CALLER # 4\r\n" + called_at("Di Fo", 4) + "\r",                   // CR with no LF
      "CALLER # 5\r\n" + called_at(std::string("E\0d", 3), 5) + "\r\n",  // a NUL
      "CALLER # 6\r\n" + called_at("F" + high + "g", 6) + "\r\n",
      "CALLER # 7\r\n" + called_at(std::string(198, 'G'), 7) + "\r\n",  // 254 + CR LF
      "CALLER # 8\r\n" + called_at(std::string(199, 'H'), 8) + "\r\n",  // at the read limit
      "CALLER # 9\r\n" + called_at(std::string(260, 'I'), 9) + "\r\n",  // past it
      "CALLER # 10" + std::string(300, ' ') + "\r\n" + called_at("Jo", 10) + "\r\n",
      "CALLER # 11\r\n" + called_at("Kim", 11) + " LOCAL LOG ON\r\n",
      "   CALLER #12 " + called_at("Lu", 12) + "\r\n" + called_at("Mo", 13) + "\r\n",
      "CALLER #\r13\r\n" + called_at("Ny", 14) + "\r\n",
      // From " called at " to the line's end 57 bytes, the most one look at the maps takes, and 58.
      "CALLER # 14\r\n" + called_at("Ola", 15) + "\r\n",
      "CALLER # 15\r\n" + called_at("Pia", 16) + "0\r\n",
      "CALLER # 16\r\n" + called_at("Qi", 17) + " LOCAL LOG ON\r\n",
      // Spaces before 'c', 'u' or 'L' in the name: the markers' first bits come later.
      "CALLER # 17\r\n" + called_at("Lisa Lewis", 18) + "\r\n",
      "CALLER # 18\r\n" + called_at("Al Lu Lee", 19) + " LOCAL LOG ON\r\n",
      "CALLER # 19\r\n" + called_at("Al Lu Lee Lo", 20) + "\r\n",
      "CALLER # 20\r\n" + called_at("Ed LOCAL LOG ON", 21) + "\r\n",
      "CALLER # 21\r\n" + called_at("Fay Lind", 22) + "0\r\n",  // 58 bytes from " called at "
      "CALLER # 22\r\n" + called_at("Gus called", 23) + "\r\n",
      "CALLER # 23\r\n" + called_at(std::string(60, 'h') + " Lo", 24) + "\r\n",
      "   Read 2 messages" + high + "\r\n",
  };
}

TEST(FastScanForms, EveryFormScansAsTheLineReadsAtEverySplit) {
  const std::vector<std::string> records = awkward_records();
  std::mt19937 random(19);
  for (int log_number = 0; log_number < 4; ++log_number) {
    std::string log;
    for (int i = 0; i < 20; ++i) log += records[random() % records.size()];
    if (log_number == 3) log.insert(log.size() / 2, "\x1A");  // the text ends there
    const bool skip = log_number % 2 == 0;
    const Result reference = scan(log, 4096, nullptr, skip);
    ASSERT_GT(scan(log, 4096, nullptr, false).tally.total, 4u) << log;
    const MapForm plain = MapForm::kPlain;
    for (std::size_t buffer_size = 1; buffer_size <= 400; ++buffer_size) {
      const Result scalar = scan(log, buffer_size, &plain, skip);
      const std::string what = "log " + std::to_string(log_number) + ", buffer " +
                               std::to_string(buffer_size);
      expect_same_counts(scalar, reference, what + ", plain maps");
      // Buffers that hold a few records: or the fast path is never tried.
      if (buffer_size == 400) {
        EXPECT_GT(scalar.statistics.records_from_buffer, 1u) << what;
      }
      for (const MapForm form : {MapForm::kBuilt, MapForm::kNative, MapForm::kBaseline,
                                 MapForm::kPortable}) {
        const Result vector = scan(log, buffer_size, &form, skip);
        const std::string how = what + ", form " + std::to_string(static_cast<int>(form));
        expect_same_counts(vector, reference, how);
        // The same maps lead the fast path to the same records.
        EXPECT_EQ(vector.statistics.records_from_buffer, scalar.statistics.records_from_buffer)
            << how;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace korven::analysis
