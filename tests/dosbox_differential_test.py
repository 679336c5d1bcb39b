#!/usr/bin/env python3
"""DOS names and DOSBox configurations, run through DOSBox itself and through korven on the same
folders: korven must touch the host file DOSBox touches (nothing where DOSBox cannot write the
name or writes to a device), and map the drives DOSBox's MOUNT lists. The names go to DOSBox
twice: written by its shell (echo x > NAME), and opened or created through DOS's file calls by a
small DOS program of our own (dosbox_open.s, built here with binutils), as a board opens them.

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
HERE = os.path.dirname(os.path.abspath(__file__))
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


# The names of the file calls: what a board's settings file may say, opened ("O", as the callers
# log) or created ("C", as a bulletin) on drive C: (the case's own drive in DOSBox). Each case:
# (operation, path, the drive's files, [autoexec] lines run before it ({d} its drive letter),
# the host folder korven runs in, below the drive's, and what korven does: "same" as DOSBox, or
# the final screen's line of a name it refuses where DOSBox touches a host file).
BOARD = ["TIMES.ANS", "BBS/TIMES.ANS", "BBS/CALLERS.LOG", "X/A.TXT", "My Board Files/A.TXT",
         "longfilename.TXT", "AUX.ANS", "\xf6.TXT", "\xe5.txt", "X/\xe9.TXT"]
WILD = "Not a name DOS can write: no host path"


def twins(others):
    """A literal LONGFI~1.TXT, others, then longfilename.TXT, which DOSBox shows as LONGFI~1.TXT
    too: which one DOSBox's search of the sorted names meets depends on the others."""
    return ["D/LONGFI~1.TXT"] + ["D/O%d" % n for n in range(others)] + ["D/longfilename.TXT"]


CALLS = [
    # Blanks dropped wherever they stand.
    ("O", "C:\\TIMES.ANS ", BOARD, [], "", "same"),
    ("C", "C:\\TIMES.ANS ", BOARD, [], "", "same"),
    ("C", "C:\\NEW .ANS", BOARD, [], "", "same"),
    ("C", "C:\\MY FILE.TXT", BOARD, [], "", "same"),
    ("C", "C:\\ X\\NEW.ANS", BOARD, [], "", "same"),
    ("O", "C:\\ BBS \\ Callers . Log", BOARD, [], "", "same"),
    ("O", " C:\\TIMES.ANS", BOARD, [], "", "same"),  # a blank first: refused
    # ".." drops the name before it as text; "..." two.
    ("O", "C:\\X\\NOSUCH\\..\\A.TXT", BOARD, [], "", "same"),
    ("C", "C:\\X\\NOSUCH\\..\\NEW.ANS", BOARD, [], "", "same"),
    ("O", "C:\\X\\A.TXT\\..\\..\\TIMES.ANS", BOARD, [], "", "same"),
    ("O", "C:\\BBS\\X\\...\\TIMES.ANS", BOARD, [], "", "same"),
    ("O", "C:\\..\\..\\TIMES.ANS", BOARD, [], "", "same"),
    # Bytes 0x80-0xFF: DOSBox refuses all but five, even a file the host has.
    ("O", "C:\\X\\\xe9.TXT", BOARD, [], "", "same"),
    ("C", "C:\\CAF\x82.ANS", BOARD, [], "", "same"),
    ("C", "C:\\\x9d\x80.ANS", BOARD, [], "", "same"),
    ("O", "C:\\\xf6.TXT", BOARD, [], "", "same"),
    ("O", "C:\\\xe5.TXT", BOARD, [], "", "same"),  # the host's \xe5.txt
    ("C", "C:\\\xa0\xbd\xff.ANS", BOARD, [], "", "same"),
    ("C", "C:\\A*B", BOARD, [], "", WILD),       # and a host file of a wildcard
    ("C", "C:\\A;B", BOARD, [], "", "same"),
    ("C", "C:\\A.B.C", BOARD, [], "", "same"),
    # Devices: only in a folder that is there; AUX is COM1; EMMXXXX0.
    ("O", "C:\\X\\A.TXT\\NUL", BOARD, [], "", "same"),
    ("C", "C:\\X\\A.TXT\\NUL", BOARD, [], "", "same"),
    ("C", "C:\\NOPE\\NUL", BOARD, [], "", "same"),
    ("O", "C:\\X\\NUL.LOG", BOARD, [], "", "same"),
    ("C", "C:\\AUX", BOARD, [], "", "same"),
    ("C", "C:\\X\\EMMXXXX0", BOARD, [], "", "same"),
    ("C", "C:\\XMSXXXX0", BOARD, [], "", "same"),
    # Names shown by their aliases; a trailing dot's twin.
    ("O", "C:\\MYBOAR~1\\A.TXT", BOARD, [], "", "same"),
    ("O", "C:\\LONGFI~1.TXT", BOARD, [], "", "same"),
    ("C", "C:\\LONGFILENAME.TXT", BOARD, [], "", "same"),
    ("O", "C:\\L\\LOG~1", ["L/log", "L/Log."], [], "", "same"),
    ("O", "C:\\L\\LOG.", ["L/log", "L/Log."], [], "", "same"),
    ("O", "C:\\L\\LOG~1", ["L/Log.", "L/log"], [], "", "same"),
] + [("O", "C:\\D\\LONGFI~1.TXT", twins(others), [], "", "same") for others in range(8)] + [
    # Each drive's current folder, from CD on its own drive or another.
    ("O", "C:TIMES.ANS", BOARD, ["cd {d}:\\BBS"], "", "same"),
    ("C", "C:NEW.ANS", BOARD, ["cd {d}:\\BBS"], "", "same"),
    ("O", "C:..\\TIMES.ANS", BOARD, ["{d}:", "cd bbs"], "", "same"),
    ("O", "\\TIMES.ANS", BOARD, ["{d}:", "cd \\BBS"], "", "same"),
    ("O", "C:TIMES.ANS", BOARD, ["cd {d}:\\NOPE"], "", "same"),
    # A relative path from korven's folder, the board's: ".." stops at the drive's root.
    ("O", "..\\..\\..\\TIMES.ANS", BOARD, ["{d}:", "cd \\BBS"], "BBS", "same"),
    ("C", "..\\..\\UP.ANS", BOARD, ["{d}:", "cd \\BBS"], "BBS", "same"),
    ("O", "callers.log", BOARD, ["{d}:", "cd \\BBS"], "BBS", "same"),
]
# Serial port 1 disabled: AUX is a plain file, as COM1 is.
SERIAL_CALLS = [
    ("C", "C:\\AUX", BOARD, [], "", "same"),
    ("O", "C:\\AUX.ANS", BOARD, [], "", "same"),
    ("C", "C:\\X\\aux.txt", BOARD, [], "", "same"),
    ("C", "C:\\COM1.ANS", BOARD, [], "", "same"),
    ("C", "C:\\EMMXXXX0", BOARD, [], "", "same"),
]
SERIAL = ["[serial]", "serial1=disabled", "[dos]", "ems=false"]
assert len(CALLS) <= 3 * len(LETTERS) and len(SERIAL_CALLS) <= len(LETTERS)


