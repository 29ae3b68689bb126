#!/usr/bin/python3
"""Display throughput: 20 MiB floods of text, of colour text, of colour text placed by cursor
sequences and of random bytes through a pseudo-terminal into zarnok running in tmux at 80x25,
each timed until its unique last line is on the screen, against two readers of the same kind of pty in panes of the same tmux server:
`cat > /dev/null`, timed until it has read the last byte (the floor for a program that draws
only what can be seen), and `tee`, which passes every byte to its pane, timed like zarnok.

The three are measured in turn, round after round in changing order, and compared by their
medians, because the machine's speed drifts. Goal: zarnok takes at most 1.2 times as long as
cat for every flood but the one of colour and cursor sequences, and at most 1.2 times as long
as tee for that one.
"""

import argparse
import fcntl
import os
import random
import re
import struct
import sys
import termios
import threading
import time

from tmux_harness import (ZarnokPane, TmuxServer, drain, goal_line, make_raw_pty, median,
                          write_all)

GOAL_RATIO = 1.2
# The reference of a flood's goal when it is not cat: the cursor flood is measured against a
# program that passes every sequence to its terminal.
GOAL_REFERENCE = {"cursor": "tee"}
POLL_INTERVAL = 0.02
TIMEOUT = 120.0

WORDS = ("the a an of to and in is it you that he was for on are with as his they at be this "
         "from have or by one had not but what all were when we there can your which their said "
         "if do will each about how up out them then she many some so these would other into "
         "has more her two like him see time could no make than first been its who now people "
         "my made over did down only way find use may water long little very after words called "
         "just where most know get through back much before go good new write our used me man "
         "too any day same right look think also around another came come work three word must "
         "because does part even place well such here take why things help put years different "
         "away again off went old number great tell men say small every found still between "
         "name should home big give air line set own under read last never us left end along "
         "while might next sound below saw something thought both few those always looked show "
         "large often together asked house don't world going want school important until form "
         "food keep children feet land side without boy once animals life enough took sometimes "
         "four head above kind began almost live page got earth need far hand high year mother "
         "light parts country father let night following picture being study second eyes soon "
         "times story boys since white days ever paper hard near sentence better best across "
         "during today others however sure means knew it's try told young miles sun ways thing "
         "whole hear example heard several change answer room sea against top turned learn "
         "point city play toward five using himself usually 1200 2400 9600 BBS: [Y/N]? (C) "
         "#42 100% $9.95 e-mail <Enter> --More-- *** ===").split()


def make_lines(rng, count):
    """Printable lines of 0 to 79 characters made of words and punctuation."""
    lines = []
    for _ in range(count):
        target = rng.randint(0, 79)
        words, length = [], 0
        while length < target:
            w = rng.choice(WORDS)
            words.append(w)
            length += len(w) + 1
        line = " ".join(words)[:target].rstrip()
        if line and rng.random() < 0.3:
            line = line[0].upper() + line[1:]
        lines.append(line)
    return lines


def text_body(rng, size, decorate=None):
    """About `size` bytes of text lines ending in CR LF (the last line complete); `decorate`
    may dress each line up (with colour sequences)."""
    pool = [line.encode() + b"\r\n" for line in make_lines(rng, 20000)]
    if decorate is not None:
        pool = [decorate(rng, line) for line in pool]
    body = bytearray()
    while len(body) < size:
        body += b"".join(rng.choices(pool, k=4096))
    return bytes(body[:body.rfind(b"\r\n", 0, size) + 2])


# Colour sequences a board sends: the fields are two digits wide, as the program's own escape
# family reads them, and every one is also a plain ANSI SGR.
def colour_sequences():
    seqs = [b"\x1b[00m", b"\x1b[01m", b"\x1b[05m"]
    for fg in range(30, 38):
        seqs += [b"\x1b[%dm" % fg, b"\x1b[01;%dm" % fg]
        seqs += [b"\x1b[00;%d;%dm" % (fg, bg) for bg in range(40, 48)]
    return seqs


COLOUR_SEQUENCES = colour_sequences()


def with_colours(rng, line):
    """A text line with a colour sequence in front of about every third word."""
    out = bytearray(rng.choice(COLOUR_SEQUENCES))
    for word in line.split(b" "):
        if out and rng.random() < 0.33:
            out += rng.choice(COLOUR_SEQUENCES)
        out += word + b" "
    return bytes(out[:-1])


def cursor_sequences(rng):
    """A cursor position on the terminal area (rows 1-24), two-digit fields: ESC [ r r ; c c f."""
    return b"\x1b[%02d;%02df" % (rng.randint(1, 24), rng.randint(1, 80))


