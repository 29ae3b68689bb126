#!/usr/bin/python3
"""Idle cost: zarnok in tmux at 80x25, its COM1 a pty held open by the benchmark and quiet,
watched while nothing happens on each of its waiting screens: the start-up screen ("Hit any key
to continue ..."), the terminal, and the prompts and menus (the file prompt, the dialing
directory, the communications parameters, the defaults editor, the macro editor, zippy dial).
Each screen gets a zarnok of its own and is watched for a while after a second to settle.

Goals on every screen: CPU time (user + system, all threads) under 0.1% of one core, and no
wake-up (voluntary context switch) at all in the window.
"""

import argparse
import os
import sys
import time
from pathlib import Path

from tmux_harness import TERM, TmuxServer, goal_line, open_raw, zarnok_binary

GOAL_CPU_PERCENT = 0.1
GOAL_WAKEUPS = 0
SETTLE = 1.0

# A screen: the keys that lead there from the terminal (None: the start-up screen, before any
# key) and a text that shows once it is up.
SCREENS = {
    "startup": (None, "Hit any key"),
    "terminal": ([], "X=Exit"),
    "file-prompt": (["M-r"], "specification"),
    "directory": (["M-d"], "long distance"),
    "comm-params": (["M-p"], "Choose"),
    "defaults": (["M-f"], "Enter new values"),
    "macros": (["M-="], "set Alt-"),
    "zippy-dial": (["M-z"], "Zippy Dial"),
}


def sample(pid):
    """Per-process totals over all threads: clock ticks (utime + stime), on-CPU nanoseconds
    (schedstat), voluntary and involuntary context switches."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    run_ns = voluntary = involuntary = threads = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        threads += 1
        try:
            run_ns += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
        for line in (task / "status").read_text().splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                voluntary += int(line.split()[1])
            elif line.startswith("nonvoluntary_ctxt_switches:"):
                involuntary += int(line.split()[1])
    return {"ticks": ticks, "run_ns": run_ns, "voluntary": voluntary,
            "involuntary": involuntary, "threads": threads, "t": time.monotonic()}


def watch(server, name, keys, ready, seconds):
    """zarnok brought to one screen and watched there; its figures."""
    link = server.dir / f"{name}-com1"
    server.new_session(name, f"exec env TERM={TERM} {zarnok_binary()} --com1 pty:{link}")
    server.wait_for(name, "Hit any key")
    pid = server.pane_pid(name)
    line = open_raw(str(link))
    try:
        if keys is not None:
            server.send_keys(name, "Enter")
            server.wait_for(name, "X=Exit")
            for key in keys:
                server.send_keys(name, key)
        server.wait_for(name, ready)
        time.sleep(SETTLE)  # the last frame after the screen came up is out
        before = sample(pid)
        time.sleep(seconds)
        after = sample(pid)
        alive = Path(f"/proc/{pid}").exists()
    finally:
        os.close(line)
        server.tmux("kill-session", "-t", "=" + name, check=False)
    span = after["t"] - before["t"]
    hz = os.sysconf("SC_CLK_TCK")
    cpu = max((after["ticks"] - before["ticks"]) / hz, (after["run_ns"] - before["run_ns"]) / 1e9)
    return {"percent": 100.0 * cpu / span, "wakeups": after["voluntary"] - before["voluntary"],
            "preempted": after["involuntary"] - before["involuntary"], "threads": after["threads"],
            "span": span, "alive": alive}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=5.0, help="length of each window (5)")
    ap.add_argument("--screens", default=",".join(SCREENS), help="which screens, comma-separated")
    args = ap.parse_args()
    names = [n for n in args.screens.split(",") if n]
    for n in names:
        if n not in SCREENS:
            ap.error(f"unknown screen {n!r}")

    results = {}
    with TmuxServer("idle") as server:
        for name in names:
            keys, ready = SCREENS[name]
            results[name] = watch(server, name, keys, ready, args.seconds)

    print(f"idle cpu: zarnok on each screen with a quiet line, {args.seconds:.0f} s each")
    met = True
    for name, r in results.items():
        ok = r["alive"] and r["percent"] < GOAL_CPU_PERCENT and r["wakeups"] <= GOAL_WAKEUPS
        met = met and ok
        print(f"  {name:12s} {r['percent']:.4f}% of one core, {r['wakeups']} wake-ups "
              f"({r['preempted']} preempted, {r['threads']} thread(s))"
              + ("" if r["alive"] else "  -- zarnok ended during the window"))
    print(f"goals: under {GOAL_CPU_PERCENT}% of one core and {GOAL_WAKEUPS} wake-ups on every screen")
    print(goal_line(met))
    return 0


if __name__ == "__main__":
    sys.exit(main())
