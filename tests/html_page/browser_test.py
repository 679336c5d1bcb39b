#!/usr/bin/env python3
# The web page of --html as a browser shows it: korven writes the page of the example and of
# hostile boards, tidy validates each, and headless chromium (JavaScript off) opens it. From
# the browser's rendering: no request and no console error; the chart's text (as rendered and as
# copied) is the text bulletin's, decoded from code page 437; the 24 bars' accessible names and
# the table are the tally; the board's texts create no element; at 360 CSS pixels the page is
# no wider than the viewport; the default colours' text contrasts 4.5:1 or more.
#   tests/html_page/browser_test.py KORVEN [--screenshot FILE]
# Without chromium or tidy it says so and exits 77 (skipped), except with CI set: then it fails.
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SKIPPED = 77
ALLOWED_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "pre", "span", "table",
                    "caption", "thead", "tbody", "tfoot", "tr", "th", "td"}

failures = []


def check(holds, what):
    if not holds:
        failures.append(what)
        print("FAILED: " + what)


def unavailable(reason):
    if os.environ.get("CI"):
        print("html page browser test FAILED: " + reason + " (and this is CI)")
        sys.exit(1)
    print("*" * 72 + "\nhtml page browser test SKIPPED: " + reason + "\n" + "*" * 72)
    sys.exit(SKIPPED)


def dos(text):
    return text.replace("\n", "\r\n").encode("latin-1")


def record_log(counts, date="07/04/96"):
    """A callers log with counts[h] callers at hour h, all on one date."""
    lines = [">>> This callers log was started at 00:00:00 on " + date]
    number = 1
    for hour, count in enumerate(counts):
        for i in range(count):
            lines += ["CALLER # %d" % number,
                      "Caller %d called at %02d:%02d:00 on %s using Node 1" % (number, hour,
                                                                               i % 60, date)]
            number += 1
    return dos("\n".join(lines) + "\n")


def example_counts():
    """The example's tally told by its called-at lines; its settings leave local logons out."""
    counts = [0] * 24
    with open(os.path.join(ROOT, "examples", "CALLERS.LOG"), "rb") as log:
        for line in log:
            found = re.search(rb" called at (\d\d):", line)
            if found and b" LOCAL LOG ON" not in line:
                counts[int(found.group(1))] += 1
    return counts


def shown(cp437):
    """What the page shows of bulletin bytes: CR LF as LF, escape sequences and control bytes
    as nothing, the rest decoded from code page 437."""
    text = cp437.replace(b"\r\n", b"\n")
    text = re.sub(rb"\x1b\[[\x20-\x3f]*[\x40-\x7e]", b"", text)
    text = re.sub(rb"\x1b[\x20-\x2f]*[\x30-\x7e]?", b"", text)
    text = re.sub(rb"[\x00-\x09\x0b-\x1f\x7f]", b"", text)
    return text.decode("cp437")


def run_korven(korven, folder, board, log, colour_file=None):
    settings = "%s\nCALLERS.LOG\nT.ANS\nT.TXT\nNONE\nN\n" % board
    with open(os.path.join(folder, "KORVEN.CFG"), "wb") as f:
        f.write(dos(settings))
    with open(os.path.join(folder, "CALLERS.LOG"), "wb") as f:
        f.write(log)
    if colour_file is not None:
        with open(os.path.join(folder, "KORVEN.COL"), "wb") as f:
            f.write(colour_file)
    run = subprocess.run([korven, "--html", "PAGE.HTM"], cwd=folder, capture_output=True)
    check(run.returncode == 0, "%s: korven exit code %d" % (folder, run.returncode))


def hostile_colour_file():
    """The default colours, with a header and a footer of everything a board's file may hold:
    markup, SGR and other escape sequences, control bytes and every byte from 0x80 up."""
    with open(os.path.join(ROOT, "examples", "KORVEN.COL"), "rb") as f:
        lines = [line for line in f.read().split(b"\r\n") if line and not line.startswith(b";")]
    numbers = b"\r\n".join(lines[:53])
    header = (b"\x1b[1;31m<img src=http://127.0.0.1:9/a.png>\x1b[0;44m&amp;\x07\x1b]0;t\x07"
              b"\x1b[?25l\x1b(B" + bytes(range(0x80, 0x100)))
    footer = (b"\x1b[5;36m<link rel=stylesheet href=http://127.0.0.1:9/s.css>"
              b"<style>@import url(http://127.0.0.1:9/i.css)</style>\x1b[m\x01 \"'</pre>"
              b"<script>document.title='x'</script>\x1b")
    return numbers + b"\r\n" + header + b"\r\n" + footer + b"\r\n"


