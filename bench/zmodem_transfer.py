#!/usr/bin/python3
"""ZMODEM: 16 MiB with lrzsz on a pseudo-terminal line and through the built-in modem, side by
side in one run, and zarnok's peak memory from 1 MiB to 16 MiB.

- Pseudo-terminal: the line is two pseudo-terminals joined by bench/tools/xmodem_tap, which
  carries every byte between them. zarnok has one end as its COM1 (in an 80x25 tmux pane, drive
  B: a folder of its own), lrzsz the other as its standard input and output, as a remote shell
  would give them. Each round, in a changing order: sz to rz on such a line (the reference), sz
  to zarnok (the receive starts by itself at sz's ZRQINIT; the time is from sz's start to its
  end) and zarnok to rz (rz's ZRINIT opens the =Z prompt; from the Enter that answers it to
  rz's end). Goal: zarnok's two medians at most 1.1 times the reference's.
- Built-in modem: a loopback telnet server (telnetd, its shell running sz or rz) dialled through
  the modem, against the same programs behind a raw tcp: line (socat giving them a terminal of
  their own, as telnetd does). The figure is the speed zarnok itself shows at the end of the
  file (its own clock from the first to the last byte of the file). Goal: the tcp: line's
  median speed at most 1.2 times the modem's, both ways.
- Memory: zarnok's VmHWM after 1 MiB each way and after 16 MiB each way. Goal: less than
  1 MiB more.
"""

import argparse
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from tmux_harness import TERM, TmuxServer, goal_line, median, zarnok_binary
from xmodem_transfer import Tap, lrzsz

