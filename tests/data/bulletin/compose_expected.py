#!/usr/bin/env python3
"""Composes the expected bulletins of this folder from the *.inputs files.

Written from the bulletin layouts alone, not from the writers; every file it makes was read
through by hand before it was committed. Run it from anywhere:

    python3 tests/data/bulletin/compose_expected.py [FOLDER]

For each NAME.inputs it writes NAME.ans and NAME.txt, NAME.rip for the rip_* inputs (the week
bulletins' NAME.ans and NAME.txt for the week_* inputs, from the callers log they describe), or
for the page_* inputs NAME.htm, the web page below its chart (from the hours' table to the end of
its main), as DOS text (every line end CR LF), into this folder or into FOLDER (CI composes into
a scratch folder and compares with the files kept here).
"""

import datetime
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent

FULL = b"\xdb"
HALF = b"\xdc"
PLUS = b"+"
SPACE = b" "


def unescape(text):
    out, i = "", 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out += {"n": "\n", "\\": "\\"}[text[i + 1]]
            i += 2
        else:
            out += text[i]
            i += 1
    return out


def read_inputs(path):
    values = {}
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("#") or not line:
            continue
        key, _, value = line.partition("=")
        values[key] = value
    counts = [int(v) for v in values["counts"].split()]
    colours = [int(v) for v in values["colours"].split()]
    assert len(counts) == 24 and len(colours) == 53
    enc = lambda s: unescape(s).encode("latin-1")
    return {
        "board": enc(values["board"]),
        "from": enc(values["from"]),
        "to": enc(values["to"]),
        "counts": counts,
        "colours": colours,
        "header": enc(values["header"]),
        "footer": enc(values["footer"]),
        # "auto" or callers per cell, given as --scale; absent: no option, ten a cell
        "scale": values.get("scale"),
        # the value of --node, named in the title; absent: every node
        "nodes": values.get("nodes"),
        # the page's details (page_* inputs): the week Monday first, the records in no weekday,
        # the oldest and newest calendar date, the dated callers, the last 31 days' counts, the
        # callers per node, on nodes past 255 and on none
        "week": numbers(values.get("week", "0 " * 168), 168),
        "left_out": int(values.get("left_out", "0")),
        "days": values.get("days", "").split(),
        "dated": int(values.get("dated", "0")),
        "recent": numbers(values.get("recent", "0 " * 31), 31),
        "node_callers": [tuple(int(v) for v in pair.split(":"))
                         for pair in values.get("node_callers", "").split()],
        "higher_nodes": int(values.get("higher_nodes", "0")),
        "no_node": int(values.get("no_node", "0")),
    }


def numbers(text, count):
    values = [int(v) for v in text.split()]
    assert len(values) == count
    return values


def step_of(inp):
    """Callers per cell: --scale N, or for auto the first of 1, 2, 5, 10, 20, 50, ... that
    takes the busiest hour in 15 cells."""
    if inp["scale"] is None:
        return 10
    if inp["scale"] != "auto":
        return int(inp["scale"])
    busiest = max(inp["counts"])
    power = 1
    while True:
        for mantissa in (1, 2, 5):
            if 15 * mantissa * power >= busiest:
                return mantissa * power
        power *= 10


