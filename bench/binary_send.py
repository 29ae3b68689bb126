#!/usr/bin/python3
"""Binary send: a 4 MiB file with every byte value sent by zarnok (Alt-T, "=b") through a
pseudo-terminal, against `cat FILE > PTY` writing the same bytes into the same pty.

zarnok runs in an 80x25 tmux pane with the pty's slave side as its COM1 (`--com1 /dev/pts/N`);
the benchmark reads the master side. Each side is timed from the first byte of the file read on
the master to the last, so zarnok's prompt is not counted; the bytes are checked. The two
alternate round after round, because the machine's speed drifts, and the figure is the median
of the rounds' ratios (zarnok's time over that of the cat right after it). Goal: zarnok takes
at most 1.2 times as long as cat.
"""

import argparse
import os
import random
import select
import subprocess
import sys
import time

from tmux_harness import TERM, TmuxServer, drain, goal_line, make_raw_pty, median, zarnok_binary

GOAL_RATIO = 1.2
TIMEOUT = 60.0
MODEM_COMMAND = b"\x0eT 0\r"  # every transmission starts with it


def read_exactly(fd, expected):
    """Reads len(expected) bytes from fd; returns (seconds from first byte to last, ok)."""
    got = bytearray()
    first = None
    deadline = time.monotonic() + TIMEOUT
    while len(got) < len(expected):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError(f"only {len(got)} of {len(expected)} bytes arrived")
        if not select.select([fd], [], [], left)[0]:
            continue
        chunk = os.read(fd, 1 << 16)
        if first is None:
            first = time.monotonic()
        got += chunk
    return time.monotonic() - first, bytes(got) == expected


def zarnok_round(server, master, data):
    server.send_keys("zarnok", "M-c")
    server.send_keys("zarnok", "M-t")
    server.wait_for("zarnok", "specification:")
    server.send_keys("zarnok", "send.bin=b", literal=True)
    server.send_keys("zarnok", "Enter")
    seconds, ok = read_exactly(master, MODEM_COMMAND + data)
    server.wait_for("zarnok", "===END OF FILE B:SEND.BIN===", timeout=TIMEOUT)
    return seconds, ok


def cat_round(master, path, file_path, data):
    cat = subprocess.Popen(["/bin/sh", "-c", f"exec cat '{file_path}' > '{path}'"])
    seconds, ok = read_exactly(master, data)
    cat.wait(TIMEOUT)
    return seconds, ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=11)
    args = parser.parse_args()

    rng = random.Random(256)
    data = bytes(range(256)) + rng.randbytes(args.mib * 1024 * 1024 - 256)
    with TmuxServer("send") as server:
        master, slave, path = make_raw_pty()
        file_path = server.dir / "SEND.BIN"
        file_path.write_bytes(data)
        server.new_session("zarnok", f"exec env TERM={TERM} {zarnok_binary()} --com1 {path}")
        server.wait_for("zarnok", "Hit any key")
        server.send_keys("zarnok", "Enter")
        server.wait_for("zarnok", "X=Exit")
        time.sleep(0.2)
        drain(master)  # the modem's data-format command from start-up
        ours, theirs, exact = [], [], True
        for _ in range(args.rounds):
            seconds, ok = zarnok_round(server, master, data)
            ours.append(seconds)
            exact &= ok
            seconds, ok = cat_round(master, path, file_path, data)
            theirs.append(seconds)
            exact &= ok
        os.close(slave)
        os.close(master)

    z, c = median(ours), median(theirs)
    ratio = median([a / b for a, b in zip(ours, theirs)])
    mib = args.mib
    print(f"binary send of {mib} MiB through a pty, {args.rounds} rounds, first byte to last")
    print(f"  zarnok: median {z * 1000:.1f} ms ({mib / z:.0f} MiB/s), rounds "
          + " ".join(f"{s * 1000:.0f}" for s in ours))
    print(f"  cat:    median {c * 1000:.1f} ms ({mib / c:.0f} MiB/s), rounds "
          + " ".join(f"{s * 1000:.0f}" for s in theirs))
    print(f"  ratio zarnok/cat, median of the rounds: {ratio:.2f} (goal at most {GOAL_RATIO}); bytes "
          + ("exact" if exact else "DIFFER"))
    print(goal_line(exact and ratio <= GOAL_RATIO))
    return 0 if exact else 1


if __name__ == "__main__":
    sys.exit(main())
