#!/usr/bin/env python3
# The web page of --html as a browser shows it: korven writes the page of the example and of
# hostile boards, tidy validates each, and headless chromium (JavaScript off, a desktop
# browser's classic scrollbars shown) opens it. From the browser's rendering: no request and no
# console error; the chart's text (as rendered and as copied) is the text bulletin's, decoded
# from code page 437; the 24 bars' accessible names and the table are the tally; the board's
# texts create no element; at every width from 320 to 1920 pixels and at 100, 200 and 400 %
# zoom the chart keeps its rows, whole, and nothing overflows the viewport, its text grows with
# zoom until it fills the page's width; printed to PDF with background graphics off and on, one
# A4 sheet of dark text on light (the PDF seen in chromium's PDF viewer); light and dark
# schemes; axe-core finds no violation; colours of little contrast get a notice on korven's
# final screen.
#   tests/html_page/browser_test.py KORVEN [--screenshots FOLDER]
# Without chromium or tidy it says so and exits 77 (skipped), except with CI set: then it fails.
# axe-core is the pinned package of package.json, installed by `npm ci` in this folder.
import base64
import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")
SKIPPED = 77
ALLOWED_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "main", "h1", "figure",
                    "figcaption", "pre", "span", "table", "caption", "thead", "tbody", "tfoot",
                    "tr", "th", "td", "p", "div"}
WIDTHS = (320, 360, 390, 600, 700, 768, 1024, 1920)
ZOOMS = (1, 2, 4)
# A4, and chromium's default margins.
SHEET_INCHES = (8.27, 11.69)
MARGIN_INCHES = 0.4
# What a DOS screen shows for the control bytes 0x00 to 0x1F, and for 0x7F.
DOS_CONTROLS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")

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


# The callers' names of the boards' logs: the page, which is public, shows none of their words.
CALLER_WORDS = ("Quenby", "Zarathustra")
NODE_TEXTS = ("using Node 1", "using Node 2", "using Node 300", "using Node x")


def record_log(counts, date="07/04/96"):
    """A callers log with counts[h] callers at hour h, all on one date, on nodes 1, 2, 300 and
    no node (a line with no number) in turn."""
    lines = [">>> This callers log was started at 00:00:00 on " + date]
    number = 1
    for hour, count in enumerate(counts):
        for i in range(count):
            lines += ["CALLER # %d" % number,
                      "Quenby Zarathustra %d called at %02d:%02d:00 on %s %s"
                      % (number, hour, i % 60, date, NODE_TEXTS[number % 4])]
            number += 1
    return dos("\n".join(lines) + "\n")


WEEKDAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def calendar_day(text):
    """MM/DD/YY or MM-DD-YY as a date, 80-99 the 1900s and 00-79 the 2000s; None for no
    calendar date."""
    found = re.fullmatch(r"(\d\d)([/-])(\d\d)\2(\d\d)", text)
    if not found:
        return None
    month, day, year = int(found.group(1)), int(found.group(3)), int(found.group(4))
    try:
        return datetime.date(1900 + year if year >= 80 else 2000 + year, month, day)
    except ValueError:
        return None


def log_details(log):
    """The names of the page's week, day and node cells, told by a log's called-at lines (local
    logons left out, as the boards' settings do)."""
    week = [[0] * 24 for _ in WEEKDAYS]
    days, nodes = {}, {}
    for line in log.split(b"\n"):
        # A called-at line counts with " using Node " after its date: the number right after
        # it, if any, is its node.
        found = re.search(rb" called at (\d\d):\d\d:\d\d on (\S{8}) using Node (\d*)", line)
        if not found or b" LOCAL LOG ON" in line:
            continue
        day = calendar_day(found.group(2).decode("latin-1"))
        if day is not None:
            week[day.weekday()][int(found.group(1))] += 1
            days[day] = days.get(day, 0) + 1
        node = int(found.group(3)) if found.group(3) else None
        key = ("No node" if node is None or node > 65535 else
               "Nodes 256-65535" if node > 255 else "Node %d" % node)
        nodes[key] = nodes.get(key, 0) + 1
    callers = lambda n: "%d caller%s" % (n, "" if n == 1 else "s")
    week_names = ["%s %02d:00-%02d:59: %s" % (WEEKDAYS[d], h, h, callers(week[d][h]))
                  for d in range(7) for h in range(24)]
    day_names = []
    if days:
        newest, oldest = max(days), min(days)
        for back in range(min(30, (newest - oldest).days), -1, -1):
            day = newest - datetime.timedelta(days=back)
            day_names.append("%s: %s" % (day.strftime("%m/%d/%y"), callers(days.get(day, 0))))
    order = lambda key: (key == "No node", key.startswith("Nodes"), int(key[5:]) if
                         key[5:].isdigit() else 0)
    node_names = ["%s: %s" % (key, callers(nodes[key])) for key in sorted(nodes, key=order)]
    return week_names, day_names, node_names


