"""Shared pieces of the terminal benchmarks: a private tmux server with 80x25 panes, zarnok
started in one of them on a pseudo-terminal line, reference panes that read or write a plain
pty, and small statistics helpers.

Every benchmark starts its own tmux server on a socket of its own (tmux -L) and stops only that
server when it ends.
"""

import os
import select
import shutil
import statistics
import subprocess
import tempfile
import time
import tty
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
COLS, ROWS = 80, 25
TERM = "tmux-256color"


def zarnok_binary():
    """The program under test: $ZARNOK_BIN, or the release build at build/zarnok."""
    path = Path(os.environ.get("ZARNOK_BIN", REPO / "build" / "zarnok"))
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{path} not found; build it first (make build or bench/run-all.sh)")
    return path


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    index = min(len(ordered) - 1, max(0, round(fraction * (len(ordered) - 1))))
    return ordered[index]


def goal_line(met):
    return "GOAL MET" if met else "GOAL MISSED"


def make_raw_pty():
    """A new pty pair with the slave side in raw mode: (master fd, slave fd, slave path)."""
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave, os.ttyname(slave)


def open_raw(path):
    """Opens a tty (the slave side of zarnok's line) for reading and writing, in raw mode."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def write_all(fd, data, block=65536):
    view = memoryview(data)
    while view:
        n = os.write(fd, view[:block])
        view = view[n:]


def drain(fd):
    """Reads and discards whatever is waiting on fd; returns the bytes."""
    got = bytearray()
    while select.select([fd], [], [], 0)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return bytes(got)


class TmuxServer:
    """A tmux server of our own, on its own socket, with sessions of exactly 80x25."""

    def __init__(self, label):
        self.socket = f"zbench-{label}-{os.getpid()}"
        self.dir = Path(tempfile.mkdtemp(prefix=f"zbench-{label}-"))
        self.started = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def new_session(self, name, command):
        self.tmux("new-session", "-d", "-s", name, "-x", str(COLS), "-y", str(ROWS),
                  "-c", str(self.dir), command)
        if not self.started:
            self.started = True
            # The pane alone fills the 80x25 window: no status line of tmux's own.
            self.tmux("set-option", "-g", "status", "off")
        size = self.tmux("display-message", "-p", "-t", self.exact(name), "#{pane_width}x#{pane_height}").strip()
        if size != f"{COLS}x{ROWS}":
            raise RuntimeError(f"pane {name} is {size}, not {COLS}x{ROWS}")

    @staticmethod
    def exact(target):
        """The pane of the session named `target` exactly: a bare name also matches a window of
        that name, and every window running zarnok is named zarnok."""
        return target if ":" in target or target.startswith("=") else f"={target}:"

    def capture(self, target):
        return self.tmux("capture-pane", "-p", "-t", self.exact(target), check=False)

    def send_keys(self, target, *keys, literal=False):
        self.tmux("send-keys", "-t", self.exact(target), *(["-l"] if literal else []), *keys)

    def pane_pid(self, target):
        return int(self.tmux("display-message", "-p", "-t", self.exact(target), "#{pane_pid}").strip())

    def wait_for(self, target, text, timeout=10.0, interval=0.02):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.capture(target):
                return True
            time.sleep(interval)
        raise RuntimeError(f"'{text}' did not show in pane {target} within {timeout} s:\n"
                           + self.capture(target))

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)


class ZarnokPane:
    """zarnok in a session of its own, past its first screen, its COM1 a pty whose other side
    the benchmark holds open in raw mode (self.line)."""

    READY_TEXT = "X=Exit"  # on the status row once the terminal loop runs

    def __init__(self, server, name="zarnok", extra_args=(), binary=None):
        self.server = server
        self.name = name
        self.link = server.dir / f"{name}-com1"
        args = " ".join([str(binary or zarnok_binary()), "--com1", f"pty:{self.link}", *extra_args])
        # exec, so the pane's process is zarnok itself (its PID is the pane PID).
        server.new_session(name, f"exec env TERM={TERM} {args}")
        server.wait_for(name, "Hit any key")
        server.send_keys(name, "Enter")
        server.wait_for(name, self.READY_TEXT)
        self.pid = server.pane_pid(name)
        comm = Path(f"/proc/{self.pid}/comm").read_text().strip()
        if comm != "zarnok":
            raise RuntimeError(f"pane process {self.pid} is {comm}, not zarnok")
        self.line = open_raw(str(self.link))

    def close(self):
        os.close(self.line)
