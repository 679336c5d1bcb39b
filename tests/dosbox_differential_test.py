#!/usr/bin/env python3
"""DOS names and DOSBox configurations, run through DOSBox itself and through korven on the same
folders: korven must touch the host file DOSBox touches (nothing where DOSBox cannot write the
name or writes to a device), and map the drives DOSBox's MOUNT lists.

   dosbox_differential_test.py KORVEN

Exits 77 (skipped) when DOSBox is not installed, unless CI is set: there it must run."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

KORVEN = os.path.abspath(sys.argv[1])
LOG = ("Any first line\r\nCALLER # 1\r\n"
       "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\r\n")

# The board's drive: a folder of long, blank-holding and case-twin names, listed in this order.
FIXTURE = ["BBS/CALLERS.LOG", "BBS/Times.Ans", "My Board Files/A.TXT",
           "ZetaBoardLongName/A.TXT", "Zeta Board Q/A.TXT", "zeta board b/A.TXT",
           "NAME.TOOLONG", "archive.tar.gz", ".profile", "dup.txt", "DUP.TXT"]

# DOS paths on the drive as the board writes them (as a bulletin here).
NAMES = [
    "\\BBS\\TIMES.ANS", "\\bbs\\new.ans", "\\LONGFILENAME.TXT", "\\NAME.TOOLONG", "\\NAME~1.TOO",
    "\\ABCDEFGHIJ", "\\E.", "\\.ANS", "\\X+Y.ANS", "\\BBS\\..\\..\\UP.ANS",
    "\\MYBOAR~1\\A.TXT", "\\ZETABO~1\\A.TXT", "\\ZETABO~2\\A.TXT", "\\ZETABO~3\\A.TXT",
    "\\ARCHIV~1.GZ", "\\PROFIL~1", "\\DUP.TXT", "\\DUP~1.TXT",
    "\\TIMES.ANS.", "\\A.B.C", "\\X[1].ANS", "\\NOPE\\X.ANS",
    "\\NUL", "\\BBS\\NUL.ANS", "\\CON.TXT", "\\AUX", "\\PRN.X", "\\LPT1", "\\COM1.ANS", "\\COM2",
    "\\LPT2", "\\LPT3", "\\CLOCK$", "\\COM3", "\\COM4",
]
LETTERS = "CDEFGHIJKLMNOPQRSTUVWX"  # Y: holds DOSBox's own output, Z: is its own drive
assert len(NAMES) <= 5 * len(LETTERS)


def make_board(folder):
    for name in FIXTURE:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(LOG.encode() if name.endswith("CALLERS.LOG") else b"old")


def contents(folder):
    found = {}
    for base, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def changed(before, after):
    return sorted(name for name in after if before.get(name) != after[name])


def run_dosbox(work, lines, home):
    conf = tempfile.mktemp(suffix=".conf", prefix="dosbox-", dir=work)
    with open(conf, "wb") as f:
        f.write(lines if isinstance(lines, bytes) else "\r\n".join(lines).encode("latin-1"))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
    subprocess.run(["dosbox", "-conf", conf, "-noconsole"], cwd=work, env=env, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return conf


def run_korven(work, cfg_lines, arguments, home, cfg="KORVEN.CFG"):
    with open(os.path.join(work, cfg), "wb") as f:
        f.write(("\r\n".join(cfg_lines) + "\r\n").encode("latin-1"))
    env = dict(os.environ, HOME=home)
    return subprocess.run([KORVEN] + arguments + [cfg], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def settings(log, bulletin):
    return ["Differential Board", log, bulletin, "NONE", "NONE", "N"]


def name_batches(names, serial=(), count=1):
    """The names in count batches of one DOSBox start each, every count-th name in one, with the
    [serial] lines they run with; numbered for their folders."""
    numbered = list(enumerate(names))
    return [(numbered[first::count], serial) for first in range(count)]


def check_names(work, failures, batch, serial):
    """serial: lines of a [serial] section, given to korven through --dosbox as well."""
    tag = "serial-" if serial else ""
    lines = (["[serial]"] + list(serial) if serial else []) + ["[autoexec]"]
    folders = {}
    befores = {}
    for letter, (index, name) in zip(LETTERS, batch):
        folders[index] = os.path.join(work, "dosbox-%sname-%d" % (tag, index))
        make_board(folders[index])
        befores[index] = contents(folders[index])
        lines += ["mount %s %s" % (letter.lower(), folders[index])]
    lines += ["echo x > %s:%s" % (letter, name) for letter, (_, name) in zip(LETTERS, batch)]
    lines += ["exit"]
    home = os.path.join(work, "home-%s%d" % (tag, batch[0][0]))
    os.makedirs(home)
    run_dosbox(work, lines, home)
    for index, name in batch:
        dosbox = changed(befores[index], contents(folders[index]))
        folder = os.path.join(work, "korven-%sname-%d" % (tag, index))
        make_board(folder)
        before = contents(folder)
        drive = ["--drive", "C:=" + folder]
        if serial:
            conf = os.path.join(work, "korven-serial-%d.conf" % index)
            with open(conf, "w") as f:
                f.write("\n".join(["[serial]"] + list(serial) +
                                  ["[autoexec]", "mount c " + folder]) + "\n")
            drive = ["--dosbox", conf]
        result = run_korven(work, settings("C:\\BBS\\CALLERS.LOG", "C:" + name), drive, home,
                            "KORVEN-%s%d.CFG" % (tag, index))
        korven = changed(before, contents(folder))
        if dosbox != korven or (result.returncode == 0) != (bool(korven) or "NUL" in name):
            failures.append("%s: DOSBox wrote %s, korven %s (exit %d)"
                            % (name, dosbox, korven, result.returncode))


def mounted_folders(listing_path, work):
    """The folder of each drive DOSBox's MOUNT listed, by letter."""
    drives = {}
    if not os.path.exists(listing_path):
        return drives
    with open(listing_path, "rb") as f:
        text = f.read().decode("latin-1")
    # MOUNT wraps its table at 80 columns: a row may follow the rule without a line end.
    for match in re.finditer(r"([A-Z]) +local directory (\S+)", text):
        drives[match.group(1)] = os.path.realpath(match.group(2))
    return drives


