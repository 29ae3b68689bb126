#!/usr/bin/python3
"""The built-in modem against a tcp: line, side by side in one run: two zarnok panes of one tmux
server at 80x25, one dialing a local telnet server through the built-in modem (--com1 modem,
ATDT 127.0.0.1:PORT), the other connected to a plain local TCP server (--com1 tcp:...).

- Flood: 20 MiB of text lines from the server, timed until a unique last line shows in the pane;
  the two sides alternate round after round and their medians are compared.
- Keystroke: a key sent into the pane through one tmux control-mode client, timed until its byte
  reaches the server; the two sides alternate in blocks.
- Idle: the modem pane with its call up and nothing happening, CPU and wake-ups over a few
  seconds (a figure, no goal).

Goals: the modem's flood median at most 1.1 times the tcp: line's, and the same for the
keystroke median.
"""

import argparse
import os
import random
import socket
import sys
import time

from display_throughput import Flood, last_line, make_flood
from idle_cpu import sample
from keystroke_latency import KEYS, ControlClient, one_sample
from tmux_harness import TERM, TmuxServer, drain, goal_line, median, percentile, zarnok_binary

GOAL_FLOOD = 1.1
GOAL_KEYS = 1.1
READY_TEXT = "X=Exit"
IAC, DO, WILL, BINARY, SGA = 255, 253, 251, 0, 3


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    return s


def accept(sock, timeout=10):
    sock.settimeout(timeout)
    conn, _ = sock.accept()
    conn.settimeout(None)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return conn


def start_pane(server, name, args):
    server.new_session(name, f"exec env TERM={TERM} {zarnok_binary()} {args}")
    server.wait_for(name, "Hit any key")
    server.send_keys(name, "Enter")
    server.wait_for(name, READY_TEXT)
    return server.pane_pid(name)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=20, help="size of the flood in MiB (20)")
    ap.add_argument("--rounds", type=int, default=7, help="flood rounds of each side (7)")
    ap.add_argument("--samples", type=int, default=300, help="keys per side (300)")
    ap.add_argument("--block", type=int, default=25, help="keys per side before switching (25)")
    args = ap.parse_args()

    data, _ = make_flood("text", args.mib)
    telnet_listener, raw_listener = listener(), listener()
    with TmuxServer("modem") as server:
        # The tcp: line connects when the port opens at start-up; it first carries the format
        # command, which the server takes as data and drops.
        start_pane(server, "tcp", f"--com1 tcp:127.0.0.1:{raw_listener.getsockname()[1]}")
        raw = accept(raw_listener)
        modem_pid = start_pane(server, "modem", "--com1 modem")
        server.send_keys("modem", f"ATDT 127.0.0.1:{telnet_listener.getsockname()[1]}", literal=True)
        server.send_keys("modem", "Enter")
        telnet = accept(telnet_listener)
        # The modem asks for BINARY both ways and SGA; the server agrees, as a telnet server does.
        telnet.sendall(bytes([IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA]))
        server.wait_for("modem", "CONNECT 300")
        time.sleep(0.3)
        fds = {"modem": telnet.fileno(), "tcp": raw.fileno()}
        for fd in fds.values():
            drain(fd)

        print(f"modem vs tcp: flood of {len(data) / 2**20:.1f} MiB x {args.rounds} rounds, "
              f"{args.samples} keys per side, 80x25 tmux panes")
        floods = {name: Flood(server, name, fd) for name, fd in fds.items()}
        times = {name: [] for name in fds}
        bad_tails = []
        for r in range(1, args.rounds + 1):
            for name in (("modem", "tcp") if r % 2 else ("tcp", "modem")):
                result = floods[name].run(data, last_line(name, r), False)
                times[name].append(result["shown"])
                if not result["tail_ok"]:
                    bad_tails.append(f"{name} round {r}")
                print(f"  flood round {r}: {name:5s} {result['shown']:7.3f} s on screen", flush=True)
        if bad_tails:
            print("  note: the last lines on screen were not the flood's last lines for: " + ", ".join(bad_tails))

        rng = random.Random(11)
        client = ControlClient(server, "modem")
        time.sleep(0.2)
        for fd in fds.values():
            drain(fd)
        keys = {name: [] for name in fds}
        while min(len(v) for v in keys.values()) < args.samples:
            for name, fd in fds.items():
                for _ in range(min(args.block, args.samples - len(keys[name]))):
                    time.sleep(rng.uniform(0.003, 0.008))
                    keys[name].append(one_sample(client, name, fd, rng.choice(KEYS)))
        client.close()

        time.sleep(1.0)
        before = sample(modem_pid)
        time.sleep(5.0)
        after = sample(modem_pid)
        telnet.close()
        raw.close()

    mib = len(data) / 2**20
    zm, zt = median(times["modem"]), median(times["tcp"])
    flood_ratio = zm / zt
    print(f"flood modem: median {zm:.3f} s ({mib / zm:.1f} MiB/s)")
    print(f"flood tcp:   median {zt:.3f} s ({mib / zt:.1f} MiB/s)")
    print(f"flood ratio modem/tcp: {flood_ratio:.2f} (goal <= {GOAL_FLOOD})")
    for name, values in keys.items():
        ms = [v * 1000 for v in values]
        print(f"keys {name:5s}: median {median(ms):.3f} ms, p10 {percentile(ms, 0.1):.3f} ms, "
              f"p90 {percentile(ms, 0.9):.3f} ms, max {max(ms):.3f} ms")
    key_ratio = median(keys["modem"]) / median(keys["tcp"])
    print(f"keystroke ratio modem/tcp: {key_ratio:.2f} (goal <= {GOAL_KEYS})")
    span = after["t"] - before["t"]
    cpu = (after["run_ns"] - before["run_ns"]) / 1e9
    print(f"idle with a call up: {100 * cpu / span:.4f}% of one core, "
          f"{after['voluntary'] - before['voluntary']} wake-ups in {span:.1f} s")
    print(goal_line(flood_ratio <= GOAL_FLOOD and key_ratio <= GOAL_KEYS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
