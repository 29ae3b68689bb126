#!/usr/bin/python3
"""Start-up: the time from starting zarnok to its first screen ("Hit any key to continue ..." on
the terminal), against picocom from its start to its "Terminal ready", each on a pseudo-terminal
of 80x25 that the benchmark reads, with their defaults (zarnok in a folder of its own, its data
files made by a first run that is not counted; picocom on a plain pty as its port).

The sides alternate in a changing order over the rounds, and the figure is the median of the
rounds' ratios. `--compare BIN` adds a second zarnok binary (an older build) to the same rounds.
Goal: zarnok at most 2 times picocom.
"""

import argparse
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

from tmux_harness import goal_line, make_raw_pty, median, zarnok_binary

GOAL_RATIO = 2.0
TIMEOUT = 10.0


def run_once(argv, marker, cwd):
    """Seconds from the start of `argv` on a new 80x25 pty until `marker` is in its output."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color")
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                            start_new_session=True)
    os.close(slave)
    seen = b""
    took = None
    while time.perf_counter() - start < TIMEOUT:
        if not select.select([master], [], [], 0.5)[0]:
            continue
        try:
            seen += os.read(master, 65536)
        except OSError:
            break
        if marker in seen:
            took = time.perf_counter() - start
            break
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    os.close(master)
    if took is None:
        raise RuntimeError(f"{argv[0]} never showed {marker!r}; it wrote {seen[-400:]!r}")
    return took


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=30, help="rounds (30)")
    ap.add_argument("--compare", default="", help="a second zarnok binary run in the same rounds")
    args = ap.parse_args()
    if shutil.which("picocom") is None:
        raise SystemExit("picocom not found (scripts/install-deps.sh installs it)")

    folder = tempfile.mkdtemp(prefix="zbench-startup-")
    port_master, port_slave, port_path = make_raw_pty()
    sides = {"zarnok": ([str(zarnok_binary())], b"Hit any key"),
             "picocom": (["picocom", port_path], b"Terminal ready")}
    if args.compare:
        sides["base zarnok"] = ([args.compare], b"Hit any key")
    try:
        for argv, marker in sides.values():
            run_once(argv, marker, folder)  # the data files are made here, not in a timed run
        times = {name: [] for name in sides}
        names = list(sides)
        for r in range(args.rounds):
            order = names[r % len(names):] + names[:r % len(names)]
            for name in order:
                argv, marker = sides[name]
                times[name].append(run_once(argv, marker, folder))
    finally:
        os.close(port_master)
        os.close(port_slave)
        shutil.rmtree(folder, ignore_errors=True)

    print(f"start-up to the first screen: {args.rounds} rounds, 80x25 pty")
    for name, values in times.items():
        ms = [v * 1000 for v in values]
        ratios = [t / p for t, p in zip(values, times["picocom"])]
        print(f"{name:12s} median {median(ms):7.2f} ms (min {min(ms):.2f}, max {max(ms):.2f}); "
              f"median ratio to picocom {median(ratios):.2f}")
    ratio = median([t / p for t, p in zip(times["zarnok"], times["picocom"])])
    print(f"ratio zarnok/picocom: {ratio:.2f} (goal <= {GOAL_RATIO})")
    print(goal_line(ratio <= GOAL_RATIO))
    return 0


if __name__ == "__main__":
    sys.exit(main())
