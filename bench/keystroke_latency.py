#!/usr/bin/python3
"""Keystroke latency: a key typed into zarnok's pane with tmux send-keys, until its byte is
read on the other side of zarnok's COM1 pty, against the same key typed into a reference pane
of the same tmux server whose program (cat, on a raw terminal) writes it straight into a plain
pty that the benchmark reads.

Both paths share everything but the program in the middle: the tmux client that sends the key,
the tmux server, the pane's terminal, one pty to the benchmark. Keys go through one long-lived
tmux control-mode client, so no process start is timed. The two sides alternate in blocks,
with a short pause before every key so each one meets a program that is asleep waiting.
Goal: zarnok's median at most 1.3 times the reference's.
"""

import argparse
import os
import random
import select
import subprocess
import sys
import threading
import time

from tmux_harness import (TmuxServer, ZarnokPane, drain, goal_line, make_raw_pty, median,
                          percentile)

GOAL_RATIO = 1.3
KEYS = "abcdefghijklmnopqrstuvwxyz0123456789"
READ_TIMEOUT = 2.0


class ControlClient:
    """A tmux control-mode client: commands go in on its standard input, at no process start."""

    def __init__(self, server, session):
        self.proc = subprocess.Popen(["tmux", "-L", server.socket, "-f", "/dev/null", "-C",
                                      "attach-session", "-t", session],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        # Its notifications are read and dropped, so it never stalls on a full pipe.
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        while self.proc.stdout.read(65536):
            pass

    def send_key(self, target, key):
        self.proc.stdin.write(f"send-keys -t {TmuxServer.exact(target)} -l {key}\n".encode())

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class SpawnClient:
    """One tmux send-keys process per key (the process start is then part of every sample)."""

    def __init__(self, server):
        self.server = server

    def send_key(self, target, key):
        subprocess.run(["tmux", "-L", self.server.socket, "-f", "/dev/null", "send-keys", "-t",
                        target, "-l", key], check=True)

    def close(self):
        pass


def one_sample(client, target, fd, key):
    drain(fd)
    start = time.perf_counter()
    client.send_key(target, key)
    if not select.select([fd], [], [], READ_TIMEOUT)[0]:
        raise RuntimeError(f"key {key!r} typed into {target} never arrived on the line")
    got = os.read(fd, 1)
    elapsed = time.perf_counter() - start
    if got != key.encode():
        raise RuntimeError(f"typed {key!r} into {target}, the line got {got!r}")
    return elapsed


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--samples", type=int, default=400, help="keys per side (400)")
    ap.add_argument("--block", type=int, default=25, help="keys per side before switching (25)")
    ap.add_argument("--via", choices=("control", "spawn"), default="control",
                    help="send keys through one control-mode client or a process per key")
    args = ap.parse_args()

    rng = random.Random(7)
    with TmuxServer("keys") as server:
        zarnok = ZarnokPane(server)
        master, slave, slave_path = make_raw_pty()
        # The reference pane: its terminal raw and silent, cat copies each key into the pty.
        server.new_session("ref", f"stty raw -echo; exec cat > {slave_path}")
        client = ControlClient(server, "ref") if args.via == "control" else SpawnClient(server)
        sides = {"zarnok": ("zarnok", zarnok.line), "reference": ("ref", master)}
        # Warm-up: the reference pane's stty has run once a key comes through.
        for name, (target, fd) in sides.items():
            deadline = time.monotonic() + 10
            while True:
                try:
                    one_sample(client, target, fd, "w")
                    break
                except RuntimeError:
                    if time.monotonic() > deadline:
                        raise
        time.sleep(0.2)
        for _, fd in sides.values():
            drain(fd)
        samples = {name: [] for name in sides}
        while min(len(v) for v in samples.values()) < args.samples:
            for name, (target, fd) in sides.items():
                for _ in range(min(args.block, args.samples - len(samples[name]))):
                    time.sleep(rng.uniform(0.003, 0.008))
                    samples[name].append(one_sample(client, target, fd, rng.choice(KEYS)))
        client.close()
        zarnok.close()
        os.close(master)
        os.close(slave)

    print(f"keystroke latency: {args.samples} keys per side via a "
          f"{'control-mode client' if args.via == 'control' else 'send-keys process each'}")
    for name, values in samples.items():
        ms = [v * 1000 for v in values]
        print(f"{name}: median {median(ms):.3f} ms, p10 {percentile(ms, 0.1):.3f} ms, "
              f"p90 {percentile(ms, 0.9):.3f} ms, max {max(ms):.3f} ms")
    ratio = median(samples["zarnok"]) / median(samples["reference"])
    print(f"ratio zarnok/reference: {ratio:.2f} (goal <= {GOAL_RATIO})")
    print(goal_line(ratio <= GOAL_RATIO))
    return 0


if __name__ == "__main__":
    sys.exit(main())
