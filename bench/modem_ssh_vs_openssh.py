#!/usr/bin/python3
"""The built-in modem's SSH calls against OpenSSH's own client, side by side in one run, on one
sshd of the benchmark's own on 127.0.0.1 (its host key, configuration and authorized key in a
temporary folder):

- Flood: a file of 20 MiB of text lines on the server. The modem: zarnok in an 80x25 tmux pane
  on --com1 modem, a call up with ATDT ssh://root@127.0.0.1:PORT (a key file, the host key on
  file), `cat FILE` typed into its shell, timed from the Enter until a line that only the
  command's end prints shows in the pane. OpenSSH: `ssh -T root@127.0.0.1 cat FILE > /dev/null`,
  timed as a whole, and, as a second reference, the same command's flood alone (ssh already
  logged in, waiting for a line on its input before it runs cat), with and without a terminal on
  the server (-tt, as the modem's shell has one). The sides alternate over the rounds; medians
  are compared.
- Idle: the modem's pane with the call up and nothing happening: CPU share and voluntary context
  switches (wake-ups) over a few seconds. The server sends no keep-alives.

Goals: the modem's flood median at most 1.2 times that of `ssh -T host cat FILE > /dev/null`;
idle with a call up, no CPU time and no wake-ups.
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from display_throughput import make_flood, tail_matches
from idle_cpu import sample
from tmux_harness import TERM, TmuxServer, goal_line, median, zarnok_binary

GOAL_FLOOD = 1.2
SSHD = "/usr/sbin/sshd"
READY_TEXT = "X=Exit"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def keygen(path):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "bench", "-f", str(path)], check=True)


class Sshd:
    """sshd on a port of its own, key log-ins only, with the benchmark's files; stopped by its
    process id."""

    def __init__(self, folder, client_pub):
        self.port = free_port()
        os.makedirs("/run/sshd", exist_ok=True)  # its privilege separation folder
        keygen(folder / "host_key")
        (folder / "authorized_keys").write_text(client_pub.read_text())
        config = folder / "sshd_config"
        config.write_text(f"ListenAddress 127.0.0.1\nPidFile {folder / 'sshd.pid'}\n"
                          f"AuthorizedKeysFile {folder / 'authorized_keys'}\n"
                          "UsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                          "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                          "PrintMotd no\nPrintLastLog no\nClientAliveInterval 0\n"
                          # bash reads ~/.bashrc when sshd starts it; the machine's own may be slow
                          f"SetEnv HOME={folder}\n")
        self.log = open(folder / "sshd.log", "w")
        self.process = subprocess.Popen([SSHD, "-D", "-e", "-f", str(config), "-p", str(self.port),
                                         "-h", str(folder / "host_key")], stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                break
            except OSError:
                time.sleep(0.02)
        host_key = (folder / "host_key.pub").read_text().split()
        self.known_hosts = f"[127.0.0.1]:{self.port} {host_key[0]} {host_key[1]}\n"

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def openssh(key, known_hosts, port):
    return ["ssh", "-T", "-i", str(key), "-F", "/dev/null", "-o", f"UserKnownHostsFile={known_hosts}",
            "-o", "BatchMode=yes", "-p", str(port), "root@127.0.0.1"]


def openssh_whole(base, file):
    start = time.perf_counter()
    subprocess.run(base + [f"cat {file}"], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def openssh_flood_only(base, file, pty=False):
    """ssh logged in and waiting for a line before cat runs: timed from that line to its end.
    With `pty`, cat writes into a terminal on the server as the modem's shell does (-tt)."""
    command = f"{'stty -opost -echo; ' if pty else ''}echo ready; read x; cat {file}{'; exit' if pty else ''}"
    argv = [arg if arg != "-T" or not pty else "-tt" for arg in base] + [command]
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while b"ready" not in proc.stdout.readline():
        if proc.poll() is not None:
            raise RuntimeError("ssh did not get to the shell")
    start = time.perf_counter()
    proc.stdin.write(b"\n")
    proc.stdin.flush()
    with open(os.devnull, "wb") as sink:
        while chunk := proc.stdout.read1(1 << 20):
            sink.write(chunk)
    proc.wait()
    return time.perf_counter() - start


def mark_for(round_no):
    return f"ZZ-END-{round_no}-{os.getpid()}"