def make_cases(korven, scratch):
    hostile_counts = [0, 1, 2, 9, 10, 11, 19, 20, 25, 37, 49, 50, 59, 61, 99, 100, 101, 119,
                      120, 139, 149, 150, 160, 163]
    cases = [
        ("example", None, None, example_counts()),
        ("hostile", "<script>alert(1)</script>&amp;", hostile_colour_file(), hostile_counts),
        ("empty", "<i onclick=alert(1)>\"x\"</i>", None, [0] * 24),
    ]
    made = []
    for name, board, colour_file, counts in cases:
        folder = os.path.join(scratch, name)
        os.mkdir(folder)
        if name == "example":
            for file in ("KORVEN.CFG", "KORVEN.COL", "CALLERS.LOG"):
                shutil.copy(os.path.join(ROOT, "examples", file), folder)
            run = subprocess.run([korven, "--html", "PAGE.HTM"], cwd=folder, capture_output=True)
            check(run.returncode == 0, "example: korven exit code %d" % run.returncode)
            bulletin = "TIMES.TXT"
        else:
            log = b"" if name == "empty" else record_log(counts)
            run_korven(korven, folder, board, log, colour_file)
            bulletin = "T.TXT"
        made.append((name, folder, bulletin, counts, board))
    return made


def validate(path, name):
    # Any warning fails; only tidy's cleanup advice on empty elements is off, as the bars'
    # boxes are empty spans by design.
    tidy = subprocess.run(["tidy", "-q", "-e", "-utf8", "--drop-empty-elements", "no", path],
                          capture_output=True, text=True)
    check(tidy.returncode == 0, "%s: tidy: %s" % (name, tidy.stderr.strip()))


def first_difference(got, expected):
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
              min(len(got), len(expected)))
    return "at %d: got %r, expected %r" % (at, got[at:at + 60], expected[at:at + 60])


def names(count_list):
    return ["%02d:00-%02d:59: %d caller%s" % (h, h, n, "" if n == 1 else "s")
            for h, n in enumerate(count_list)]