def example_counts():
    """The example's tally told by its called-at lines; its settings leave local logons out."""
    counts = [0] * 24
    with open(os.path.join(ROOT, "examples", "CALLERS.LOG"), "rb") as log:
        for line in log:
            found = re.search(rb" called at (\d\d):", line)
            if found and b" LOCAL LOG ON" not in line:
                counts[int(found.group(1))] += 1
    return counts


def dos_screen(data):
    """Bytes as a DOS screen shows them: every byte but the line end one character."""
    return "".join("\n" if b == 0x0A else DOS_CONTROLS[b] if b < 0x20 else
                   "\u2302" if b == 0x7F else bytes([b]).decode("cp437") for b in data)


def terminal(data):
    """A header's or footer's bytes as a terminal shows them: escape sequences (a string
    sequence with its payload, up to BEL, ESC \\, another ESC or the line's end) and control
    bytes as nothing."""
    data = re.sub(rb"\x1b[\]PX^_][^\x07\x1b\n]*(?:\x07|\x1b\\\\)?", b"", data)
    data = re.sub(rb"\x1b\[[\x20-\x3f]*[\x40-\x7e]", b"", data)
    data = re.sub(rb"\x1b[\x20-\x2f]*[\x30-\x7e]?", b"", data)
    data = re.sub(rb"[\x00-\x09\x0b-\x1f\x7f]", b"", data)
    return data.decode("cp437")


def shown(cp437):
    """What the page shows of the text bulletin: CR LF as LF; the chart's own lines (the box's
    top to the hour labels) as a DOS screen, the header and footer as a terminal."""
    lines = re.split(rb"(?<=\n)", cp437.replace(b"\r\n", b"\n"))
    top = next(i for i, line in enumerate(lines) if line.startswith(b"     \xda"))
    labels = next(i for i, line in enumerate(lines) if line.startswith(b"     00 01 02"))
    return (terminal(b"".join(lines[:top])) + dos_screen(b"".join(lines[top:labels + 1])) +
            terminal(b"".join(lines[labels + 1:])))


def without_controls(text):
    return re.sub(r"[\x00-\x1f\x7f]", "", text)


def run_korven(korven, folder, board, log, colour_file=None):
    """Runs korven on a board of its own; gives its screen."""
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
    return run.stdout


def example_colour_lines():
    with open(os.path.join(ROOT, "examples", "KORVEN.COL"), "rb") as f:
        return [line for line in f.read().split(b"\r\n") if line and not line.startswith(b";")]


def low_contrast_colour_file():
    """The default colours with the title and total line blue on black (1.58:1)."""
    lines = example_colour_lines()
    lines[3:5] = [b"0", b"34"]
    return b"\r\n".join(lines) + b"\r\n"


