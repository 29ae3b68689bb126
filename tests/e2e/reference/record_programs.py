#!/usr/bin/python3
"""Records what full-screen programs send to a terminal of type "ansi" with 24 rows and 80
columns: vim (vim-tiny), less, nano, top -n 1 and nethack, each on a pseudo-terminal of its own,
driven by a fixed list of keys (open a file, move, insert and delete lines, scroll, search,
quit). After each key the program's output is taken until it has been quiet for a while.
vim and less are recorded a second time as a "vt100", whose entry has a scrolling region and
reverse index, for what programs send beyond the "ansi" entry.

Each program's output goes into NAME.rec in the output folder (default: this script's folder,
where the test fixtures live), one step after another:

    # comment lines
    step NAME LENGTH
    LENGTH bytes, exactly as the program wrote them
    (a line end)

tests/e2e/reference_terminal_test.cpp feeds the steps to tmux and to the program's ANSI display
and compares the screens after each step. Run this again (scripts/install-deps.sh installs the
programs) when a program's output should be recorded anew.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS, COLS = 24, 80
QUIET = 0.5       # seconds without output that end a step
STEP_LIMIT = 10.0  # the longest a step may take
START_QUIET = 1.5  # a program's first screen can come in pieces

ESC = b"\x1b"
CTRL = {c: bytes([ord(c) - 64]) for c in "BDEFGKVWXY"}
UP, DOWN = b"\x1b[A", b"\x1b[B"

NETHACK_OPTIONS = ("name:tester,role:Valkyrie,race:human,gender:female,align:neutral,"
                   "!autopickup,!legacy,!news,!mail,!splash_screen,pettype:none,"
                   "disclose:-i -a -v -g -c -o")

VIM = ["vim.tiny", "-u", "NONE", "-i", "NONE", "-n", "sample.txt"]
VIM_REGION_KEYS = [
    ("down past the screen", b"30j"),
    ("scroll up a line", CTRL["Y"] * 3),
    ("scroll down a line", CTRL["E"] * 2),
    ("open a line above", b"Onew" + ESC),
    ("delete a line", b"dd"),
    ("up past the screen", b"20k"),
    ("quit", b":q!\r"),
]
LESS_REGION_KEYS = [
    ("down a line", b"jjjj"),
    ("back a line", b"kk"),
    ("back past the top", b"kkkk"),
    ("quit", b"q"),
]

# Each program: its command line (sample.txt is the file it opens), the keys, one step each,
# and the terminal type.
PROGRAMS = {
    "vim": (VIM, [
        ("move down", b"jjj"),
        ("open a line below", b"oinserted line" + ESC),
        ("open a line above", b"Oanother one" + ESC),
        ("delete a line", b"dd"),
        ("delete three lines", b"3dd"),
        ("to the long lines", b"10j"),
        ("insert characters", b"iXYZ" + ESC),
        ("delete characters", b"3x"),
        ("scroll down a line", CTRL["E"] * 3),
        ("scroll up a line", CTRL["Y"] * 3),
        ("page down", CTRL["F"]),
        ("page up", CTRL["B"]),
        ("to the end", b"G"),
        ("to the top", b"gg"),
        ("search", b"/line 47\r"),
        ("search again", b"/fox\r"),
        ("join lines", b"J"),
        ("undo", b"u"),
        ("quit", b":q!\r"),
    ], "ansi"),
    "less": (["less", "sample.txt"], [
        ("page down", b" "),
        ("page up", b"b"),
        ("down a line", b"jjj"),
        ("up a line", b"kk"),
        ("half a page down", b"d"),
        ("search", b"/line 33\r"),
        ("search again", b"n"),
        ("to the end", b"G"),
        ("to the top", b"g"),
        ("quit", b"q"),
    ], "ansi"),
    "nano": (["nano", "--ignorercfile", "sample.txt"], [
        ("move down", DOWN * 3),
        ("type", b"typed "),
        ("split the line", b"\r"),
        ("cut a line", CTRL["K"]),
        ("cut another", CTRL["K"]),
        ("page down", CTRL["V"]),
        ("down past the screen", DOWN * 14),
        ("page up", CTRL["Y"]),
        ("up past the screen", UP * 5),
        ("search", CTRL["W"] + b"line 51\r"),
        ("quit", CTRL["X"]),
        ("do not save", b"n"),
    ], "ansi"),
    "top": (["top", "-n", "1"], [], "ansi"),
    "nethack": (["/usr/games/nethack"], [
        ("move", b"llll"),
        ("look here", b":"),
        ("inventory", b"i"),
        ("close it", ESC),
        ("move back", b"hh"),
        ("quit", b"#quit\r"),
        ("really", b"y"),
        ("more", b"\r"),
        ("more", b"\r"),
    ], "ansi"),
    "vim-vt100": (VIM, VIM_REGION_KEYS, "vt100"),
    "less-vt100": (["less", "sample.txt"], LESS_REGION_KEYS, "vt100"),
}


def spawn(argv, folder, term):
    """The program on a new pseudo-terminal of 24 rows and 80 columns."""
    pid, fd = pty.fork()
    if pid == 0:
        env = {"PATH": "/usr/bin:/bin:/usr/games", "HOME": folder, "TERM": term, "LC_ALL": "C",
               "LESSHISTFILE": "-", "NETHACKOPTIONS": NETHACK_OPTIONS}
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.chdir(folder)
        try:
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    return pid, fd


def take_output(fd, quiet):
    """What the program writes until it has been quiet for `quiet` seconds (or ends)."""
    got = bytearray()
    start = last = time.monotonic()
    while time.monotonic() - last < quiet and time.monotonic() - start < STEP_LIMIT:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:  # the program has ended
            return bytes(got), True
        if not data:
            return bytes(got), True
        got += data
        last = time.monotonic()
    return bytes(got), False


def record(name):
    """The steps of one program: [(step name, bytes)]."""
    argv, keys, term = PROGRAMS[name]
    folder = tempfile.mkdtemp(prefix="zarnok-record-")
    try:
        shutil.copy(os.path.join(HERE, "sample.txt"), folder)
        pid, fd = spawn(argv, folder, term)
        steps = []
        output, ended = take_output(fd, START_QUIET)
        steps.append(("start", output))
        for step, key in keys:
            if ended:
                break
            os.write(fd, key)
            output, ended = take_output(fd, QUIET)
            steps.append((step, output))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
        return steps
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def write_steps(path, name, steps):
    argv, _, term = PROGRAMS[name]
    with open(path, "wb") as f:
        f.write(b"# %s: what '%s' sent to a terminal of type %s, 24 rows, 80 columns\n"
                % (name.encode(), " ".join(argv).encode(), term.encode()))
        f.write(b"# recorded by tests/e2e/reference/record_programs.py; each step is the output\n"
                b"# after one key (or the start), taken until the program fell quiet\n")
        for step, data in steps:
            f.write(b"step %s %d\n" % (step.replace(" ", "_").encode(), len(data)))
            f.write(data + b"\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=HERE, help="folder for the NAME.rec files (default: %(default)s)")
    ap.add_argument("programs", nargs="*", default=list(PROGRAMS), help="which (default: all)")
    args = ap.parse_args()
    for name in args.programs:
        if name not in PROGRAMS:
            ap.error(f"unknown program {name!r} (one of {', '.join(PROGRAMS)})")
        if shutil.which(PROGRAMS[name][0][0], path="/usr/bin:/bin:/usr/games") is None:
            print(f"{name}: {PROGRAMS[name][0][0]} is not installed (scripts/install-deps.sh)", file=sys.stderr)
            return 1
    os.makedirs(args.out, exist_ok=True)
    for name in args.programs:
        steps = record(name)
        write_steps(os.path.join(args.out, name + ".rec"), name, steps)
        print(f"{name}: {len(steps)} steps, {sum(len(d) for _, d in steps)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