def label(value):
    """A scale label: its digits up to 99999, then thousands ("150k") or millions ("7500M")."""
    if value <= 99999:
        return str(value).encode()
    if value < 10_000_000:
        assert value % 1000 == 0
        return b"%dk" % (value // 1000)
    assert value % 1_000_000 == 0
    return b"%dM" % (value // 1_000_000)


def nodes_text(inp):
    """The title's node text: " on Node 1", " on Nodes 1,3", or nothing."""
    if inp["nodes"] is None:
        return b""
    nodes = inp["nodes"].encode()
    return (b" on Nodes " if b"," in nodes else b" on Node ") + nodes


def column(count, step=10, half=False):
    """Cells 0 (bottom) to 15 of an hour's column; with half, 1 to step - 1 callers show a half
    cell at the bottom."""
    c = count // step
    cells = [SPACE] * 16
    if c <= 15:
        for r in range(c):
            cells[r] = FULL
    else:
        for r in range(14):
            cells[r] = FULL
        cells[14] = PLUS
    if half and 0 < count < step:
        cells[0] = HALF
    return cells


def shown(text):
    return text != b"NONE\n" and text != b""


def dos(data):
    return data.replace(b"\n", b"\r\n")


def sgr(i, f, b):
    return b"\x1b[0;%d;%d;%dm" % (i, f, b)


def boxed(inp, ansi):
    col = inp["colours"]
    box = sgr(col[1], col[2], col[0]) if ansi else b""
    title = sgr(col[3], col[4], col[0]) if ansi else b""
    hour = [sgr(col[5 + 2 * j], col[6 + 2 * j], col[0]) if ansi else b"" for j in range(24)]
    reset = b"\x1b[0m" if ansi else b""
    edge_tail = b" " + reset if ansi else b""  # column 79 and the reset, ANSI only

    total = sum(inp["counts"])
    digits = len(str(total))
    h = 71 - (digits + 18 + len(inp["board"]))
    left, right = b" " * (h // 2), b" " * (h - h // 2)
    largest = max(inp["counts"])
    step = step_of(inp)
    rows = min(max(largest // step, 1), 15)
    grid = [column(n, step, inp["scale"] == "auto") for n in inp["counts"]]
    labels = [label(step * (r + 1)) for r in range(15)]
    # A five-character label moves the whole box one column right.
    wide = max(len(t) for t in labels) > 4
    m = b" " if wide else b""

    out = b""
    if shown(inp["header"]):
        out += inp["header"]
    out += box + m + b" " * 5 + b"\xda" + b"\xc4" * 71 + b"\xbf" + edge_tail + b"\n"
    # Dates shorter than 8 characters are padded with spaces to 8: the right edge stays put.
    # The title, with its node text, centred in 71 columns (17 and 18 spaces without one).
    title_text = (b"Time Usage From " + inp["from"].ljust(8) + b" to " + inp["to"].ljust(8)
                  + nodes_text(inp))
    spare = 71 - len(title_text)
    out += (box + m + b" " * 5 + b"\xb3" + title + b" " * (spare // 2) + title_text
            + b" " * (spare - spare // 2) + box + b"\xb3" + edge_tail + b"\n")
    out += (box + m + b" " * 5 + b"\xb3" + title + left + str(total).encode() + b" Total Callers To "
            + inp["board"] + right + box + b"\xb3" + edge_tail + b"\n")
    out += box + m + b" " * 5 + b"\xc3" + b"\xc4" * 71 + b"\xb4" + edge_tail + b"\n"
    for r in range(rows - 1, -1, -1):
        line = box + labels[r].rjust(5 if wide else 4) + b" " + b"\xb4"
        for j in range(24):
            line += hour[j] + grid[j][r] * 2 + (b" " if j < 23 else b"")
        line += box + b"\xb3" + edge_tail + b"\n"
        out += line
    out += box + m + b"  00 " + b"\xc1" + b"\xc2\xc4\xc4" * 23 + b"\xc2\xc4" + b"\xd9" + edge_tail + b"\n"
    numbers = b" ".join(b"%02d" % j for j in range(24))
    out += box + m + b" " * 5 + numbers + (b"   " + reset if ansi else b"") + b"\n"
    if shown(inp["footer"]):
        out += inp["footer"]
    return dos(out)


def meganum(value):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    assert 0 <= value < 36 * 36
    return (digits[value // 36] + digits[value % 36]).encode()


def hex2(value):
    return b"%02X" % (value & 0xFF)


def rip_escape(text):
    out = b""
    for c in text:
        ch = bytes([c])
        out += (b"\\" + ch) if ch in (b"\\", b"|", b"!") else ch
    return out


def rip(inp):
    col = inp["colours"]
    e0, e2, e4 = hex2(col[0]), hex2(col[2]), hex2(col[4])
    e0_8 = hex2((col[0] + 8) & 0xFFFF)
    step = step_of(inp)
    grid = [column(n, step, inp["scale"] == "auto") for n in inp["counts"]]
    out = b""
    if shown(inp["header"]):
        out += inp["header"]
    out += b"!|1K|*|Y00000100|w000Q271610|W00|=00000001|S01" + e0 + b"|B0A08HI5K|c" + e2 + b"\n"
    out += (b"!|1B00000200ZQ03" + e4 + b"000F08" + e0 + b"0002" + e0_8 + b"07000000"
            b"|1UFA0GH8141X20<><E>nter<>^M|1UFA2GH8342B00<><S>top<>S|1UFA4GH8542600<><N>onstop<>N\n")
    out += (b"!|L1O4WF04W|L1O4W1O0G|L1O0GF00G|LF00GF04W|L1O1CF01C|L1O4O1E4O|L1O4G1E4G|L1O481E48"
            b"|L1O401E40|L1O3S1E3S\n")
    out += (b"!|L1O3K1E3K|L1O3C1E3C|L1O341E34|L1O2W1E2W|L1O2O1E2O|L1O2G1E2G|L1O281E28|L1O201E20"
            b"|L1O1S1E1S|L1O1K1E1K\n")
    out += (b"!|L284W2854|L2S4W2S54|L3C4W3C54|L3W4W3W54|L4G4W4G54|L504W5054|L5K4W5K54|L644W6454"
            b"|L6O4W6O54\n")
    out += (b"!|L784W7854|L7S4W7S54|L8C4W8C54|L8W4W8W54|L9G4W9G54|LA04WA054|LAK4WAK54|LB44WB454"
            b"|LBO4WBO54|LC84WC854|LCS4WCS54|LDC4WDC54|LDW4WDW54|LEG4WEG54\n")
    out += (b"!|LF04WF054|L1O4W1O54|LFA0GFA14|LFA14H814|LH814H80G|LH80GFA0G|LFA2GFA34|LFA34H834"
            b"|LH834H82G|LH82GFA2G|LFA4GFA54|LFA54H854|LH854H84G|LH84GFA4G\n")
    if inp["scale"] is None:
        out += (b"!|@0K1K150|@0K1S140|@0K20130|@0K28120|@0K2G110|@0K2O100|@0K2W 90|@0K34 80"
                b"|@0K3C 70|@0K3K 60|@0K3S 50|@0K40 40|@0K48 30|@0K4G 20|@0K4O 10\n")
    else:
        # The 15 labels top down at y 56, 64, ...: three characters at x 20, a longer one a
        # character (8 pixels) further left for each more.
        step = step_of(inp)
        out += b"!"
        for k in range(15):
            text = label(step * (15 - k))
            x = 20 - 8 * max(len(text) - 3, 0)
            out += b"|@" + meganum(x) + meganum(56 + 8 * k) + text.rjust(3)
        out += b"\n"
    out += (b"!|@1O5400   02   04   06   08   10   12   14   16   18   20   22"
            b"|@285401   03   05   07   09   11   13   15   17   19   21   23\n")
    out += (b"!|1B000002007403" + e4 + b"000F08" + e0 + b"00000F07000000|1U1Y0OEQ0W0000<>Time Usage From "
            + rip_escape(inp["from"]) + b" to " + rip_escape(inp["to"]) + nodes_text(inp)
            + b"<>|1U1Y0WEQ140000<>"
            + str(sum(inp["counts"])).encode() + b" Total Callers To " + rip_escape(inp["board"])
            + b"<>\n")
    for j in range(24):
        line = b"!|c" + hex2(col[6 + 2 * j])
        for k in range(15):
            cell = grid[j][14 - k]
            line += b"|@" + meganum(60 + 20 * j) + meganum(56 + 8 * k) + cell * 2
        out += line + b"\n"
    if shown(inp["footer"]):
        out += inp["footer"]
    return dos(out)


WEEKDAY_NAMES = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def callers(n):
    return "%d caller%s" % (n, "" if n == 1 else "s")


def hour_name(h):
    return "%02d:00-%02d:59" % (h, h)


def shares(counts):
    """Tenths of a percent by largest remainder: each rounded down, the missing tenths to the
    largest remainders, the earlier hour first among equal ones."""
    total = sum(counts)
    if total == 0:
        return [0] * 24
    exact = [c * 1000 / total for c in counts]  # compared as fractions below
    tenths = [c * 1000 // total for c in counts]
    order = sorted(range(24), key=lambda h: (-(counts[h] * 1000 % total), h))
    for h in order[:1000 - sum(tenths)]:
        tenths[h] += 1
    assert sum(tenths) == 1000 and all(abs(t - e) < 1 for t, e in zip(tenths, exact))
    return tenths


def tenths_text(t):
    return "%d.%d" % (t // 10, t % 10)


def bar(count, busiest):
    t = count * 1000 // busiest if busiest else 0
    return '<td class="b"><span style="width:%s%%"></span></td>' % tenths_text(t)


def listed(names):
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def extremes(counts):
    top, low = max(counts), min(counts)
    if top == low:
        return "Every hour has %s: no hour is busiest or quietest." % callers(top)
    out = []
    for what, n in (("Busiest", top), ("Quietest", low)):
        hours = [hour_name(h) for h in range(24) if counts[h] == n]
        out.append("%s hour%s: %s, %s%s." % (what, "s" if len(hours) > 1 else "", listed(hours),
                                             callers(n), " each" if len(hours) > 1 else ""))
    return " ".join(out)


def period(inp):
    out = ""
    if inp["from"]:
        out += " from " + inp["from"].decode("latin-1")
    if inp["to"]:
        out += " to " + inp["to"].decode("latin-1")
    return out


def day_of(text):
    return datetime.datetime.strptime(text, "%m/%d/%y").date()


def bar_table(caption, first, rows):
    busiest = max(n for _, n in rows)
    out = ("<table>\n<caption>%s</caption>\n<thead><tr><th scope=\"col\">%s</th>"
           "<th scope=\"col\">Callers</th><th scope=\"col\" class=\"b\">Bar</th></tr></thead>\n"
           "<tbody>\n" % (caption, first))
    for label_text, n in rows:
        out += ('<tr><th scope="row">%s</th><td aria-label="%s: %s">%d</td>%s</tr>\n'
                % (label_text, label_text, callers(n), n, bar(n, busiest)))
    return out + "</tbody>\n</table>\n"


def details(inp):
    out = '<div class="d">\n'
    if inp["days"]:
        oldest, newest = (day_of(d) for d in inp["days"])
        days = (newest - oldest).days + 1
        # Rounded half up, in whole numbers.
        tenths = (inp["dated"] * 20 + days) // (2 * days)
        over = ("the one day %s" % inp["days"][0] if days == 1 else
                "the %d days from %s to %s" % (days, inp["days"][0], inp["days"][1]))
        out += ("<p>Average: %s callers a day, the %s with a calendar date over %s (every date"
                " from the oldest caller's to the newest's, days without callers included).</p>\n"
                % (tenths_text(tenths), callers(inp["dated"]), over))
    else:
        out += "<p>No caller has a calendar date: there is no average per day.</p>\n"
    week = [inp["week"][24 * d:24 * d + 24] for d in range(7)]
    top = max(inp["week"])
    out += ('<div class="wk" role="region" aria-labelledby="wk" tabindex="0">\n<table>\n'
            '<caption id="wk">Callers by weekday and hour</caption>\n'
            '<thead><tr><th scope="col">Day</th>'
            + "".join('<th scope="col">%02d</th>' % h for h in range(24))
            + "</tr></thead>\n<tbody>\n")
    for d in range(7):
        out += '<tr><th scope="row">%s</th>' % WEEKDAY_NAMES[d]
        for h in range(24):
            n = week[d][h]
            # The quarter of the busiest cell that n reaches: (0, 1/4] is 1, ... (3/4, 1] is 4.
            shade = next((q for q in range(1, 5) if 4 * n <= q * top), 0) if n else 0
            cls = ' class="s%d"' % shade if shade else ""
            out += '<td%s aria-label="%s %s: %s">%d</td>' % (
                cls, WEEKDAY_NAMES[d], hour_name(h), callers(n), n)
        out += "</tr>\n"
    out += "</tbody>\n</table>\n</div>\n"
    if top:
        out += '<p class="lg">Shades, in quarters of the busiest cell\'s %d: <span>0</span>' % top
        for q in range(1, 5):
            taken = [n for n in range(1, top + 1)
                     if next(k for k in range(1, 5) if 4 * n <= k * top) == q]
            if taken:
                text = str(taken[0]) + ("-%d" % taken[-1] if len(taken) > 1 else "")
                out += ', <span class="s%d">%s</span>' % (q, text)
        out += " callers.</p>\n"
    else:
        out += "<p>No caller is in any cell of the week.</p>\n"
    if inp["left_out"]:
        out += ("<p>%s %s in no weekday: a record with no calendar date, or no hour from 00 to"
                " 23.</p>\n" % (callers(inp["left_out"]), "is" if inp["left_out"] == 1 else "are"))
    if inp["days"]:
        oldest, newest = (day_of(d) for d in inp["days"])
        rows = []
        for i in range(31):
            day = newest - datetime.timedelta(days=30 - i)
            if day >= oldest:
                rows.append((day.strftime("%m/%d/%y"), inp["recent"][i]))
        out += bar_table("Callers per day, the last %d day%s of the period"
                         % (len(rows), "" if len(rows) == 1 else "s"), "Date", rows)
    # At most 40 nodes one by one, the busiest (the lower node first among equal counts), in
    # the order of their numbers; any other node with callers in one row.
    with_callers = [(node, n) for node, n in inp["node_callers"] if n]
    busiest = sorted(with_callers, key=lambda pair: (-pair[1], pair[0]))[:40]
    rows = [("Node %d" % node, n) for node, n in sorted(busiest)]
    others = [n for node, n in with_callers if (node, n) not in busiest]
    if others:
        rows.append(("%d other nodes" % len(others), sum(others)))
    if inp["higher_nodes"]:
        rows.append(("Nodes 256-65535", inp["higher_nodes"]))
    if inp["no_node"]:
        rows.append(("No node", inp["no_node"]))
    if rows:
        out += bar_table("Callers per node", "Node", rows)
    else:
        out += "<p>No callers on any node.</p>\n"
    return out + "</div>\n"


def page(inp):
    """The page below its chart: the hours' table with shares and bars, the busiest and
    quietest hours, and the details."""
    counts = inp["counts"]
    share = shares(counts)
    busiest = max(counts)
    out = ("<table>\n<caption>Callers per hour%s</caption>\n<thead><tr><th scope=\"col\">Hour</th>"
           "<th scope=\"col\">Callers</th><th scope=\"col\">Share (%%)</th>"
           "<th scope=\"col\" class=\"b\">Bar</th></tr></thead>\n<tbody>\n" % period(inp))
    for h in range(24):
        out += ('<tr><th scope="row">%s</th><td>%d</td><td>%s</td>%s</tr>\n'
                % (hour_name(h), counts[h], tenths_text(share[h]), bar(counts[h], busiest)))
    total = sum(counts)
    out += ('</tbody>\n<tfoot><tr><th scope="row">Total</th><td>%d</td><td>%s</td><td></td></tr>'
            "</tfoot>\n</table>\n" % (total, "100.0" if total else "0.0"))
    out += "<p>" + extremes(counts)
    if total:
        out += (" Shares are rounded to a tenth by largest remainder, so that they sum to"
                " exactly 100.0.")
    out += "</p>\n"
    out += details(inp)
    return dos(out.encode("utf-8"))


ROOT = HERE.parent.parent.parent

# The week: 7 rows Monday to Sunday x 24 hours, each cell shaded by the quarter of the busiest
# cell it reaches into (rounded up), blank for none.
SHADES = [b" ", b"\xb0", b"\xb1", b"\xb2", b"\xdb"]
WEEKDAYS = [b"Mon", b"Tue", b"Wed", b"Thu", b"Fri", b"Sat", b"Sun"]
# The 30-day board: 120 callers a day spread over the hours by these weights; the weekend days
# (day 4 and 5 of each week from the first, a Tuesday) three hours later.
DAILY_WEIGHTS = [2, 1, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 7, 9, 10, 11, 12, 11, 9, 5, 3]
assert sum(DAILY_WEIGHTS) == 120


def read_week_inputs(path):
    """A week_*.inputs file: the board, colours, header and footer as the others; the log as
    log=PATH (from the repository's top), daily=FROM DAYS (the 30-day board's rule) or from=DATE
    and record=[COUNT*]LINE lines (each a record's called-at line, COUNT times); nodes= for
    --node."""
    values, records = {}, []
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("#") or not line:
            continue
        key, _, value = line.partition("=")
        if key == "record":
            count, star, text = value.partition("*")
            if star and count.isdigit():
                records.append((int(count), text))
            else:
                records.append((1, value))
        else:
            values[key] = value
    colours = [int(v) for v in values["colours"].split()]
    assert len(colours) == 53
    enc = lambda s: unescape(s).encode("latin-1")
    return {
        "board": enc(values["board"]),
        "colours": colours,
        "header": enc(values["header"]),
        "footer": enc(values["footer"]),
        "nodes": values.get("nodes"),
        "log": values.get("log"),
        "daily": values.get("daily"),
        "from": values.get("from"),
        "records": records,
    }


def week_log(inp):
    """The callers log's bytes, line ends as they are."""
    if inp["log"] is not None:
        return (ROOT / inp["log"]).read_bytes()
    if inp["daily"] is not None:
        first, days = inp["daily"].split()
        start = datetime.datetime.strptime(first, "%m/%d/%y").date()
        log = [b">>> This callers log was started at 00:00:00 on " + first.encode()]
        number = 1
        for d in range(int(days)):
            date = (start + datetime.timedelta(days=d)).strftime("%m/%d/%y").encode()
            shift = 3 if d % 7 in (4, 5) else 0
            k = 0
            for hour, weight in enumerate(DAILY_WEIGHTS):
                for _ in range(weight):
                    h = (hour + shift) % 24
                    log.append(b"CALLER # %d" % number)
                    log.append(b"Jane Roe called at %02d:%02d:00 on %s using Node %d"
                               % (h, k % 60, date, 1 + k % 3))
                    number += 1
                    k += 1
        return b"\r\n".join(log) + b"\r\n"
    log = [b">>> This callers log was started at 00:00:00 on " + inp["from"].encode()]
    number = 1
    for count, text in inp["records"]:
        for _ in range(count):
            log.append(b"CALLER # %d" % number)
            log.append(unescape(text).encode("latin-1"))
            number += 1
    return b"\r\n".join(log) + b"\r\n"


def calendar_day(text):
    """The date of 8 characters MM/DD/YY or MM-DD-YY (one separator twice), or None."""
    if len(text) != 8 or text[2:3] not in (b"/", b"-") or text[5:6] != text[2:3]:
        return None
    parts = (text[0:2], text[3:5], text[6:8])
    if not all(p.isdigit() for p in parts):
        return None
    month, day, year = (int(p) for p in parts)
    try:
        return datetime.date(1900 + year if year >= 80 else 2000 + year, month, day)
    except ValueError:
        return None


def node_of(line, called_at):
    at = line.find(b" using Node ", called_at)
    if at < 0:
        return None
    digits = b""
    for c in line[at + 12:]:
        if not 48 <= c <= 57:
            break
        digits += bytes([c])
    if not digits or int(digits) > 65535:
        return None
    return int(digits)


def week_tally(inp):
    """The week as the scan counts it, local logons left out (the settings' N): (week cells, the
    callers left out of them, total, from-date, to-date)."""
    lines = week_log(inp).split(b"\n")
    lines = [line[:-1] if line.endswith(b"\r") else line for line in lines]
    nodes = None if inp["nodes"] is None else {int(n) for n in inp["nodes"].split(",")}
    week = [[0] * 24 for _ in range(7)]
    left_out = total = 0
    start, to_date = b"", b""
    header = lines[0]
    if header.startswith(b">>> This callers log was started at "):
        start = header[header.find(b" on ") + 4:][:8]
    i = 1
    while i < len(lines):
        if b"CALLER #" not in lines[i]:
            i += 1
            continue
        assert i + 1 < len(lines), "every record here has its called-at line"
        line = lines[i + 1]
        i += 2
        called_at = line.find(b" called at ")
        usable = called_at >= 0 and b" using Node " in line
        if usable:
            to_date = line[called_at + 23:called_at + 31]
        if b" LOCAL LOG ON" in line:
            continue
        if nodes is not None and (not usable or node_of(line, called_at) not in nodes):
            continue
        total += 1
        if not usable:
            left_out += 1
            continue
        day = calendar_day(line[called_at + 23:called_at + 31])
        hour_text = line[called_at + 11:called_at + 13]
        assert hour_text.isdigit() and len(hour_text) == 2, "two-digit hours only here"
        hour = int(hour_text)
        if day is None or hour > 23:
            left_out += 1
        else:
            week[day.weekday()][hour] += 1
    return week, left_out, total, start, to_date


def legend_entry(shade, busiest):
    low, high = (shade - 1) * busiest // 4 + 1, shade * busiest // 4
    if low > high:
        return None
    glyphs = SHADES[shade] * 2
    if low == high:
        return glyphs + b" %d %s" % (low, b"caller" if low == 1 else b"callers")
    return glyphs + b" %d-%d callers" % (low, high)


def week_bulletin(inp, ansi):
    col = inp["colours"]
    box = sgr(col[1], col[2], col[0]) if ansi else b""
    title = sgr(col[3], col[4], col[0]) if ansi else b""
    # Every ANSI line goes on in its last colours up to column 79, as the chart's do.
    def shown_width(line):
        return len(re.sub(rb"\x1b\[[0-9;]*m", b"", line))

    def ended(line):
        return line + (b" " * (79 - shown_width(line)) + b"\x1b[0m" if ansi else b"") + b"\n"

    week, left_out, total, start, to_date = week_tally(inp)
    busiest = max(max(row) for row in week)

    out = b""
    if shown(inp["header"]):
        out += inp["header"]
    out += ended(box + b" " * 5 + b"\xda" + b"\xc4" * 71 + b"\xbf")
    title_text = (b"Week Usage From " + start.ljust(8) + b" to " + to_date.ljust(8)
                  + nodes_text(inp))
    spare = 71 - len(title_text)
    out += ended(box + b" " * 5 + b"\xb3" + title + b" " * (spare // 2) + title_text
                 + b" " * (spare - spare // 2) + box + b"\xb3")
    total_text = str(total).encode() + b" Total Callers To " + inp["board"]
    spare = 71 - len(total_text)
    out += ended(box + b" " * 5 + b"\xb3" + title + b" " * (spare // 2) + total_text
                 + b" " * (spare - spare // 2) + box + b"\xb3")
    out += ended(box + b" " * 5 + b"\xc3" + b"\xc4" * 71 + b"\xb4")
    # The cells in the title colour, as the legend's shades.
    for d in range(7):
        line = box + b" " + WEEKDAYS[d] + b" \xb4" + title
        for j in range(24):
            count = week[d][j]
            shade = 0 if count == 0 else -(-4 * count // busiest)
            line += SHADES[shade] * 2 + (b" " if j < 23 else b"")
        out += ended(line + box + b"\xb3")
    out += ended(box + b" " * 5 + b"\xc0" + b"\xc2\xc4\xc4" * 23 + b"\xc2\xc4" + b"\xd9")
    out += ended(box + b" " * 6 + b" ".join(b"%02d" % j for j in range(24)))
    out += ended(title)
    # The legend: the shades some count gives, two a line, the second 36 columns after the first;
    # no empty line.
    if busiest == 0:
        legend = [title + b"      No callers in the week"]
    else:
        entries = [e for e in (legend_entry(s, busiest) for s in range(1, 5)) if e]
        legend = []
        for pair in (entries[0:2], entries[2:4]):
            if pair:
                line = title + b" " * 6 + pair[0]
                if len(pair) > 1:
                    line += b" " * (36 - len(pair[0])) + pair[1]
                legend.append(line)
    for line in legend:
        out += ended(line)
    # The left-out line only where some were.
    if left_out > 0:
        out += ended(title + b"      Left out (no calendar date, or no hour 00 to 23): %d %s"
                     % (left_out, b"caller" if left_out == 1 else b"callers"))
    if shown(inp["footer"]):
        out += inp["footer"]
    return dos(out)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE
    for path in sorted(HERE.glob("*.inputs")):
        if path.stem.startswith("week_"):
            inp = read_week_inputs(path)
            (out / (path.stem + ".ans")).write_bytes(week_bulletin(inp, True))
            (out / (path.stem + ".txt")).write_bytes(week_bulletin(inp, False))
            continue
        inp = read_inputs(path)
        if path.stem.startswith("page_"):
            (out / (path.stem + ".htm")).write_bytes(page(inp))
        elif path.stem.startswith("rip_"):
            (out / (path.stem + ".rip")).write_bytes(rip(inp))
        else:
            (out / (path.stem + ".ans")).write_bytes(boxed(inp, True))
            (out / (path.stem + ".txt")).write_bytes(boxed(inp, False))


if __name__ == "__main__":
    main()