def with_colours_and_cursor(rng, line):
    """A colour text line that starts, about every fourth time, at a cursor position of its own,
    and now and then clears the screen first."""
    out = with_colours(rng, line)
    r = rng.random()
    if r < 0.002:
        return b"\x1b[2J" + out
    if r < 0.25:
        return cursor_sequences(rng) + out
    return out


def random_body(rng, size):
    """Random bytes, ESC left out: an escape sequence from noise can ask the user a question or
    queue minutes of music, which would stall the run (the colour flood covers sequences)."""
    data = bytearray(rng.randbytes(size))
    return bytes(data.replace(b"\x1b", b"\x1a"))


SGR_SPLIT = re.compile(rb"\x1b\[[0-9;]*m")


def make_flood(kind, mib, seed=1):
    """The flood of one kind ("text", "colour", "cursor", "random") of about `mib` MiB, and
    whether the rows above its last line can be checked against its last lines."""
    rng = random.Random(seed)
    size = mib * 1024 * 1024
    if kind == "text":
        return text_body(rng, size), True
    if kind == "colour":
        return text_body(rng, size, with_colours), True
    if kind == "cursor":
        return text_body(rng, size, with_colours_and_cursor), False
    return random_body(rng, size), False


def last_line(tag, round_no):
    """A line that appears nowhere in the flood (its words are not in the word list)."""
    return f"ZZ-END-OF-FLOOD-{tag}-{round_no}-{os.getpid()}-QXJ"


def timed_flood(fd, payload, done):
    """Writes the payload into fd from a thread and looks every POLL_INTERVAL until done()
    says so. Returns (seconds until done, seconds until the pty took the last byte), the first
    None when it timed out."""
    written_at = [None]

    def writer():
        write_all(fd, payload)
        written_at[0] = time.perf_counter()

    thread = threading.Thread(target=writer, daemon=True)
    start = time.perf_counter()
    thread.start()
    done_at = None
    while time.perf_counter() - start < TIMEOUT:
        time.sleep(POLL_INTERVAL)
        if done(written_at[0] is not None):
            done_at = time.perf_counter()
            break
    thread.join(timeout=TIMEOUT)
    finished = done_at if done_at is not None else time.perf_counter()
    return (None if done_at is None else done_at - start), (written_at[0] or finished) - start


def with_last_line(data, end_line):
    """The flood with its last line on a line of its own."""
    line_start = b"" if data.endswith(b"\r\n") else b"\r\n"
    return data + line_start + end_line.encode() + b"\r\n"


class Flood:
    """Writes the flood into a pty from a thread, reads back (and counts) what comes the other
    way, and times until the last line shows in the pane."""

    def __init__(self, server, target, fd):
        self.server, self.target, self.fd = server, target, fd

    def run(self, data, end_line, check_tail):
        back = bytearray()
        screen = [""]

        def shown(_written):
            back.extend(drain(self.fd))
            screen[0] = self.server.capture(self.target)
            return end_line in screen[0]

        drain(self.fd)
        seconds, written = timed_flood(self.fd, with_last_line(data, end_line), shown)
        back += drain(self.fd)
        if seconds is None:
            raise RuntimeError(f"the last line never showed in {self.target}:\n"
                               + self.server.capture(self.target))
        return {"shown": seconds, "written": written, "back": bytes(back),
                "tail_ok": not check_tail or tail_matches(screen[0], data, end_line)}


class CatFloor:
    """cat reading a pty into /dev/null: timed until the pty holds nothing more for it (its
    input queue is empty after the last byte was written), looked at as often as the panes."""

    def __init__(self, master, slave):
        self.master, self.slave = master, slave

    def waiting(self):
        raw = fcntl.ioctl(self.slave, termios.FIONREAD, struct.pack("i", 0))
        return struct.unpack("i", raw)[0]

    def run(self, data, end_line, check_tail):
        seconds, written = timed_flood(self.master, with_last_line(data, end_line),
                                       lambda all_written: all_written and self.waiting() == 0)
        if seconds is None:
            raise RuntimeError("cat never read the whole flood")
        return {"shown": seconds, "written": written, "back": b"", "tail_ok": True}


def tail_matches(screen, data, end_line, rows=12):
    """True when the rows above the last line show the last lines of the flood (colour
    sequences taken out), in order."""
    shown = [row.rstrip() for row in screen.split("\n")]
    if end_line not in shown:
        return False
    at = shown.index(end_line)
    if at < rows:
        return False
    text = SGR_SPLIT.sub(b"", data[:-2])
    expected = [line.decode().rstrip() for line in text.split(b"\r\n")[-rows:]]
    return shown[at - rows:at] == expected