def hostile_colour_file():
    """The default colours, with a header and a footer of everything a board's file may hold:
    markup, SGR and other escape sequences, control bytes and every byte from 0x80 up."""
    numbers = b"\r\n".join(example_colour_lines()[:53])
    header = (b"\x1b[1;31m<img src=http://127.0.0.1:9/a.png>\x1b[0;44m&amp;\x07\x1b]0;t\x07"
              b"\x1b[?25l\x1b(B\x1bPq#0;2;0;0;0\x1b\\\x1b[?1m" + bytes(range(0x80, 0x100)))
    footer = (b"\x1b[5;36m<link rel=stylesheet href=http://127.0.0.1:9/s.css>"
              b"<style>@import url(http://127.0.0.1:9/i.css)</style>\x1b[m\x01 \"'</pre>"
              b"<script>document.title='x'</script>\x1b")
    return numbers + b"\r\n" + header + b"\r\n" + footer + b"\r\n"


def make_cases(korven, scratch):
    """Each board: its name, folder, text bulletin, counts, board name (None for the example's)
    and korven's screen."""
    hostile_counts = [0, 1, 2, 9, 10, 11, 19, 20, 25, 37, 49, 50, 59, 61, 99, 100, 101, 119,
                      120, 139, 149, 150, 160, 163]
    cases = [
        ("example", None, None, example_counts()),
        ("hostile", "<script>alert(1)</script>&amp;", hostile_colour_file(), hostile_counts),
        ("empty", "<i onclick=x>\x01\x1b[31m\"x\"</i>\x7f", None, [0] * 24),
        ("busy", "Busy", None, [161 + hour for hour in range(24)]),
        ("low contrast", "Dim", low_contrast_colour_file(), example_counts()),
    ]
    made = []
    for name, board, colour_file, counts in cases:
        folder = os.path.join(scratch, name.replace(" ", "-"))
        os.mkdir(folder)
        if name == "example":
            for file in ("KORVEN.CFG", "KORVEN.COL", "CALLERS.LOG"):
                shutil.copy(os.path.join(ROOT, "examples", file), folder)
            run = subprocess.run([korven, "--html", "PAGE.HTM"], cwd=folder, capture_output=True)
            check(run.returncode == 0, "example: korven exit code %d" % run.returncode)
            bulletin = "TIMES.TXT"
            screen = run.stdout
        else:
            log = b"" if name == "empty" else record_log(counts)
            screen = run_korven(korven, folder, board, log, colour_file)
            bulletin = "T.TXT"
        made.append((name, folder, bulletin, counts, board, screen))
    return made


def check_details(browser, page, name, url, path, log):
    """The week's, the days' and the nodes' cells: their accessible names are the log's counts,
    each shows the number its name tells; no word of a caller's name is on the page; the week
    scrolls in its own focusable region on a phone, and needs none on a wide screen."""
    week, days, nodes = log_details(log)
    tree = page.call("Accessibility.getFullAXTree")["nodes"]
    cells = [n["name"]["value"] for n in tree
             if n.get("role", {}).get("value") in ("cell", "gridcell") and not n.get("ignored")
             and n.get("name", {}).get("value")]
    got = ([c for c in cells if c.split(" ")[0] in WEEKDAYS],
           [c for c in cells if re.match(r"\d\d/\d\d/\d\d: ", c)],
           [c for c in cells
            if re.match(r"(Node \d+|Nodes 256-65535|No node|\d+ other nodes): ", c)])
    for what, expected, seen in zip(("week", "days", "nodes"), (week, days, nodes), got):
        check(seen == expected, "%s: the %s' accessible names %s, not %s"
              % (name, what, seen[:8], expected[:8]))
    mismatched = page.evaluate("[...document.querySelectorAll('td[aria-label]')].filter(c =>"
                               " c.getAttribute('aria-label').split(': ').pop().split(' ')[0]"
                               " !== c.innerText).map(c => c.getAttribute('aria-label'))")
    check(mismatched == [], "%s: cells that show another number than their name: %s"
          % (name, mismatched[:5]))
    with open(path, "rb") as f:
        html = f.read()
    text = page.evaluate("document.body.innerText")
    for word in CALLER_WORDS + (b"Jane Price", b"Nora Cole"):
        word = word if isinstance(word, bytes) else word.encode()
        check(word not in html and word.decode() not in text, "%s: the page names a caller: %s"
              % (name, word))
    for width, scrolls in ((320, True), (1920, False)):
        narrow = cdp.Page(browser, width, 600)
        narrow.open(url)
        region = narrow.evaluate("""(() => { const r = document.querySelector('.wk');
          return [r.scrollWidth > r.clientWidth, r.tabIndex, r.getAttribute('role'),
                  document.getElementById(r.getAttribute('aria-labelledby')).localName]; })()""")
        check(region == [scrolls, 0, "region", "caption"],
              "%s: at %d px the week's region is %s" % (name, width, region))