GOAL_PTY_RATIO = 1.1
GOAL_MODEM_RATIO = 1.2
GOAL_MEMORY_GROWTH_KB = 1024
TELNETD = "/usr/sbin/telnetd"
SPEED = re.compile(r"===(RECEIVED|SENT) B:(\S+)\s+(\d+) bytes\s+\S+\s+(\d+) cps===")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_listening(port, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


class Pane:
    """zarnok in a pane of its own; drive B: is `drive`."""

    def __init__(self, server, name, args, drive):
        self.server = server
        self.name = name
        self.drive = Path(drive)
        server.new_session(name, f"exec env TERM={TERM} {zarnok_binary()} --drive B={drive} {args}")
        server.wait_for(name, "Hit any key")
        server.send_keys(name, "Enter")
        server.wait_for(name, "X=Exit")
        self.pid = server.pane_pid(name)

    def clear(self):
        self.server.send_keys(self.name, "M-c")
        time.sleep(0.05)

    def wait_for(self, text, timeout=300):
        self.server.wait_for(self.name, text, timeout=timeout, interval=0.02)

    def speed(self):
        found = SPEED.findall(self.server.capture(self.name))
        return int(found[-1][3]) if found else 0

    def peak_kb(self):
        for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0


def check(path, data):
    got = Path(path).read_bytes()
    if got != data:
        raise RuntimeError(f"{path}: {len(got)} bytes, not the {len(data)} that were sent")


def timed(proc, timeout=300):
    proc.wait(timeout)
    return time.monotonic()


class PtySide:
    """One of the three transfers of the pseudo-terminal part, each on a line of its own."""

    def __init__(self, server, data, work):
        self.data = data
        self.work = Path(work)
        self.src = self.work / "src"
        self.src.mkdir()
        (self.src / "big.bin").write_bytes(data)
        self.ref_line = Tap()
        self.down_line = Tap()
        self.up_line = Tap()
        self.down_drive = self.work / "down"
        self.down_drive.mkdir()
        self.up_drive = self.work / "up"
        self.up_drive.mkdir()
        (self.up_drive / "big.bin").write_bytes(data)
        self.down = Pane(server, "down", f"--com1 {self.down_line.a}", self.down_drive)
        self.up = Pane(server, "up", f"--com1 {self.up_line.a}", self.up_drive)

    def fresh(self, name):
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        return folder

    def reference(self):
        into = self.fresh("rz-ref")
        rz = lrzsz(["rz", "-q"], self.ref_line.b, into)
        t0 = time.monotonic()
        sz = lrzsz(["sz", "-q", "big.bin"], self.ref_line.a, self.src)
        t1 = timed(sz)
        rz.wait(30)
        check(into / "big.bin", self.data)
        return t1 - t0

    def download(self):
        (self.down_drive / "big.bin").unlink(missing_ok=True)
        self.down.clear()
        t0 = time.monotonic()
        sz = lrzsz(["sz", "-q", "big.bin"], self.down_line.b, self.src)
        t1 = timed(sz)
        self.down.wait_for("===ZMODEM: 1 FILE RECEIVED===", 30)
        check(self.down_drive / "big.bin", self.data)
        return t1 - t0

    def upload(self):
        into = self.fresh("rz-up")
        self.up.clear()
        rz = lrzsz(["rz", "-q"], self.up_line.b, into)
        self.up.wait_for("specification:=Z", 30)
        self.up.server.send_keys(self.up.name, "big.bin", literal=True)
        t0 = time.monotonic()
        self.up.server.send_keys(self.up.name, "Enter")
        t1 = timed(rz)
        self.up.wait_for("===ZMODEM: 1 FILE SENT===", 30)
        check(into / "big.bin", self.data)
        return t1 - t0

    def close(self):
        for tap in (self.ref_line, self.down_line, self.up_line):
            tap.close()


class Remote:
    """sz or rz behind a port: through telnetd (its shell the command), or socat with a
    terminal of its own."""

    def __init__(self, work, command, telnet):
        self.port = free_port()
        script = Path(work) / f"remote-{self.port}.sh"
        script.write_text(f"#!/bin/sh\nstty -ixon -echo 2>/dev/null\n{command}\n")
        script.chmod(0o755)
        if telnet:
            exec_part = f"EXEC:'{TELNETD} -h -E {script}',nofork"
        else:
            exec_part = f"EXEC:{script},pty,raw,echo=0,setsid,ctty"
        self.proc = subprocess.Popen(["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr,fork", exec_part],
                                     stderr=subprocess.DEVNULL)
        wait_listening(self.port)

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


class ModemSide:
    """zarnok dialling a telnet server through the built-in modem, and zarnok on a tcp: line."""

    def __init__(self, server, data, work):
        self.data = data
        self.work = Path(work)
        self.src = self.work / "msrc"
        self.src.mkdir()
        (self.src / "big.bin").write_bytes(data)
        self.server = server
        self.count = 0

    def run(self, telnet, direction):
        self.count += 1
        drive = self.work / f"m{self.count}"
        drive.mkdir()
        into = self.work / f"into{self.count}"
        into.mkdir()
        if direction == "down":
            remote = Remote(self.work, f"cd {self.src} && exec sz -q big.bin", telnet)
        else:
            (drive / "big.bin").write_bytes(self.data)
            remote = Remote(self.work, f"cd {into} && exec rz -q", telnet)
        name = f"m{self.count}"
        try:
            pane = Pane(self.server, name, "" if telnet else f"--com1 tcp:127.0.0.1:{remote.port}", drive)
            if telnet:
                self.server.send_keys(name, f"ATDT 127.0.0.1:{remote.port}", literal=True)
                self.server.send_keys(name, "Enter")
            if direction == "down":
                pane.wait_for("===ZMODEM: 1 FILE RECEIVED===", 300)
                check(drive / "big.bin", self.data)
            else:
                pane.wait_for("specification:=Z", 30)
                self.server.send_keys(name, "big.bin", literal=True)
                self.server.send_keys(name, "Enter")
                pane.wait_for("===ZMODEM: 1 FILE SENT===", 300)
                # rz may still be writing its last bytes as zarnok shows the end.
                target = into / "big.bin"
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and (not target.exists() or target.stat().st_size < len(self.data)):
                    time.sleep(0.05)
                check(target, self.data)
            return pane.speed()
        finally:
            self.server.tmux("kill-session", "-t", name, check=False)
            remote.close()
            shutil.rmtree(drive, ignore_errors=True)
            shutil.rmtree(into, ignore_errors=True)


def memory(server, work, small, big):
    """Peak memory of one zarnok after 1 MiB each way, then after 16 MiB each way."""
    work = Path(work)
    drive = work / "mem"
    drive.mkdir()
    src = work / "memsrc"
    src.mkdir()
    line = Tap()
    pane = Pane(server, "mem", f"--com1 {line.a}", drive)
    peaks = []
    try:
        for data in (small, big):
            (src / "f.bin").write_bytes(data)
            (drive / "f.bin").unlink(missing_ok=True)
            pane.clear()
            lrzsz(["sz", "-q", "f.bin"], line.b, src).wait(300)
            pane.wait_for("===ZMODEM: 1 FILE RECEIVED===", 30)
            into = work / "memin"
            shutil.rmtree(into, ignore_errors=True)
            into.mkdir()
            pane.clear()
            rz = lrzsz(["rz", "-q"], line.b, into)
            pane.wait_for("specification:=Z", 30)
            server.send_keys("mem", "f.bin", literal=True)
            server.send_keys("mem", "Enter")
            rz.wait(300)
            pane.wait_for("===ZMODEM: 1 FILE SENT===", 30)
            peaks.append(pane.peak_kb())
    finally:
        line.close()
    return peaks


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=9, help="rounds of the pseudo-terminal part")
    ap.add_argument("--modem-rounds", type=int, default=3, help="rounds of the modem part")
    ap.add_argument("--mib", type=int, default=16, help="size of the big file")
    ap.add_argument("--skip", default="", help="comma-separated parts to skip: pty,modem,memory")
    args = ap.parse_args()
    skip = set(filter(None, args.skip.split(",")))
    rng = random.Random(23)
    data = rng.randbytes(args.mib << 20)
    met = True
    with TmuxServer("zmodem") as server:
        work = tempfile.mkdtemp(prefix="zbench-zmodem-")
        try:
            if "pty" not in skip:
                side = PtySide(server, data, work)
                times = {"sz to rz": [], "sz to zarnok": [], "zarnok to rz": []}
                runs = [("sz to rz", side.reference), ("sz to zarnok", side.download), ("zarnok to rz", side.upload)]
                try:
                    for r in range(args.rounds):
                        for name, fn in runs[r % 3:] + runs[:r % 3]:
                            times[name].append(fn())
                finally:
                    side.close()
                ref = median(times["sz to rz"])
                print(f"pseudo-terminal, {args.mib} MiB, {args.rounds} rounds (median seconds):")
                for name, ts in times.items():
                    print(f"  {name:14} {median(ts):7.3f} s   x{median(ts) / ref:5.2f}   "
                          + " ".join(f"{t:.3f}" for t in ts))
                ok = all(median(times[n]) <= GOAL_PTY_RATIO * ref for n in ("sz to zarnok", "zarnok to rz"))
                print(f"  goal: zarnok at most {GOAL_PTY_RATIO}x sz to rz: {goal_line(ok)}")
                met &= ok
            if "modem" not in skip and os.access(TELNETD, os.X_OK):
                side = ModemSide(server, data, work)
                speeds = {(t, d): [] for t in (False, True) for d in ("down", "up")}
                for r in range(args.modem_rounds):
                    for d in ("down", "up"):
                        for t in ((False, True) if r % 2 == 0 else (True, False)):
                            speeds[(t, d)].append(side.run(t, d))
                print(f"built-in modem against a tcp: line, {args.mib} MiB, {args.modem_rounds} rounds "
                      "(zarnok's own figure, median bytes a second):")
                ok = True
                for d, label in (("down", "sz to zarnok"), ("up", "zarnok to rz")):
                    tcp, modem = median(speeds[(False, d)]), median(speeds[(True, d)])
                    ratio = tcp / modem if modem else float("inf")
                    print(f"  {label:14} tcp: {tcp / 1e6:7.2f} MB/s   modem {modem / 1e6:7.2f} MB/s   tcp/modem x{ratio:5.2f}")
                    ok &= ratio <= GOAL_MODEM_RATIO
                print(f"  goal: the tcp: line at most {GOAL_MODEM_RATIO}x the modem: {goal_line(ok)}")
                met &= ok
            if "memory" not in skip:
                small, big = memory(server, work, data[: 1 << 20], data)
                grow = big - small
                ok = grow < GOAL_MEMORY_GROWTH_KB
                print(f"peak memory (VmHWM): {small} kB after 1 MiB each way, {big} kB after {args.mib} MiB each way, "
                      f"+{grow} kB")
                print(f"  goal: less than {GOAL_MEMORY_GROWTH_KB} kB more: {goal_line(ok)}")
                met &= ok
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(goal_line(met))
    return 0


if __name__ == "__main__":
    sys.exit(main())