def measure(server, runs, kind, data, check_tail, rounds):
    """Median seconds of each run over the rounds, the XOFFs zarnok sent, and notes."""
    times = {name: [] for name in runs}
    xoffs = 0
    bad_tails = []
    names = list(runs)
    for r in range(1, rounds + 1):
        order = names[r % len(names):] + names[:r % len(names)]
        if r % 2 == 0:
            order.reverse()
        for name in order:
            result = runs[name].run(data, last_line(f"{kind}-{name}", r), check_tail)
            times[name].append(result["shown"])
            if name == "zarnok":
                xoffs += result["back"].count(b"\x13")
            if not result["tail_ok"]:
                bad_tails.append(f"{name} round {r}")
            print(f"  {kind} round {r}: {name:6s} {result['shown']:7.3f} s "
                  f"({result['written']:.3f} s until the pty took the last byte)", flush=True)
    if bad_tails:
        print("  note: the last lines on screen were not the flood's last lines for: "
              + ", ".join(bad_tails))
    return {name: median(t) for name, t in times.items()}, xoffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=20, help="size of each flood in MiB (20)")
    ap.add_argument("--rounds", type=int, default=3, help="rounds of each flood (3)")
    ap.add_argument("--floods", default="text,colour,cursor,random",
                    help="which floods, comma-separated (text,colour,cursor,random)")
    ap.add_argument("--zarnok-args", default="", help="more command-line arguments for zarnok")
    ap.add_argument("--compare", default="",
                    help="a second zarnok binary (an older build) run in the same rounds as 'base'")
    args = ap.parse_args()
    kinds = [k for k in args.floods.split(",") if k]
    for k in kinds:
        if k not in ("text", "colour", "cursor", "random"):
            ap.error(f"unknown flood {k!r}")

    print(f"display throughput: {args.mib} MiB floods ({', '.join(kinds)}), 80x25 tmux panes, "
          f"{args.rounds} rounds; zarnok against cat (the floor) and tee")
    results = {}
    with TmuxServer("display") as server:
        zarnok = ZarnokPane(server, extra_args=args.zarnok_args.split())
        tee_master, tee_slave, tee_path = make_raw_pty()
        cat_master, cat_slave, cat_path = make_raw_pty()
        server.new_session("tee", f"exec tee /dev/null < {tee_path}")
        server.new_session("cat", f"exec cat {cat_path} > /dev/null")
        ready = last_line("ready", 0)
        write_all(tee_master, ready.encode() + b"\r\n")
        server.wait_for("tee", ready)

        runs = {"zarnok": Flood(server, "zarnok", zarnok.line), "cat": CatFloor(cat_master, cat_slave),
                "tee": Flood(server, "tee", tee_master)}
        base = None
        if args.compare:
            base = ZarnokPane(server, name="base", extra_args=args.zarnok_args.split(), binary=args.compare)
            runs["base"] = Flood(server, "base", base.line)
        for kind in kinds:
            data, check_tail = make_flood(kind, args.mib)
            medians, xoffs = measure(server, runs, kind, data, check_tail, args.rounds)
            results[kind] = (medians, xoffs, len(data))
            screen = server.capture("zarnok")
            if "OVERFLOW" in screen:
                print("  note: zarnok showed an overflow alert:\n" + screen)
        zarnok.close()
        if base is not None:
            base.close()
        for fd in (tee_master, tee_slave, cat_master, cat_slave):
            os.close(fd)

    met = True
    print(f"{'flood':8s} {'zarnok':>9s} {'cat':>9s} {'tee':>9s} {'zarnok/cat':>11s} {'zarnok/tee':>11s}")
    for kind, (m, xoffs, size) in results.items():
        met = met and m["zarnok"] / m[GOAL_REFERENCE.get(kind, "cat")] <= GOAL_RATIO
        print(f"{kind:8s} {m['zarnok']:8.3f}s {m['cat']:8.3f}s {m['tee']:8.3f}s {m['zarnok'] / m['cat']:11.2f} "
              f"{m['zarnok'] / m['tee']:11.2f}   ({size / 2**20 / m['zarnok']:.1f} MiB/s, "
              f"{xoffs} XOFFs)")
        if "base" in m:
            print(f"{'':8s} base {m['base']:.3f}s, base/cat {m['base'] / m['cat']:.2f}")
    print(f"goal: zarnok/cat <= {GOAL_RATIO} for every flood but the cursor flood, "
          f"zarnok/tee <= {GOAL_RATIO} for that one")
    print(goal_line(met))
    return 0


if __name__ == "__main__":
    sys.exit(main())