def check_contrast_notice(name, screen):
    """Only the board of little contrast gets the notice: one line within 80 columns."""
    lines = [line for line in screen.decode("latin-1").splitlines() if "contrast" in line]
    if name == "low contrast":
        check(len(lines) == 1 and len(lines[0].rstrip()) <= 80,
              "%s: the contrast notice is %s" % (name, lines))
    else:
        check(lines == [], "%s: a contrast notice %s" % (name, lines))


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


CHART_ROWS = """(() => {
  const pre = document.querySelector('pre');
  const tops = new Set();
  const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode());) {
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const box of range.getClientRects()) if (box.width > 0) tops.add(Math.round(box.top));
  }
  return tops.size;
})()"""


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
    # Every line with a character is one row of the rendering.
    rows = page.evaluate(CHART_ROWS)
    lines = len([line for line in text.split("\n") if line])
    check(rows == lines, "%s: the chart shows %d rows of its %d lines" % (name, rows, lines))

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
    table = page.evaluate("[...document.querySelectorAll('main > table tr')].map(r =>"
                          " [...r.cells].slice(0, 2).map(c => c.innerText).join('\\t'))")
    expected_table = ["Hour\tCallers"] + ["%02d:00-%02d:59\t%d" % (h, h, n)
                                          for h, n in enumerate(counts)]
    expected_table.append("Total\t%d" % sum(counts))
    check(table == expected_table, "%s: table %s" % (name, table))
    # The table's bars: each as long as its count against the busiest hour's.
    lengths = page.evaluate("[...document.querySelectorAll('main > table td.b')].map(c =>"
                            " c.firstElementChild.getBoundingClientRect().width /"
                            " (c.clientWidth - parseFloat(getComputedStyle(c).paddingLeft)"
                            " - parseFloat(getComputedStyle(c).paddingRight)))")
    busiest = max(counts) or 1
    wrong = [h for h, (got, n) in enumerate(zip(lengths, counts)) if abs(got - n / busiest) > 0.01]
    check(len(lengths) == 24 and not wrong, "%s: table bars %s wrong: %s" % (name, wrong, lengths))

    elements = set(page.evaluate("[...document.querySelectorAll('*')].map(e => e.localName)"))
    check(elements <= ALLOWED_ELEMENTS, "%s: elements %s" % (name, elements - ALLOWED_ELEMENTS))
    check(page.evaluate("document.querySelectorAll('[src],[href],[on]').length") == 0,
          "%s: an attribute that fetches" % name)
    structure = page.evaluate("""[document.querySelectorAll('main').length,
      document.querySelectorAll('h1').length, document.querySelector('h1')?.innerText,
      document.title, !!document.querySelector('main > figure > pre + figcaption'),
      [...document.querySelectorAll('th')].filter(t => !t.scope).length]""")
    check(structure[:2] == [1, 1] and structure[2] == structure[3] and structure[4] and
          structure[5] == 0, "%s: structure %s" % (name, structure))
    if board is not None:
        visible = without_controls(board)
        check(structure[3].startswith("Callers per hour: " + visible + " from 07/04/96")
              if any(counts) else structure[3] == "Callers per hour: " + visible,
              "%s: title %s" % (name, structure[3]))
        check(dos_screen(board.encode("latin-1")) in rendered,
              "%s: the board's name is not shown as text" % name)
    check(page.evaluate("document.documentElement.lang") == "en", "%s: lang" % name)


