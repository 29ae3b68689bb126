#!/usr/bin/python3
"""XMODEM: time per block against a ping-pong floor, stalls and hung ends of 1 MiB from sx, and
peak memory, on one kind of line throughout.

The line is two pseudo-terminals joined by bench/tools/xmodem_tap (built with the benchmarks):
it carries every byte between them and notes when each ACK passes, so the time per block of
any pair of programs is read off the line itself as the gaps between ACKs. Each program has one
end of the line as its terminal: zarnok as its COM1 (`--com1 /dev/pts/N`, in an 80x25 tmux pane),
lrzsz's sx and rx as their standard input and output, as a remote shell would give them.

- Per block: the floor is the tap's own stop-and-wait ping-pong (132 bytes one way, one byte
  back) on the same line; then zarnok to zarnok, zarnok to rx, sx to zarnok and, for reference,
  sx to rx, each sending the same file. The sides alternate over the rounds; per side the figure
  is the median gap between ACKs (a stall, a gap over a second, is counted apart), and the ratio
  to the floor of the same round. Goal: zarnok's three at most 1.1 times the floor.
- 1 MiB from sx into zarnok against sx into rx, alternating, 20 runs each: stalls, hung ends (sx
  still waiting for the answer to its end marker 20 s after the last block, when it is stopped)
  and the wall time from sx's start to its end. Goal: zarnok 0 stalls and 0 hung ends, and a
  median wall time at most that of sx to rx plus 3 s (zarnok acknowledges the end marker after
  4 silent seconds, rx after 1).
- Peak memory: zarnok's VmHWM after receiving and sending 1 MiB, and again after 8 MiB each way.
  Goal: less than 1 MB more.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import time
from pathlib import Path

from tmux_harness import REPO, TERM, TmuxServer, goal_line, median, zarnok_binary

GOAL_BLOCK_RATIO = 1.1
GOAL_EXTRA_SECONDS = 3.0
GOAL_MEMORY_GROWTH_KB = 1024
HANG_AFTER_LAST_BLOCK = 20.0


def tap_binary():
    build = Path(os.environ.get("BUILD", REPO / "build"))
    if not build.is_absolute():
        build = REPO / build
    path = Path(os.environ.get("XMODEM_TAP", build / "bench" / "xmodem_tap"))
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{path} not found; build the benchmarks first (bench/run-all.sh)")
    return path


class Tap:
    def __init__(self):
        self.proc = subprocess.Popen([str(tap_binary())], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        line = self.proc.stdout.readline().split()
        self.a = line[0].split("=", 1)[1]
        self.b = line[1].split("=", 1)[1]

    def command(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def floor(self, rounds):
        self.report()
        self.command(f"floor {rounds}")
        if self.proc.stdout.readline().strip() != "floor done":
            raise RuntimeError("the tap's floor did not finish")
        return self.report()["to_a"]

    def report(self):
        self.command("report")
        return json.loads(self.proc.stdout.readline())

    def close(self):
        self.command("quit")
        self.proc.wait(5)


class Zarnok:
    """zarnok in a pane of its own with one end of the line as COM1; its files in the server's
    folder (drive B is the current folder)."""

    def __init__(self, server, name, tty):
        self.server = server
        self.name = name
        server.new_session(name, f"exec env TERM={TERM} {zarnok_binary()} --com1 {tty}")
        server.wait_for(name, "Hit any key")
        server.send_keys(name, "Enter")
        server.wait_for(name, "X=Exit")
        self.pid = server.pane_pid(name)

    def ask(self, key, spec):
        self.server.send_keys(self.name, "M-c")
        self.server.send_keys(self.name, key)
        self.server.wait_for(self.name, "specification:")
        self.server.send_keys(self.name, spec, literal=True)
        self.server.send_keys(self.name, "Enter")

    def receive(self, name):
        self.ask("M-r", f"{name}=x")

    def send(self, name):
        self.ask("M-t", f"{name}=x")
        self.server.wait_for(self.name, "***Holding for Start...")

    def wait_for(self, text, timeout):
        self.server.wait_for(self.name, text, timeout=timeout, interval=0.05)

    def shows_within(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.server.capture(self.name):
                return True
            time.sleep(0.05)
        return False

    def peak_kb(self):
        for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0


def lrzsz(command, tty, cwd):
    fd = os.open(tty, os.O_RDWR | os.O_NOCTTY)
    try:
        return subprocess.Popen(command, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL, cwd=cwd)
    finally:
        os.close(fd)


def check(path, data, fill, server=None):
    got = Path(path).read_bytes()
    want = data + bytes([fill]) * (-len(data) % 128)
    if got != want:
        screens = "".join(server.capture(n) for n in ("zarnok-lrzsz", "zarnok-sends", "zarnok-takes")) if server else ""
        raise RuntimeError(f"{path} differs from what was sent ({len(got)} bytes, {len(want)} expected)\n"
                           + screens)


class Bench:
    """Four lines of the same kind: one for the floor alone, one from zarnok to lrzsz, one from
    zarnok to zarnok, one from lrzsz to lrzsz (a program reading a line takes what comes, so no
    two share one)."""

    def __init__(self, server, data):
        self.server = server
        self.dir = server.dir
        self.data = data
        (self.dir / "SEND.BIN").write_bytes(data)
        (self.dir / "send.dat").write_bytes(data)
        self.floor_line = Tap()
        self.lrzsz_line = Tap()
        self.own_line = Tap()
        self.reference_line = Tap()
        self.left = Zarnok(server, "zarnok-lrzsz", self.lrzsz_line.a)
        self.one = Zarnok(server, "zarnok-sends", self.own_line.a)
        self.two = Zarnok(server, "zarnok-takes", self.own_line.b)

    def close(self):
        for tap in (self.floor_line, self.lrzsz_line, self.own_line, self.reference_line):
            tap.close()

    def floor(self, blocks):
        return self.floor_line.floor(blocks)

    def zarnok_to_zarnok(self):
        self.two.receive("got2.bin")
        self.two.wait_for("***Holding for Start...", 10)
        self.one.send("send.bin")
        self.one.wait_for("===END OF FILE B:SEND.BIN===", 300)
        self.two.wait_for("===RECEIPT OF FILE B:GOT2.BIN TERMINATED===", 30)
        check(self.dir / "GOT2.BIN", self.data, 0)
        return self.own_line.report()["to_a"]

    def send_to_rx(self, name, data, timeout=300):
        self.left.send(name)
        rx = lrzsz(["rx", "-X", "-q", "got.dat"], self.lrzsz_line.b, self.dir)
        self.left.wait_for("***Sending End Marker", timeout)
        rx.wait(30)
        # rx on a terminal can flush its own last ACK as it restores the terminal and ends;
        # that ACK is given on rx's behalf, as rx meant to.
        if not self.left.shows_within("===END OF FILE", 2):
            fd = os.open(self.lrzsz_line.b, os.O_WRONLY | os.O_NOCTTY)
            os.write(fd, b"\x06")
            os.close(fd)
            self.left.wait_for("===END OF FILE", 15)
        check(self.dir / "got.dat", data, 0)
        return self.lrzsz_line.report()["to_a"]

    def zarnok_to_rx(self):
        return self.send_to_rx("send.bin", self.data)

    def sx_to_zarnok(self, name="send.dat", data=None, timeout=300):
        sx = lrzsz(["sx", "-X", "-q", name], self.lrzsz_line.b, self.dir)
        self.left.receive("got.bin")
        # Typing the prompt is not the transfer: the clock starts as row 25 says the receive runs
        # (a fast transfer scrolls the line that holds for the start away before it is seen).
        self.left.wait_for("(ALT-R to Terminate)", 10)
        start = time.monotonic()
        self.left.wait_for("===RECEIPT OF FILE B:GOT.BIN TERMINATED===", timeout)
        hung = wait_or_stop(sx, HANG_AFTER_LAST_BLOCK)
        seconds = time.monotonic() - start - (HANG_AFTER_LAST_BLOCK if hung else 0)
        check(self.dir / "GOT.BIN", self.data if data is None else data, 0x1A, self.server)
        return self.lrzsz_line.report()["to_b"], seconds, hung

    def sx_to_rx(self, name="send.dat", data=None):
        start = time.monotonic()
        sx = lrzsz(["sx", "-X", "-q", name], self.reference_line.a, self.dir)
        rx = lrzsz(["rx", "-X", "-q", "ref.dat"], self.reference_line.b, self.dir)
        rx.wait(300)
        hung = wait_or_stop(sx, HANG_AFTER_LAST_BLOCK)
        seconds = time.monotonic() - start - (HANG_AFTER_LAST_BLOCK if hung else 0)
        check(self.dir / "ref.dat", self.data if data is None else data, 0x1A)
        return self.reference_line.report()["to_a"], seconds, hung


def wait_or_stop(proc, seconds):
    """True when it had to be stopped."""
    try:
        proc.wait(seconds)
        return False
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return True


def per_block(bench, rounds, blocks):
    sides = {
        "zarnok -> zarnok": bench.zarnok_to_zarnok,
        "zarnok -> rx": bench.zarnok_to_rx,
        "sx -> zarnok": lambda: bench.sx_to_zarnok()[0],
        "sx -> rx": lambda: bench.sx_to_rx()[0],
    }
    ratios = {name: [] for name in sides}
    medians = {name: [] for name in list(sides) + ["floor"]}
    stalls = {name: 0 for name in sides}
    order = list(sides)
    for r in range(rounds):
        random.Random(r).shuffle(order)
        for name in order:
            floor = bench.floor(blocks)["median_us"]
            medians["floor"].append(floor)
            stats = sides[name]()
            medians[name].append(stats["median_us"])
            ratios[name].append(stats["median_us"] / floor)
            stalls[name] += stats["stalls"]
    print(f"time per block, median of the gaps between ACKs, {rounds} rounds of {blocks} blocks:")
    print(f"  {'floor (ping-pong)':22s} {median(medians['floor']):8.1f} us")
    for name in sides:
        print(f"  {name:22s} {median(medians[name]):8.1f} us  {median(ratios[name]):5.2f} x floor"
              f"  stalls {stalls[name]}")
    return all(median(ratios[n]) <= GOAL_BLOCK_RATIO for n in sides if "zarnok" in n)


def stalls_and_hangs(bench, runs):
    data = random.Random(20).randbytes(1 << 20)
    (bench.dir / "mib.dat").write_bytes(data)
    results = {"sx -> zarnok": [], "sx -> rx": []}
    for run in range(runs):
        for name in (list(results) if run % 2 == 0 else list(reversed(list(results)))):
            if name == "sx -> zarnok":
                stats, seconds, hung = bench.sx_to_zarnok("mib.dat", data)
            else:
                stats, seconds, hung = bench.sx_to_rx("mib.dat", data)
            results[name].append((seconds, stats["stalls"], hung))
    print(f"1 MiB from sx, {runs} runs each:")
    for name, rows in results.items():
        print(f"  {name:14s} wall median {median([r[0] for r in rows]):6.2f} s"
              f"  stalls {sum(r[1] for r in rows)}  hung ends {sum(1 for r in rows if r[2])}")
    ours = results["sx -> zarnok"]
    theirs = results["sx -> rx"]
    return (sum(r[1] for r in ours) == 0 and not any(r[2] for r in ours) and
            median([r[0] for r in ours]) <= median([r[0] for r in theirs]) + GOAL_EXTRA_SECONDS)


def memory(bench):
    peaks = []
    for mib in (1, 8):
        data = random.Random(mib).randbytes(mib << 20)
        (bench.dir / "mem.dat").write_bytes(data)
        (bench.dir / "MEM.BIN").write_bytes(data)
        bench.sx_to_zarnok("mem.dat", data, timeout=600)
        bench.send_to_rx("mem.bin", data, timeout=600)
        peaks.append(bench.left.peak_kb())
    print(f"peak memory (VmHWM): {peaks[0]} kB after 1 MiB each way, {peaks[1]} kB after 8 MiB each way")
    return peaks[1] - peaks[0] < GOAL_MEMORY_GROWTH_KB


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--blocks", type=int, default=2048, help="blocks per per-block round")
    parser.add_argument("--runs", type=int, default=20, help="1 MiB runs per side")
    parser.add_argument("--skip", default="", help="comma-separated: block,stalls,memory")
    args = parser.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    data = random.Random(7).randbytes(args.blocks * 128 - 37)
    met = []
    with TmuxServer("xmodem") as server:
        bench = Bench(server, data)
        try:
            if "block" not in skip:
                met.append(per_block(bench, args.rounds, args.blocks))
            if "stalls" not in skip:
                met.append(stalls_and_hangs(bench, args.runs))
            if "memory" not in skip:
                met.append(memory(bench))
        finally:
            bench.close()
    print(goal_line(all(met)))


if __name__ == "__main__":
    sys.exit(main())