def log_of(name, callers):
    """A callers log that tells which file it is: its name on its first line, then a number of
    callers of its own."""
    calls = "".join("CALLER # %d\r\nJane Roe called at 14:05:33 on 03/14/94 using Node 1\r\n" % i
                    for i in range(callers))
    return ("FILE %s\r\n" % name + calls).encode("latin-1")


def make_files(folder, files):
    for index, name in enumerate(files):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path.encode("latin-1"), "wb") as f:
            f.write(log_of(name, index + 1))


def files_of(folder):
    found = {}
    for base, dirs, names in os.walk(folder.encode("latin-1")):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder.encode("latin-1")).decode("latin-1")] = f.read()
    return found


def build_open_com(work):
    """OPEN.COM from dosbox_open.s; None where binutils is not installed."""
    if shutil.which("as") is None or shutil.which("ld") is None:
        return None
    objects = os.path.join(work, "open.o")
    program = os.path.join(work, "OPEN.COM")
    subprocess.run(["as", "--32", "-o", objects, os.path.join(HERE, "dosbox_open.s")], check=True)
    subprocess.run(["ld", "-m", "elf_i386", "-Ttext", "0x100", "--oformat", "binary", "-o",
                    program, objects], check=True)
    return program


def outcome_of_open(reply, files):
    """The file DOSBox opened, by the first line of what it read; "" for one that reads empty (a
    device), None for none."""
    if not reply.startswith(b"K"):
        return None
    first = reply[1:].split(b"\r\n")[0].decode("latin-1")
    return first[len("FILE "):] if first.startswith("FILE ") else ""


def korven_outcome(operation, result, out, before, after, files):
    if operation == "C":
        return changed(before, after)
    if result.returncode != 0:
        return None
    with open(os.path.join(out, "OUT.ANS"), "rb") as f:
        match = re.search(rb"(\d+) Total Callers", f.read())
    callers = int(match.group(1)) if match else -1
    return files[callers - 1] if 0 < callers <= len(files) else ("" if callers == 0 else "?")