def modem_flood(server, file, round_no):
    """`cat FILE` typed into the modem's shell, until the mark printed after it shows."""
    mark = mark_for(round_no)
    server.send_keys("modem", "C-u")  # what the line discipline holds of the program's XOFF/XON
    server.send_keys("modem", f"cat {file}; printf 'ZZ-END-%s\\r\\n' {round_no}-{os.getpid()}", literal=True)
    start = time.perf_counter()
    server.send_keys("modem", "Enter")
    while True:
        if mark in server.capture("modem"):
            return time.perf_counter() - start, server.capture("modem")
        if time.perf_counter() - start > 300:
            raise RuntimeError("the flood's end never showed:\n" + server.capture("modem"))
        time.sleep(0.005)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mib", type=int, default=20, help="size of the flood in MiB (20)")
    ap.add_argument("--rounds", type=int, default=7, help="flood rounds of each side (7)")
    ap.add_argument("--idle", type=float, default=5.0, help="seconds of the idle window (5)")
    args = ap.parse_args()
    if not os.access(SSHD, os.X_OK):
        raise SystemExit(f"{SSHD} is missing (scripts/install-deps.sh installs openssh-server)")

    folder = Path(tempfile.mkdtemp(prefix="zbench-ssh-"))
    home = folder / "home"
    (home / ".ssh").mkdir(parents=True)
    key = home / ".ssh" / "id_ed25519"
    keygen(key)
    sshd = Sshd(folder, key.with_suffix(".pub"))
    known_hosts = folder / "known_hosts"
    known_hosts.write_text(sshd.known_hosts)
    data, _ = make_flood("text", args.mib)
    flood = folder / "flood.txt"
    flood.write_bytes(data)
    base = openssh(key, known_hosts, sshd.port)
    try:
        with TmuxServer("ssh") as server:
            server.new_session("modem", f"exec env -u SSH_AUTH_SOCK HOME={home} TERM={TERM} {zarnok_binary()} "
                               f"--com1 modem --known-hosts {known_hosts}")
            server.wait_for("modem", "Hit any key")
            server.send_keys("modem", "Enter")
            server.wait_for("modem", READY_TEXT)
            modem_pid = server.pane_pid("modem")
            server.send_keys("modem", f"ATDT ssh://root@127.0.0.1:{sshd.port}", literal=True)
            server.send_keys("modem", "Enter")
            server.wait_for("modem", "CONNECT 300")
            # A plain shell whose terminal passes the flood as it is, and takes the program's
            # XOFF/XON as input that nobody reads (a pty that obeys them can drop bytes of a
            # flood on this kernel) without echoing it.
            server.send_keys("modem", "exec /bin/sh", literal=True)
            server.send_keys("modem", "Enter")
            time.sleep(0.5)
            server.send_keys("modem", "stty -opost -ixon -echo; clear", literal=True)
            server.send_keys("modem", "Enter")
            time.sleep(0.5)

            print(f"modem ssh vs openssh: flood of {len(data) / 2**20:.1f} MiB x {args.rounds} rounds, "
                  "80x25 tmux pane")
            times = {"modem": [], "ssh": [], "ssh-flood": [], "ssh-pty": []}
            bad_tails = []
            for r in range(1, args.rounds + 1):
                order = ("modem", "ssh", "ssh-flood", "ssh-pty")
                if r % 2 == 0:
                    order = order[::-1]
                for side in order:
                    if side == "modem":
                        seconds, screen = modem_flood(server, flood, r)
                        if not tail_matches(screen, data, mark_for(r)):
                            bad_tails.append(r)
                    elif side == "ssh":
                        seconds = openssh_whole(base, flood)
                    else:
                        seconds = openssh_flood_only(base, flood, pty=side == "ssh-pty")
                    times[side].append(seconds)
                    print(f"  round {r}: {side:9s} {seconds:7.3f} s", flush=True)

            time.sleep(1.0)
            before = sample(modem_pid)
            time.sleep(args.idle)
            after = sample(modem_pid)
            alive = Path(f"/proc/{modem_pid}").exists()
    finally:
        sshd.close()
        subprocess.run(["rm", "-rf", str(folder)], check=False)

    if bad_tails:
        print(f"  note: the rows above the mark were not the flood's last lines in rounds {bad_tails}")
    mib = len(data) / 2**20
    zm, zs, zf, zp = (median(times[side]) for side in ("modem", "ssh", "ssh-flood", "ssh-pty"))
    ratio = zm / zs
    print(f"flood modem:             median {zm:.3f} s ({mib / zm:.1f} MiB/s), on screen")
    print(f"flood ssh -T cat FILE:   median {zs:.3f} s ({mib / zs:.1f} MiB/s), the whole command")
    print(f"flood ssh, flood alone:  median {zf:.3f} s ({mib / zf:.1f} MiB/s)")
    print(f"flood ssh -tt, alone:    median {zp:.3f} s ({mib / zp:.1f} MiB/s), through a terminal on the server")
    print(f"flood ratio modem/ssh: {ratio:.2f} (goal <= {GOAL_FLOOD}); "
          f"modem/ssh flood alone: {zm / zf:.2f}; modem/ssh -tt flood alone: {zm / zp:.2f}")
    span = after["t"] - before["t"]
    cpu = (after["run_ns"] - before["run_ns"]) / 1e9
    wakeups = after["voluntary"] - before["voluntary"]
    print(f"idle with a call up: {100 * cpu / span:.4f}% of one core, {wakeups} wake-ups in {span:.1f} s "
          f"(goal 0){'' if alive else ' (zarnok ended!)'}")
    print(goal_line(ratio <= GOAL_FLOOD and wakeups == 0 and alive))
    return 0


if __name__ == "__main__":
    sys.exit(main())
