#!/usr/bin/python3
"""Display throughput: a flood of ordinary text through a pseudo-terminal into zarnok running
in tmux at 80x25, timed until its unique last line is on the screen, against tee reading the
same kind of pty in a pane of the same tmux server, timed the same way.

The two are measured alternately, round after round, and compared by their medians, because
the machine's speed drifts. Goal: zarnok takes at most 1.2 times as long as tee.
"""

import argparse
import os
import random
import sys
import threading
import time

from tmux_harness import (ZarnokPane, TmuxServer, drain, goal_line, make_raw_pty, median,
                          write_all)

GOAL_RATIO = 1.2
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


def make_flood(mib, seed=1):
    """About `mib` MiB of text lines ending in CR LF (without the last line)."""
    rng = random.Random(seed)
    pool = [line.encode() + b"\r\n" for line in make_lines(rng, 20000)]
    body = bytearray()
    size = mib * 1024 * 1024
    while len(body) < size:
        body += b"".join(rng.choices(pool, k=4096))
    return bytes(body[:body.rfind(b"\r\n", 0, size) + 2])


def last_line(tag, round_no):
    """A line that appears nowhere in the flood (its words are not in the word list)."""
    return f"ZZ-END-OF-FLOOD-{tag}-{round_no}-{os.getpid()}-QXJ"


class Flood:
    """Writes the flood into a pty from a thread, reads back (and counts) what comes the other
    way, and times until the last line shows in the pane."""

    def __init__(self, server, target, fd):
        self.server, self.target, self.fd = server, target, fd

    def run(self, data, end_line):
        payload = data + end_line.encode() + b"\r\n"
        done = threading.Event()
        written_at = [None]
        back = bytearray()

        def writer():
            write_all(self.fd, payload)
            written_at[0] = time.perf_counter()
            done.set()

        drain(self.fd)
        thread = threading.Thread(target=writer, daemon=True)
        start = time.perf_counter()
        thread.start()
        shown_at = None
        while time.perf_counter() - start < TIMEOUT:
            time.sleep(POLL_INTERVAL)
            back += drain(self.fd)
            screen = self.server.capture(self.target)
            if end_line in screen:
                shown_at = time.perf_counter()
                break
        thread.join(timeout=TIMEOUT)
        back += drain(self.fd)
        if shown_at is None:
            raise RuntimeError(f"the last line never showed in {self.target}:\n"
                               + self.server.capture(self.target))
        return {"shown": shown_at - start, "written": (written_at[0] or shown_at) - start,
                "back": bytes(back), "tail_ok": tail_matches(screen, data, end_line)}


def tail_matches(screen, data, end_line, rows=12):
    """True when the rows above the last line show the last lines of the flood, in order."""
    shown = [row.rstrip() for row in screen.split("\n")]
    if end_line not in shown:
        return False
    at = shown.index(end_line)
    if at < rows:
        return False
    expected = [line.decode().rstrip() for line in data[:-2].split(b"\r\n")[-rows:]]
    return shown[at - rows:at] == expected


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=20, help="size of the flood in MiB (20)")
    ap.add_argument("--rounds", type=int, default=5, help="rounds of each (5)")
    ap.add_argument("--reference", choices=("tee", "cat"), default="tee",
                    help="the reader in the reference pane (tee)")
    args = ap.parse_args()

    data = make_flood(args.mib)
    lines = data.count(b"\r\n")
    print(f"display throughput: {len(data) / 2**20:.1f} MiB, {lines} lines of text "
          f"(mean {len(data) / lines - 2:.1f} characters), 80x25 tmux panes, "
          f"{args.rounds} rounds, reference '{args.reference}'")

    with TmuxServer("display") as server:
        zarnok = ZarnokPane(server)
        master, slave, slave_path = make_raw_pty()
        reader = {"tee": f"tee /dev/null < {slave_path}", "cat": f"cat {slave_path}"}[args.reference]
        server.new_session("ref", f"exec {reader}")
        ready = last_line("ready", 0)
        write_all(master, ready.encode() + b"\r\n")
        server.wait_for("ref", ready)

        runs = {"zarnok": Flood(server, "zarnok", zarnok.line), args.reference: Flood(server, "ref", master)}
        times = {name: [] for name in runs}
        xoffs = 0
        bad_tails = []
        for r in range(1, args.rounds + 1):
            order = list(runs) if r % 2 else list(reversed(list(runs)))
            for name in order:
                result = runs[name].run(data, last_line(name, r))
                times[name].append(result["shown"])
                if name == "zarnok":
                    xoffs += result["back"].count(b"\x13")
                if not result["tail_ok"]:
                    bad_tails.append(f"{name} round {r}")
                print(f"  round {r}: {name:7s} {result['shown']:7.3f} s on screen "
                      f"({result['written']:.3f} s until the pty took the last byte)", flush=True)

        if bad_tails:
            print("  note: the last lines on screen were not the flood's last lines for: "
                  + ", ".join(bad_tails))
        screen = server.capture("zarnok")
        if "OVERFLOW" in screen:
            print("  note: zarnok showed an overflow alert:\n" + screen)
        zarnok.close()
        os.close(master)
        os.close(slave)

    z, ref = median(times["zarnok"]), median(times[args.reference])
    ratio = z / ref
    mib = len(data) / 2**20
    print(f"zarnok: median {z:.3f} s ({mib / z:.1f} MiB/s); XOFF sent {xoffs} times in all rounds")
    print(f"{args.reference}: median {ref:.3f} s ({mib / ref:.1f} MiB/s)")
    print(f"ratio zarnok/{args.reference}: {ratio:.2f} (goal <= {GOAL_RATIO})")
    print(goal_line(ratio <= GOAL_RATIO))
    return 0


if __name__ == "__main__":
    sys.exit(main())
