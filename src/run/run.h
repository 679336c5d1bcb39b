// The run from start to exit: banner, settings, callers log, bulletins, analysis, shutdown.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/chart.h"
#include "analysis/log_scanner.h"
#include "colour/colour_file.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/out_stream.h"
#include "platform/text_input.h"
#include "run/settings.h"

namespace korven::run {

// What one run learns and computes, filled once in the order of the run.
struct RunRecords {
  RunSettings settings;
  analysis::HourTally tally;
  analysis::DateRange dates;
  analysis::ChartGrid grid;
  colour::ColourTable colours;
  colour::BulletinTexts texts;
  std::uint16_t scale_top = 10;
  analysis::TotalLinePadding padding;
};

// The streams of the enabled bulletins; null for a disabled one.
struct BulletinStreams {
  platform::OutStream* ansi = nullptr;
  platform::OutStream* text = nullptr;
  platform::OutStream* rip = nullptr;
};

// Scans the rest of the log, builds the chart, loads the colour file (refused when it is one of
// the held files) and writes every enabled bulletin.
void make_bulletins(RunRecords& records, platform::InputStream& log,
                    const BulletinStreams& outputs,
                    std::span<const platform::FileIdentity> held, platform::Console& console);

// The part of make_bulletins after the colour file is loaded: scale, centring, the ANSI and
// text bulletins, then the colour conversion and the RIP bulletin.
void write_bulletins(RunRecords& records, std::uint32_t largest_count,
                     const BulletinStreams& outputs);

// The whole program; returns only through the process's exit.
[[noreturn]] void run_korven(int argc, char** argv);

}  // namespace korven::run
