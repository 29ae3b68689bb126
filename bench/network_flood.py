#!/usr/bin/python3
"""Network floods: 100 MiB of text from a local TCP server into zarnok on a tcp: line and through
the built-in modem (a telnet call), and a colour flood through the modem in the ANSI display,
each timed until its unique last line shows in the 80x25 tmux pane, against the socket floor:
`cat </dev/tcp/127.0.0.1/PORT >/dev/null`, timed until cat has read the last byte.

Every round runs the floor and every side once, in a changing order, and each side's figure is
the median over the rounds of its time over the floor's time in the same round (the machine's
speed drifts). `--compare BIN` runs the same sides with a second binary (an older build) in the
same rounds, for a before-and-after in one run.

Goals: the tcp: line and the modem at most 3 times the floor for the text flood, the modem at
most 4 times the floor for the colour flood.
"""

import argparse
import os
import select
import socket
import subprocess
import sys
import threading
import time

from display_throughput import make_flood, tail_matches, with_last_line
from modem_vs_tcp import BINARY, DO, IAC, SGA, WILL, accept, listener
from tmux_harness import TERM, TmuxServer, goal_line, median, zarnok_binary

GOALS = {"text": 3.0, "colour": 4.0}
TIMEOUT = 120.0


def drain_socket(conn):
    conn.setblocking(False)
    try:
        while conn.recv(65536):
            pass
    except BlockingIOError:
        pass
    finally:
        conn.setblocking(True)