# The text colours of the chart's words and of the page around it, each with the colour behind
# it (the nearest element's background that is not transparent; white where none is).
TEXT_COLOURS = """(() => {
  const behind = e => {
    for (; e; e = e.parentElement) {
      const colour = getComputedStyle(e).backgroundColor;
      if (!/rgba\\(.*, 0\\)$/.test(colour) && colour !== 'transparent') return colour;
    }
    return 'rgb(255, 255, 255)';
  };
  const words = [...document.querySelectorAll('pre span')]
    .filter(s => /[0-9A-Za-z]/.test(s.textContent) && !s.closest('[aria-hidden]'));
  return [...words, ...document.querySelectorAll('h1, figcaption, caption, th, td')]
    .filter(e => e.textContent.trim())
    .map(e => [getComputedStyle(e).color, behind(e), e.localName]);
})()"""


def check_colour_schemes(page, name):
    """In the light and the dark scheme, the page's text contrasts 4.5:1 or more; the chart's
    colours are the board's in both."""
    chart = []
    for scheme in ("light", "dark"):
        page.call("Emulation.setEmulatedMedia", media="screen",
                  features=[{"name": "prefers-color-scheme", "value": scheme}])
        pairs = page.evaluate(TEXT_COLOURS)
        worst = min(contrast(fg, bg) for fg, bg, _ in pairs)
        check(worst >= 4.5, "%s: %s: text contrast %.2f:1 under 4.5:1" % (name, scheme, worst))
        body = page.evaluate("getComputedStyle(document.body).backgroundColor")
        dark = relative_luminance(body) < 0.2 if body != "rgba(0, 0, 0, 0)" else False
        check(dark == (scheme == "dark"), "%s: %s scheme's background %s" % (name, scheme, body))
        chart.append(page.evaluate("[...document.querySelectorAll('pre, pre span')].map(e =>"
                                   " getComputedStyle(e).color + getComputedStyle(e)"
                                   ".backgroundColor).join()"))
    check(chart[0] == chart[1], "%s: the chart's colours change with the scheme" % name)
    page.call("Emulation.setEmulatedMedia", media="", features=[])


def check_axe(browser, name, url):
    """axe-core's rules, best practices included, at 1280 pixels and on a 360 pixel phone."""
    with open(AXE, encoding="utf-8") as f:
        axe = f.read()
    for width, mobile in ((1280, False), (360, True)):
        page = cdp.Page(browser, width, 800, mobile=mobile)
        page.open(url)
        page.evaluate(axe)
        result = page.evaluate_async(
            "axe.run(document).then(r => ({version: r.testEngine.version,"
            " violations: r.violations.map(v => v.id + ': ' + v.nodes.map(n => n.html)"
            ".slice(0, 3).join(' ')), ran: [...r.passes, ...r.inapplicable].map(v => v.id)}))")
        check(result["violations"] == [], "%s: axe-core %s at %d px: %s"
              % (name, result["version"], width, result["violations"]))
        check({"region", "landmark-one-main", "page-has-heading-one"} <= set(result["ran"]),
              "%s: axe-core did not run the best practices" % name)


def overflow(page):
    """How far the page, the chart or a line of the chart reaches past the viewport (pixels)."""
    return page.evaluate("""(() => {
      const root = document.documentElement, pre = document.querySelector('pre');
      return Math.max(root.scrollWidth - root.clientWidth, pre.scrollWidth - pre.clientWidth,
                      pre.getBoundingClientRect().right - root.clientWidth);
    })()""")


def check_widths(browser, name, url, rows):
    """At every width, in a desktop window with a classic scrollbar, the chart shows its rows
    and nothing overflows; the table is at the page's text size."""
    for width in WIDTHS:
        page = cdp.Page(browser, width, 600)
        page.open(url)
        scrollbar = page.evaluate("window.innerWidth - document.documentElement.clientWidth")
        check(scrollbar > 0, "%s: at %d px no scrollbar is shown" % (name, width))
        got = page.evaluate(CHART_ROWS)
        check(got == rows, "%s: at %d px the chart shows %d rows, not %d" % (name, width, got,
                                                                             rows))
        off = overflow(page)
        check(off <= 0, "%s: at %d px the page overflows by %s px" % (name, width, off))
        sizes = page.evaluate("[getComputedStyle(document.querySelector('td')).fontSize,"
                              " getComputedStyle(document.querySelector('pre')).fontSize]")
        check(sizes[0] == "16px", "%s: at %d px the table's text is %s" % (name, width, sizes[0]))
    # A phone: the device's viewport, no sideways scrolling.
    page = cdp.Page(browser, 360, 740, mobile=True)
    page.open(url)
    off = overflow(page)
    check(off <= 0, "%s: on a 360 px phone the page overflows by %s px" % (name, off))


