#!/usr/bin/python3
"""Writes per full-screen frame: zarnok on its first screen (25 rows of yellow and white on
blue) in an 80x25 tmux pane, traced with strace while the window is resized a few times. Every
resize makes the program draw the whole screen again; the writes to the terminal and their bytes
are counted per resize.

Goal: one write() per frame.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from tmux_harness import COLS, ROWS, TERM, TmuxServer, goal_line, zarnok_binary

GOAL_WRITES = 1
FIRST_SCREEN_TEXT = "Hit any key"


def terminal_fds(pid, tty):
    """The descriptors of process `pid` that are open on the terminal `tty`."""
    fds = set()
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{name}") == tty:
                fds.add(int(name))
        except OSError:
            pass
    return fds


def terminal_writes(log_path, fds):
    """(calls, bytes) of the write()s and writev()s to `fds` in an strace log."""
    calls = total = 0
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            # 1234 write(6, ""..., 2345) = 2345   (with -f the pid comes first)
            m = re.search(r"\bwritev?\((\d+),", line)
            if m is None or int(m.group(1)) not in fds:
                continue
            result = line.rsplit("=", 1)[-1].split()[0]
            if result.lstrip("-").isdigit() and int(result) > 0:
                calls += 1
                total += int(result)
    return calls, total


def settle(server, target, text, seconds=2.0):
    server.wait_for(target, text, timeout=10.0)
    time.sleep(seconds)  # let the program finish drawing


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--resizes", type=int, default=4, help="full redraws to count (4)")
    args = ap.parse_args()

    with TmuxServer("frames") as server, tempfile.TemporaryDirectory() as scratch:
        link = server.dir / "frames-com1"
        server.new_session("zarnok", f"exec env TERM={TERM} {zarnok_binary()} --com1 pty:{link}")
        settle(server, "zarnok", FIRST_SCREEN_TEXT, 1.0)
        pid = server.pane_pid("zarnok")
        tty = server.tmux("display-message", "-p", "-t", "zarnok", "#{pane_tty}").strip()
        fds = terminal_fds(pid, tty)
        log = os.path.join(scratch, "strace.log")
        tracer = subprocess.Popen(["strace", "-qq", "-f", "-e", "trace=write,writev", "-s", "0",
                                   "-o", log, "-p", str(pid)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # strace is attached
        for i in range(args.resizes):
            # Bigger and back: each size change is a full redraw of the same 80x25 screen.
            server.tmux("resize-window", "-t", "zarnok", "-x", str(COLS), "-y", str(ROWS + 1 - i % 2))
            time.sleep(0.3)
        time.sleep(0.5)
        tracer.terminate()
        tracer.wait(timeout=10)
        calls, total = terminal_writes(log, fds)
        alive = server.capture("zarnok")
        if FIRST_SCREEN_TEXT not in alive:
            raise SystemExit("zarnok left its first screen during the measurement:\n" + alive)

    per_frame = calls / args.resizes
    print(f"frame writes: {args.resizes} full redraws of the first screen (colour, 80x25)")
    print(f"  {calls} write() calls to the terminal, {total} bytes")
    print(f"  {per_frame:.1f} writes per full-screen frame, {total / args.resizes:.0f} bytes per frame")
    print(f"writes per frame: {per_frame:.1f} (goal <= {GOAL_WRITES})")
    print(goal_line(per_frame <= GOAL_WRITES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