class ControlCapture:
    """A tmux control-mode client that reads panes with capture-pane at no process start, so the
    end of a flood is seen within a few milliseconds."""

    def __init__(self, server, session):
        self.proc = subprocess.Popen(["tmux", "-L", server.socket, "-f", "/dev/null", "-C",
                                      "attach-session", "-t", session],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.lock = threading.Condition()
        self.replies = []
        self.block = None
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                if self.block is None:
                    if line.startswith("%begin"):
                        self.block = []
                    continue
                if line.startswith("%end") or line.startswith("%error"):
                    self.replies.append("\n".join(self.block))
                    self.block = None
                    self.lock.notify_all()
                    continue
                self.block.append(line)

    def capture(self, target):
        with self.lock:
            self.replies.clear()
        self.proc.stdin.write(f"capture-pane -p -t {TmuxServer.exact(target)}\n".encode())
        with self.lock:
            if not self.lock.wait_for(lambda: self.replies, timeout=10):
                raise RuntimeError("tmux did not answer capture-pane")
            return self.replies.pop(0)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def send_in_thread(conn, payload):
    done = [None]

    def writer():
        conn.sendall(payload)
        done[0] = time.perf_counter()

    thread = threading.Thread(target=writer, daemon=True)
    thread.start()
    return thread, done


class Floor:
    """cat reading a fresh connection into /dev/null, timed from the first byte sent until cat
    has read the last one and ended (the server closes its side after the flood)."""

    name = "floor"

    def __init__(self):
        self.listener = listener()

    def run(self, data, end_line, check_tail):
        port = self.listener.getsockname()[1]
        cat = subprocess.Popen(["bash", "-c", f"exec cat </dev/tcp/127.0.0.1/{port} >/dev/null"])
        conn = accept(self.listener)
        start = time.perf_counter()
        conn.sendall(data)
        conn.shutdown(socket.SHUT_WR)
        cat.wait(timeout=TIMEOUT)
        seconds = time.perf_counter() - start
        conn.close()
        return seconds, True


class Pane:
    """zarnok in a pane of its own, its line a connection to the benchmark (a plain tcp: line, or
    a telnet call through the built-in modem)."""

    def __init__(self, server, capture, name, binary, modem, extra_args=()):
        self.server, self.capture, self.name = server, capture, name
        self.listener = listener()
        port = self.listener.getsockname()[1]
        line = "modem" if modem else f"tcp:127.0.0.1:{port}"
        args = " ".join([str(binary), "--com1", line, *extra_args])
        server.new_session(name, f"exec env TERM={TERM} {args}")
        server.wait_for(name, "Hit any key")
        server.send_keys(name, "Enter")
        server.wait_for(name, "X=Exit")
        if modem:
            server.send_keys(name, f"ATDT 127.0.0.1:{port}", literal=True)
            server.send_keys(name, "Enter")
            self.conn = accept(self.listener)
            # The modem asks for BINARY both ways and SGA; the server agrees, as a telnet server does.
            self.conn.sendall(bytes([IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA]))
            server.wait_for(name, "CONNECT")
        else:
            # The tcp: line connects when the port opens at start-up; the format command it
            # carries first is dropped.
            self.conn = accept(self.listener)
        time.sleep(0.3)
        drain_socket(self.conn)

    def run(self, data, end_line, check_tail):
        drain_socket(self.conn)
        thread, _ = send_in_thread(self.conn, with_last_line(data, end_line))
        start = time.perf_counter()
        screen = ""
        while time.perf_counter() - start < TIMEOUT:
            screen = self.capture.capture(self.name)
            if end_line in screen:
                seconds = time.perf_counter() - start
                thread.join(timeout=TIMEOUT)
                return seconds, (not check_tail) or tail_matches(screen, data, end_line)
            time.sleep(0.002)
        raise RuntimeError(f"the last line never showed in {self.name}:\n{screen}")

    def close(self):
        self.conn.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=100, help="size of each flood in MiB (100)")
    ap.add_argument("--rounds", type=int, default=5, help="rounds (5)")
    ap.add_argument("--compare", default="", help="a second zarnok binary run in the same rounds")
    ap.add_argument("--sides", default="tcp,modem,modem-colour",
                    help="which sides, comma-separated (tcp,modem,modem-colour)")
    args = ap.parse_args()

    binaries = {"": zarnok_binary()}
    if args.compare:
        binaries["base "] = args.compare
    wanted = [s for s in args.sides.split(",") if s]
    floods = {"text": make_flood("text", args.mib)[0], "colour": make_flood("colour", args.mib)[0]}
    sides = []  # (label, flood kind, pane)
    with TmuxServer("netflood") as server:
        server.new_session("control", "exec cat")
        capture = ControlCapture(server, "control")
        for prefix, binary in binaries.items():
            tag = "b" if prefix else "z"
            if "tcp" in wanted:
                sides.append((prefix + "tcp", "text", Pane(server, capture, tag + "tcp", binary, False)))
            if "modem" in wanted:
                sides.append((prefix + "modem", "text", Pane(server, capture, tag + "modem", binary, True)))
            if "modem-colour" in wanted:
                sides.append((prefix + "modem-colour", "colour",
                              Pane(server, capture, tag + "colour", binary, True, ["--ansi"])))
        floor = Floor()
        print(f"network floods: {args.mib} MiB, {args.rounds} rounds, 80x25 tmux panes; "
              f"floor: cat </dev/tcp/... >/dev/null")
        ratios = {label: [] for label, _, _ in sides}
        floor_times = []
        bad_tails = []
        for r in range(1, args.rounds + 1):
            order = sides[r % len(sides):] + sides[:r % len(sides)]
            if r % 2 == 0:
                order.reverse()
            floor_seconds, _ = floor.run(floods["text"], "", False)
            floor_times.append(floor_seconds)
            times = {}
            for label, kind, pane in order:
                end_line = f"ZZ-END-OF-FLOOD-{pane.name}-{r}-{os.getpid()}-QXJ"
                seconds, tail_ok = pane.run(floods[kind], end_line, kind == "text")
                times[label] = seconds
                if not tail_ok:
                    bad_tails.append(f"{label} round {r}")
            # The floor again after the sides, so a drift within the round shows.
            floor_after, _ = floor.run(floods["text"], "", False)
            floor_times.append(floor_after)
            here = (floor_seconds + floor_after) / 2
            print(f"  round {r}: floor {floor_seconds * 1000:.0f}/{floor_after * 1000:.0f} ms; " +
                  ", ".join(f"{label} {t * 1000:.0f} ms ({t / here:.1f}x)" for label, t in times.items()),
                  flush=True)
            for label, t in times.items():
                ratios[label].append(t / here)
        capture.close()
        for _, _, pane in sides:
            pane.close()

    if bad_tails:
        print("  note: the rows above the last line were not the flood's last lines for: " + ", ".join(bad_tails))
    print(f"floor: median {median(floor_times) * 1000:.0f} ms ({args.mib / median(floor_times):.0f} MiB/s)")
    met = not bad_tails
    for label, kind, _ in sides:
        ratio = median(ratios[label])
        goal = GOALS[kind]
        line = f"{label:18s} median {ratio:5.2f}x the floor"
        if not label.startswith("base"):
            line += f" (goal <= {goal})"
            met = met and ratio <= goal
        print(line)
    print(goal_line(met))
    return 0


if __name__ == "__main__":
    sys.exit(main())
