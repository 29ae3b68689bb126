#!/usr/bin/python3
"""Idle cost: zarnok in its terminal loop in tmux at 80x25, its COM1 a pty held open by the
benchmark and quiet, watched for 10 seconds. Goals: CPU time (user + system, all threads)
under 0.1% of one core, and at most 5 voluntary context switches (wake-ups) in the window.
"""

import argparse
import os
import sys
import time
from pathlib import Path

from tmux_harness import TmuxServer, ZarnokPane, goal_line

GOAL_CPU_PERCENT = 0.1
GOAL_WAKEUPS = 5
SETTLE = 1.0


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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=10.0, help="length of the window (10)")
    args = ap.parse_args()

    with TmuxServer("idle") as server:
        zarnok = ZarnokPane(server)
        time.sleep(SETTLE)  # the last screen flush after start-up is done
        before = sample(zarnok.pid)
        time.sleep(args.seconds)
        after = sample(zarnok.pid)
        alive = Path(f"/proc/{zarnok.pid}").exists()
        zarnok.close()

    span = after["t"] - before["t"]
    hz = os.sysconf("SC_CLK_TCK")
    tick_cpu = (after["ticks"] - before["ticks"]) / hz
    run_cpu = (after["run_ns"] - before["run_ns"]) / 1e9
    cpu = max(tick_cpu, run_cpu)
    percent = 100.0 * cpu / span
    wakeups = after["voluntary"] - before["voluntary"]
    preempted = after["involuntary"] - before["involuntary"]
    print(f"idle cpu: zarnok (pid {zarnok.pid}, {after['threads']} thread(s)) idle for {span:.1f} s "
          f"with a quiet line")
    print(f"cpu time: {run_cpu * 1000:.3f} ms on-CPU (schedstat), "
          f"{tick_cpu * 1000:.0f} ms utime+stime (/proc/PID/stat, {1000 // hz} ms ticks)")
    print(f"cpu share: {percent:.4f}% of one core (goal < {GOAL_CPU_PERCENT}%)")
    print(f"voluntary context switches: {wakeups} (goal <= {GOAL_WAKEUPS}); involuntary: {preempted}")
    if not alive:
        print("zarnok ended during the window")
    print(goal_line(alive and percent < GOAL_CPU_PERCENT and wakeups <= GOAL_WAKEUPS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