def check_zoom(browser, name, url, rows):
    """Browser zoom in a 1280 pixel window: the chart's text grows until the chart fills the
    page's width, then stays fitted; the table's grows with the zoom."""
    seen = []
    for zoom in ZOOMS:
        page = cdp.Page(browser, 1280 // zoom, 800 // zoom, scale=zoom)
        page.open(url)
        got = page.evaluate(CHART_ROWS)
        check(got == rows, "%s: at %d %% the chart shows %d rows, not %d" % (name, zoom * 100, got,
                                                                             rows))
        off = overflow(page)
        check(off <= 0, "%s: at %d %% the page overflows by %s px" % (name, zoom * 100, off))
        chart, table, fill = page.evaluate("""[
          parseFloat(getComputedStyle(document.querySelector('pre')).fontSize),
          parseFloat(getComputedStyle(document.querySelector('td')).fontSize),
          document.querySelector('pre').offsetWidth /
          document.querySelector('pre').parentElement.clientWidth]""")
        check(table == 16, "%s: at %d %% the table's text is %s CSS px" % (name, zoom * 100, table))
        check(chart == 16 or fill > 0.95, "%s: at %d %% the chart's text is %s px and fills %.2f of"
              " the page's width" % (name, zoom * 100, chart, fill))
        seen.append((chart * zoom, chart == 16))
    # On screen, the chart's text is never smaller zoomed in; where it was not yet fitted, it grows.
    for (before, growing), (after, _) in zip(seen, seen[1:]):
        check(after >= before * 0.9 and (after > before * 1.2 or not growing),
              "%s: the chart's text goes from %s to %s screen px with zoom" % (name, before, after))


def decode_png(data):
    """Width, height and rows of (r, g, b) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    assert depth == 8 and kind in (2, 6) and interlace == 0, "an unexpected PNG"
    chunks, at = [], 8
    while at < len(data):
        size, tag = struct.unpack(">I4s", data[at:at + 8])
        if tag == b"IDAT":
            chunks.append(data[at + 8:at + 8 + size])
        at += 12 + size
    raw = zlib.decompress(b"".join(chunks))
    channels = 3 if kind == 2 else 4
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 0xFF
        rows.append(line)
        previous = line
    return width, height, [[(row[x], row[x + 1], row[x + 2]) for x in range(0, stride, channels)]
                           for row in rows]


def lightness(pixel):
    return (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255


def encode_png(pixels):
    """An 8-bit RGB PNG of rows of (r, g, b)."""
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def printed(page, backgrounds, sheets=""):
    """The page printed to PDF on A4 with chromium's default margins: all its sheets, or those
    of a range such as "2"."""
    return base64.b64decode(page.call(
        "Page.printToPDF", paperWidth=SHEET_INCHES[0], paperHeight=SHEET_INCHES[1],
        marginTop=MARGIN_INCHES, marginBottom=MARGIN_INCHES, marginLeft=MARGIN_INCHES,
        marginRight=MARGIN_INCHES, printBackground=backgrounds, pageRanges=sheets)["data"])


def pdf_sheet(browser, pdf, scratch):
    """The PDF's first sheet as a picture, as chromium's own PDF viewer shows it at 100 %
    (96 pixels an inch): rows of (r, g, b), or None when the viewer shows no sheet."""
    path = os.path.join(scratch, "printed.pdf")
    with open(path, "wb") as f:
        f.write(pdf)
    sheet = [round(inches * 96) for inches in SHEET_INCHES]
    viewer = cdp.Page(browser, sheet[0] + 100, sheet[1] + 100)
    viewer.call("Page.navigate", url="file://%s#toolbar=0&zoom=100" % path)
    # The viewer draws the sheet a while after it has loaded: until two pictures are the same.
    deadline = time.monotonic() + 30
    shot = b""
    while time.monotonic() < deadline:
        time.sleep(0.5)
        previous, shot = shot, base64.b64decode(
            viewer.call("Page.captureScreenshot", format="png")["data"])
        if shot == previous and len(shot) > 20000:
            break
    width, height, pixels = decode_png(shot)
    # The sheet: the paper's light pixels on the viewer's dark background, left of the
    # viewer's scrollbar (shown when a second sheet follows).
    light = [(x, y) for y in range(0, height, 2) for x in range(0, width - 20, 2)
             if lightness(pixels[y][x]) > 0.9]
    if not light:
        return None
    left, right = min(x for x, _ in light), max(x for x, _ in light)
    top, bottom = min(y for _, y in light), max(y for _, y in light)
    # A second sheet may begin below the first.
    if abs(right - left - sheet[0]) > 4 or bottom - top < sheet[1] - 4:
        return None
    return [row[left:left + sheet[0]] for row in pixels[top:top + sheet[1]]]


# Where each count of the hours' table and each word of the chart is printed on the first
# sheet, and each word of the details on the second: the page's layout in print media as wide
# as the sheet within its margins, in pixels of the sheet (the second from the details' top).
PRINTED_WORDS = """((selector, origin) => {
  const margin = %f;
  const top = origin ? document.querySelector(origin).getBoundingClientRect().top : 0;
  return [...document.querySelectorAll(selector)]
    .filter(e => /[0-9A-Za-z]/.test(e.textContent))
    .map(e => { const range = document.createRange();
                range.selectNodeContents(e); const t = range.getBoundingClientRect();
                return [e.textContent.trim().slice(0, 20), Math.round(t.left + margin),
                        Math.round(t.top - top + margin), Math.round(t.right + margin),
                        Math.round(t.bottom - top + margin), !!e.closest('.wk')]; });
})""" % (MARGIN_INCHES * 96)
FIRST_SHEET_WORDS = ("main > table tbody td:not(.b), main > table tfoot td:not(:empty),"
                     " pre span:not([aria-hidden]), main > p", "")
SECOND_SHEET_WORDS = (".d td:not(.b), .d th, .d p", ".d")


def faint_words(pixels, boxes):
    """The words not dark on light in the sheet's picture; a shaded week cell's only not
    standing out from its shade."""
    faint = []
    for text, left, top, right, bottom, shaded in boxes:
        seen = sorted(lightness(pixels[y][x])
                      for y in range(max(top, 0), min(bottom, len(pixels)))
                      for x in range(max(left, 0), min(right, len(pixels[0]))))
        if not seen or (seen[-1] - seen[0] < 0.5 if shaded else
                        seen[0] > 0.3 or seen[len(seen) // 2] < 0.8):
            faint.append(text)
    return faint


def check_print(browser, name, url, scratch):
    """Printed with background graphics off and on: two A4 sheets, the chart and the hours'
    table on the first, the details on the second; in their pictures every count and word is
    dark on light (a week cell's stands out from its shade), and under a tenth of each sheet is
    black. Gives the sheets printed without backgrounds."""
    sheets = []
    for backgrounds in (False, True):
        how = "with" if backgrounds else "without"
        page = cdp.Page(browser, 1280, 800)
        page.open(url)
        pdf = printed(page, backgrounds)
        pages = len(re.findall(rb"/Type\s*/Page(?!s)", pdf))
        # The chart and the hours' table on the first sheet, the details on the second.
        check(pages == 2, "%s: prints on %d pages %s backgrounds" % (name, pages, how))
        pictures = [pdf_sheet(browser, pdf, scratch),
                    pdf_sheet(browser, printed(page, backgrounds, "2"), scratch)]
        if not backgrounds:
            sheets = pictures
        page.call("Emulation.setEmulatedMedia", media="print")
        # As tall as the page, so that no scrollbar narrows the layout.
        sheet_width = round((SHEET_INCHES[0] - 2 * MARGIN_INCHES) * 96)
        page.resize(sheet_width, 800)
        page.resize(sheet_width, page.evaluate("document.documentElement.scrollHeight"))
        for number, pixels, (selector, origin) in zip((1, 2), pictures,
                                                      (FIRST_SHEET_WORDS, SECOND_SHEET_WORDS)):
            if pixels is None:
                check(False, "%s: chromium's PDF viewer showed no sheet %d" % (name, number))
                continue
            boxes = page.evaluate("%s(%r, %r)" % (PRINTED_WORDS, selector, origin))
            faint = faint_words(pixels, boxes)
            check(boxes and not faint, "%s: sheet %d printed %s backgrounds, not dark on light: %s"
                  % (name, number, how, faint[:12]))
            ink = (sum(1 for row in pixels for p in row if max(p) < 80) /
                   (len(pixels) * len(pixels[0])))
            check(ink < 0.1, "%s: sheet %d printed %s backgrounds, %.0f %% is black"
                  % (name, number, how, ink * 100))
            print("%s: sheet %d printed %s backgrounds, %.1f %% black" % (name, number, how,
                                                                        ink * 100))
    return sheets


def screenshots(browser, url, folder, printed_sheets):
    """The pictures of README: the desktop page, the phone page and the printed sheets (without
    background graphics, as a browser prints by default)."""
    def whole_page(page, width, scale=1, mobile=False):
        height = page.evaluate("document.documentElement.scrollHeight")
        page.resize(width, height, mobile, scale)
        return base64.b64decode(page.call("Page.captureScreenshot", format="png")["data"])

    shots = {}
    page = cdp.Page(browser, 1024, 768)
    page.open(url)
    shots["example-html.png"] = whole_page(page, 1024)
    page = cdp.Page(browser, 360, 740, mobile=True)
    page.open(url)
    shots["example-html-phone.png"] = whole_page(page, 360, mobile=True)
    for file, sheet in zip(("example-html-print.png", "example-html-print-2.png"), printed_sheets):
        if sheet is not None:
            shots[file] = encode_png(sheet)
    for file, data in shots.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)


def main():
    korven = os.path.abspath(sys.argv[1])
    shot_folder = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--screenshots" else None
    if shutil.which("tidy") is None:
        unavailable("tidy is not installed (apt-get install tidy)")
    if not os.path.exists(AXE):
        unavailable("axe-core is not installed (npm ci in tests/html_page)")
    try:
        browser = cdp.Browser()
    except cdp.BrowserError as error:
        unavailable(str(error))
    scratch = tempfile.mkdtemp(prefix="korven-html-")
    try:
        for name, folder, bulletin, counts, board, screen in make_cases(korven, scratch):
            check_contrast_notice(name, screen)
            path = os.path.join(folder, "PAGE.HTM")
            if not os.path.exists(path):
                check(False, name + ": no page")
                continue
            check(os.path.getsize(path) < 64 * 1024, "%s: the page is %d bytes"
                  % (name, os.path.getsize(path)))
            validate(path, name)
            with open(os.path.join(folder, bulletin), "rb") as f:
                text = shown(f.read())
            url = "file://" + path
            page = cdp.Page(browser, 1280, 800)
            check_page(page, name, url, text, counts, board)
            with open(os.path.join(folder, "CALLERS.LOG"), "rb") as f:
                check_details(browser, page, name, url, path, f.read())
            rows = page.evaluate(CHART_ROWS)
            if name != "low contrast":
                check_colour_schemes(page, name)
                check_axe(browser, name, url)
            check_widths(browser, name, url, rows)
            check_zoom(browser, name, url, rows)
            printed_sheets = check_print(browser, name, url, scratch)
            if name == "example" and shot_folder:
                screenshots(browser, url, shot_folder, printed_sheets)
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