def check_config(work, name, body, letters, failures, expect_refused=False):
    """body: the configuration up to the end of [autoexec]'s own lines, as bytes."""
    out = os.path.join(work, "out-" + name)
    os.makedirs(out)
    tail = ("\r\n[autoexec]\r\nmount y %s\r\nmount > Y:\\M.TXT\r\necho x > Y:\\CUR.TXT\r\n"
            "echo x > \\CUR.TXT\r\nexit\r\n" % out).encode()
    before = {f: contents(os.path.join(work, f)) for f in ("a", "b", "home")}
    conf = run_dosbox(work, body + tail, os.path.join(work, "home"))
    dosbox = mounted_folders(os.path.join(out, "M.TXT"), work)
    current = None  # the folder DOSBox's current drive wrote \CUR.TXT into
    for f in ("a", "b", "home"):
        if "CUR.TXT" in changed(before[f], contents(os.path.join(work, f))):
            current = os.path.realpath(os.path.join(work, f))
            os.remove(os.path.join(work, f, "CUR.TXT"))
    for letter in letters + ["\\"]:
        bulletin = ("%s:\\K.ANS" % letter) if letter != "\\" else "\\K.ANS"
        with open(conf, "rb") as f:
            text = f.read()
        with open(conf, "wb") as f:  # korven reads the same configuration, less DOSBox's tail
            f.write(text[:len(text) - len(tail)])
        before = {f: contents(os.path.join(work, f)) for f in ("a", "b", "home")}
        result = run_korven(work, settings("K.LOG", bulletin), ["--dosbox", conf],
                            os.path.join(work, "home"), "KORVEN-config.CFG")
        korven = None
        for f in ("a", "b", "home"):
            if "K.ANS" in changed(before[f], contents(os.path.join(work, f))):
                korven = os.path.realpath(os.path.join(work, f))
                os.remove(os.path.join(work, f, "K.ANS"))
        expected = current if letter == "\\" else dosbox.get(letter)
        if expect_refused:
            if dosbox:
                failures.append("%s: DOSBox started" % name)
            if result.returncode != 1 or korven is not None or not result.stderr:
                failures.append("%s: korven must refuse it on standard error" % name)
            break
        if korven != expected:
            failures.append("%s: drive %s is %s in DOSBox, %s in korven (%s)"
                            % (name, letter, expected, korven, result.stderr.decode()))
        with open(conf, "wb") as f:
            f.write(text)


def check_configs(work, failures):
    for f in ("a", "b", "home/board"):
        os.makedirs(os.path.join(work, f))
    for f in (".", "a", "b", "home"):
        with open(os.path.join(work, f, "K.LOG"), "wb") as log:
            log.write(LOG.encode())
    with open(os.path.join(work, "a-file"), "wb") as f:
        f.write(b"x")
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    lines = ("[sdl]\r\n#" + "x" * 6000 + "[autoexec]\r\nmount k %s\r\n"
             "[autoexec]\r\n"
             "mount c %s\r\nmount c %s\r\n"            # a second mount keeps the first
             "mount d %s\r\nmount -u d\r\nmount d %s\r\n"
             "mount e %s/no/such\r\nmount f %s\r\n"    # no folder, a file: nothing mounted
             "mount g ~\r\n"                            # the home folder
             "# " + "y" * 5000 + "mount -u c\r\n"      # one long comment
             "\x1a\r\nmount h \"%s\"\r\n"               # Ctrl-Z ends nothing
             "@mount i %s -t dir\r\n"
             "h:\r\n") % (a, a, b, a, b, work, os.path.join(work, "a-file"), b, a)
    check_config(work, "lines", lines.encode("latin-1"), list("CDEFGHIK"), failures)
    check_config(work, "bom", ("\ufeff[autoexec]\r\nmount c %s\r\n" % a).encode("utf-8"),
                 ["C"], failures)
    check_config(work, "overflow", ("[autoexec]\r\nmount c %s\r\n" % a +
                                    ("rem " + "z" * 120 + "\r\n") * 40).encode(), ["C"],
                 failures, expect_refused=True)


def main():
    if shutil.which("dosbox") is None:
        print("DOSBox is not installed (apt-get install dosbox): the differential test "
              "cannot run here")
        return 1 if os.environ.get("CI") else 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="korven-dosbox-") as work:
        # DOSBox takes seconds to write to a serial port: AUX, COM1 and COM2 go to batches of
        # their own, and the starts run side by side. Then serial ports taken away and given:
        # COM1 a plain file, COM3 a device.
        batches = (name_batches(NAMES, count=5) +
                   name_batches(["\\COM1.ANS", "\\COM3", "\\COM4.TXT"],
                                ["serial1=disabled", "serial3=dummy"]))
        with concurrent.futures.ThreadPoolExecutor(len(batches) + 1) as pool:
            runs = [pool.submit(check_names, work, failures, *batch) for batch in batches]
            runs.append(pool.submit(check_configs, work, failures))
            for run in runs:
                run.result()
    for failure in failures:
        print(failure)
    print("%d names, 3 with serial ports, and 3 configurations: %d differences from DOSBox"
          % (len(NAMES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
