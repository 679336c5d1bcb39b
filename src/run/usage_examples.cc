/*
 * Supplies the closing examples of the help as one of two fixed texts, chosen by the system kind
 * the caller passes in. Each text is a single literal that opens with an empty line and ends with
 * a line end. The two have most examples in common but hold them separately, so a change to a
 * common example has to be made in both.
 */
#include "run/usage_examples.h"

namespace korven::run {

namespace {

// In the crontab line the minute comes before the hour: "5 0" is 00:05, soon enough after midnight
// for --days 1 to show the day just ended.
constexpr std::string_view kPosixExamples =
    "\n"
    "Examples:\n"
    "  korven --days 1 YESTER.CFG   the newest day of the log alone: yesterday,\n"
    "                               when run just after midnight\n"
    "  korven --days 7 WEEK.CFG     the last 7 days of the log\n"
    "  korven --scale auto --days 30 MONTH.CFG\n"
    "                               the last 30 days, fitted to the busiest hour\n"
    "  korven --node 1,3 BOARD.CFG  only the callers on nodes 1 and 3\n"
    "  korven --week-ansi WEEK.ANS --week-text WEEK.TXT\n"
    "                               the bulletins and the week: weekday by hour\n"
    "  korven --html /var/www/board/times.html\n"
    "                               the bulletins and the board's web page\n"
    "  korven -C /srv/bbs/c/korven --dosbox /srv/bbs/dosbox.conf\n"
    "                               a board in DOSBox, its KORVEN.CFG naming C:\\\n"
    "  A crontab line for that board, every night at 00:05:\n"
    "  5 0 * * * korven -C /srv/bbs/c/korven --dosbox /srv/bbs/dosbox.conf --days 1\n";

// Escaped backslashes and quotes make a source line longer than the line it prints, so measure the
// printed text when checking widths. The schtasks command is printed over three lines but has to
// be entered as one, hence the closing note.
constexpr std::string_view kWindowsExamples =
    "\n"
    "korven /? shows this help as well.\n"
    "\n"
    "Examples:\n"
    "  korven --days 1 YESTER.CFG   the newest day of the log alone: yesterday,\n"
    "                               when run just after midnight\n"
    "  korven --days 7 WEEK.CFG     the last 7 days of the log\n"
    "  korven --scale auto --days 30 MONTH.CFG\n"
    "                               the last 30 days, fitted to the busiest hour\n"
    "  korven --node 1,3 BOARD.CFG  only the callers on nodes 1 and 3\n"
    "  korven --week-ansi WEEK.ANS --week-text WEEK.TXT\n"
    "                               the bulletins and the week: weekday by hour\n"
    "  korven --html C:\\inetpub\\wwwroot\\times.html\n"
    "                               the bulletins and the board's web page\n"
    "  korven -C C:\\DOSBOX\\BBS\\KORVEN --dosbox C:\\DOSBOX\\dosbox.conf\n"
    "                               a board in DOSBox, its KORVEN.CFG naming C:\\\n"
    "  A scheduled task for that board, every night at 00:05, as you whether or not\n"
    "  you are logged on, as the task script examples\\korven-task.cmd registers it\n"
    "  (the script also logs each night's screen and tries a held-up night again):\n"
    "  schtasks /create /sc daily /st 00:05 /tn korven /ru \"%USERDOMAIN%\\%USERNAME%\"\n"
    "    /np /f /tr \"C:\\korven\\korven.exe -C C:\\DOSBOX\\BBS\\KORVEN\n"
    "    --dosbox C:\\DOSBOX\\dosbox.conf --days 1\"\n"
    "  (one line; schtasks /run /tn korven runs it now)\n";

}  // namespace

// A kind other than kWindows gets the POSIX text. The view points into a string literal, so it
// stays valid for the whole run.
std::string_view usage_examples(platform::SystemKind system) {
  return system == platform::SystemKind::kWindows ? kWindowsExamples : kPosixExamples;
}

}  // namespace korven::run