def relative_luminance(rgb):
    channels = [int(c) / 255 for c in re.findall(r"\d+", rgb)[:3]]
    linear = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(one, other):
    a, b = sorted((relative_luminance(one), relative_luminance(other)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def check_page(page, name, url, text, counts, board):
    page.open(url)
    requests = [e["params"]["request"]["url"]
                for e in page.session_events("Network.requestWillBeSent")]
    check(requests == [url], "%s: requests %s" % (name, requests))
    errors = page.session_events("Runtime.consoleAPICalled", "Runtime.exceptionThrown")
    errors += [e for e in page.session_events("Log.entryAdded")
               if e["params"]["entry"]["level"] == "error"]
    check(not errors, "%s: console errors %s" % (name, errors))

    rendered = page.evaluate("document.querySelector('pre').innerText")
    check(rendered == text, "%s: the chart's text is not the text bulletin's:\n%s"
          % (name, first_difference(rendered, text)))
    copied = page.evaluate("(() => { const s = getSelection();"
                           " s.selectAllChildren(document.querySelector('pre'));"
                           " return s.toString(); })()")
    # A selection's text leaves out the line end of its last line.
    check(copied == (text[:-1] if text.endswith("\n") else text),
          "%s: the copied chart is not the text bulletin:\n%s"
          % (name, first_difference(copied, text)))

    tree = page.call("Accessibility.getFullAXTree")["nodes"]
    bars = [n["name"]["value"] for n in tree
            if n.get("role", {}).get("value") == "image" and not n.get("ignored")]
    check(bars == names(counts), "%s: accessible names %s" % (name, bars))
    # Each bar's box stands over its hour's cells in every chart row: as wide as a cell pair,
    # as tall as the chart rows, its foot on the bottom row.
    misplaced = page.evaluate("""(() => {
      const pre = document.querySelector('pre');
      const row = parseFloat(getComputedStyle(pre).lineHeight);
      const rows = document.querySelector('pre').innerText.split('\\n')
        .filter(l => /^ [ 0-9]{3} \\u2524/.test(l)).length;
      return [...document.querySelectorAll('.bar')].map((bar, hour) => {
        const box = bar.getBoundingClientRect();
        const cells = bar.nextElementSibling.getBoundingClientRect();
        const pair = cells.width * (hour < 23 ? 2 / 3 : 1);
        const off = Math.max(Math.abs(box.left - cells.left), Math.abs(box.width - pair),
                             Math.abs(box.height - rows * row));
        return off > 1 ? hour : -1;
      }).filter(hour => hour >= 0);
    })()""")
    check(misplaced == [], "%s: bars not over their cells: %s" % (name, misplaced))
    table = page.evaluate("[...document.querySelectorAll('tr')].map(r => r.innerText)")
    expected_table = ["Hour\tCallers"] + ["%02d:00-%02d:59\t%d" % (h, h, n)
                                          for h, n in enumerate(counts)]
    expected_table.append("Total\t%d" % sum(counts))
    check(table == expected_table, "%s: table %s" % (name, table))

    elements = set(page.evaluate("[...document.querySelectorAll('*')].map(e => e.localName)"))
    check(elements <= ALLOWED_ELEMENTS, "%s: elements %s" % (name, elements - ALLOWED_ELEMENTS))
    check(page.evaluate("document.querySelectorAll('[src],[href],[on]').length") == 0,
          "%s: an attribute that fetches" % name)
    if board is not None:
        check(page.evaluate("document.title") == "Callers per hour: " + board,
              "%s: title %s" % (name, page.evaluate("document.title")))
        check(board in rendered, "%s: the board's name is not shown as text" % name)
    check(page.evaluate("document.documentElement.lang") == "en", "%s: lang" % name)


def check_default_contrast(page, name):
    pairs = page.evaluate("[...document.querySelectorAll('pre span')].filter(s =>"
                          " /[0-9A-Za-z]/.test(s.textContent)).map(s =>"
                          " [getComputedStyle(s).color, getComputedStyle(s).backgroundColor])")
    pairs += page.evaluate("[...document.querySelectorAll('td, th, caption')].map(s =>"
                           " [getComputedStyle(s).color, getComputedStyle(document.body)"
                           ".backgroundColor])")
    worst = min(contrast(fg, bg) for fg, bg in pairs)
    check(worst >= 4.5, "%s: text contrast %.2f:1 under 4.5:1" % (name, worst))


def check_narrow(browser, name, url):
    page = cdp.Page(browser, 360, 740, mobile=True)
    page.open(url)
    widths = page.evaluate("[document.documentElement.scrollWidth, window.innerWidth,"
                           " document.querySelector('pre').getBoundingClientRect().right]")
    check(widths[0] <= widths[1] and widths[2] <= widths[1],
          "%s: at 360 px the page is %s wide, the chart ends at %s, the viewport is %s"
          % (name, widths[0], widths[2], widths[1]))
    # A4 paper: one page object in the PDF.
    pdf = base64.b64decode(page.call("Page.printToPDF", paperWidth=8.27,
                                     paperHeight=11.69)["data"])
    pages = len(re.findall(rb"/Type\s*/Page(?!s)", pdf))
    check(pages == 1, "%s: prints on %d pages" % (name, pages))


def screenshot(browser, url, path):
    page = cdp.Page(browser, 800, 600)
    page.open(url)
    height = page.evaluate("document.documentElement.scrollHeight")
    shot = page.call("Page.captureScreenshot", format="png", captureBeyondViewport=True,
                     clip={"x": 0, "y": 0, "width": 800, "height": height, "scale": 1})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def main():
    korven = os.path.abspath(sys.argv[1])
    shot_path = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--screenshot" else None
    if shutil.which("tidy") is None:
        unavailable("tidy is not installed (apt-get install tidy)")
    try:
        browser = cdp.Browser()
    except cdp.BrowserError as error:
        unavailable(str(error))
    scratch = tempfile.mkdtemp(prefix="korven-html-")
    try:
        for name, folder, bulletin, counts, board in make_cases(korven, scratch):
            path = os.path.join(folder, "PAGE.HTM")
            if not os.path.exists(path):
                check(False, name + ": no page")
                continue
            validate(path, name)
            with open(os.path.join(folder, bulletin), "rb") as f:
                text = shown(f.read())
            url = "file://" + path
            page = cdp.Page(browser, 1024, 768)
            check_page(page, name, url, text, counts, board)
            if name == "example":
                check_default_contrast(page, name)
                if shot_path:
                    screenshot(browser, url, shot_path)
            check_narrow(browser, name, url)
            print("%s: checked" % name)
    finally:
        browser.close()
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("html page browser test FAILED: %d checks" % len(failures))
        sys.exit(1)
    print("html page browser test passed")


if __name__ == "__main__":
    main()