def check_calls(work, program, failures, batch, serial):
    tag = "%s%d" % ("serial-" if serial else "", batch[0][0])
    harness = os.path.join(work, "calls-" + tag)
    os.makedirs(harness)
    shutil.copy(program, os.path.join(harness, "OPEN.COM"))
    lines = list(serial) + ["[autoexec]", "mount y " + harness]
    befores = {}
    for letter, (index, (operation, path, files, autoexec, _, _)) in zip(LETTERS, batch):
        folder = os.path.join(work, "dosbox-call-%s-%d" % (tag, index))
        make_files(folder, files)
        befores[index] = files_of(folder)
        lines += ["mount %s %s" % (letter.lower(), folder)]
        dos_path = path.replace("C:", letter + ":", 1)
        with open(os.path.join(harness, "C%d.TXT" % index), "wb") as f:
            f.write((operation + dos_path).encode("latin-1"))
    for letter, (index, (_, _, _, autoexec, _, _)) in zip(LETTERS, batch):
        lines += [line.format(d=letter) for line in autoexec]
        lines += ["y:\\open.com y:\\c%d.txt" % index]
    lines += ["exit"]
    home = os.path.join(work, "home-call-" + tag)
    os.makedirs(home)
    run_dosbox(work, lines, home)
    for index, (operation, path, files, autoexec, below, korven_does) in batch:
        folder = os.path.join(work, "dosbox-call-%s-%d" % (tag, index))
        with open(os.path.join(harness, "C%d.TXT" % index), "rb") as f:
            reply = f.read()
        if reply[:1] not in (b"K", b"E"):
            failures.append("%s %r: DOSBox did not run the case" % (operation, path))
            continue
        if operation == "C":
            dosbox = changed(befores[index], files_of(folder))
        else:
            dosbox = outcome_of_open(reply, files)
        folder = os.path.join(work, "korven-call-%s-%d" % (tag, index))
        out = os.path.join(work, "korven-out-%s-%d" % (tag, index))
        make_files(folder, files)
        os.makedirs(out)
        with open(os.path.join(out, "K.LOG"), "wb") as f:
            f.write(LOG.encode())
        conf = os.path.join(out, "korven.conf")
        with open(conf, "w", encoding="latin-1") as f:
            f.write("\n".join(list(serial) + ["[autoexec]", "mount c " + folder, "mount q " + out] +
                              [line.format(d="c") for line in autoexec]) + "\n")
        cfg = os.path.join(out, "KORVEN.CFG")
        korven_settings = (settings(path, "Q:\\OUT.ANS") if operation == "O"
                           else settings("Q:\\K.LOG", path))
        with open(cfg, "wb") as f:
            f.write(("\r\n".join(korven_settings) + "\r\n").encode("latin-1"))
        before = files_of(folder)
        result = subprocess.run([KORVEN, "--dosbox", conf, cfg], cwd=os.path.join(folder, below),
                                env=dict(os.environ, HOME=home), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        korven = korven_outcome(operation, result, out, before, files_of(folder), files)
        what = "%s %r%s" % (operation, path, " after %s" % autoexec if autoexec else "")
        if korven_does == "same":
            if dosbox != korven:
                failures.append("%s: DOSBox %s %r, korven %r (exit %d)"
                                % (what, "wrote" if operation == "C" else "read", dosbox, korven,
                                   result.returncode))
        elif not dosbox or korven or result.returncode != 1 or \
                korven_does.encode() not in result.stdout:
            failures.append("%s: DOSBox wrote %r; korven must refuse it (%r), exit %d, wrote %r"
                            % (what, dosbox, korven_does, result.returncode, korven))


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
        program = build_open_com(work)
        if program is None:
            print("binutils is not installed (apt-get install binutils): the file calls cannot "
                  "be run here")
            return 1 if os.environ.get("CI") else 77
        # DOSBox takes seconds to write to a serial port: AUX, COM1 and COM2 go to batches of
        # their own, and the starts run side by side. Then serial ports taken away and given:
        # COM1 a plain file, COM3 a device.
        batches = (name_batches(NAMES, count=5) +
                   name_batches(["\\COM1.ANS", "\\COM3", "\\COM4.TXT"],
                                ["serial1=disabled", "serial3=dummy"]))
        with concurrent.futures.ThreadPoolExecutor(len(batches) + 1) as pool:
            runs = [pool.submit(check_names, work, failures, *batch) for batch in batches]
            runs += [pool.submit(check_calls, work, program, failures, *batch) for batch in
                     name_batches(CALLS, count=3) + name_batches(SERIAL_CALLS, SERIAL)]
            runs.append(pool.submit(check_configs, work, failures))
            for run in runs:
                run.result()
    for failure in failures:
        print(failure)
    print("%d names written by DOSBox's shell, 3 with serial ports, %d opened or created by its "
          "file calls, %d with serial port 1 disabled, and 3 configurations: %d differences "
          "from DOSBox" % (len(NAMES), len(CALLS), len(SERIAL_CALLS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
