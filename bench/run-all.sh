#!/usr/bin/env bash
# Runs every benchmark: the tmux-driven ones (display throughput, frame writes, keystroke
# latency, idle CPU, the built-in modem against a tcp: line and its SSH calls against OpenSSH,
# network floods, start-up, binary send) against the release build, then every bench_* program.
# Builds the release build first when it is missing or out
# of date. BUILD=dir picks another build folder.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
PY=/usr/bin/python3

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  gen=$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
  cmake -S . -B "$BUILD" $gen -DCMAKE_BUILD_TYPE=Release || exit 1
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
if [ "$type" != "Release" ]; then
  echo "warning: $BUILD is a '$type' build; the figures are only meaningful for Release" >&2
fi
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" || exit 1
export ZARNOK_BIN="$PWD/$BUILD/zarnok"

failed=()
results=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() {
  local name=$1
  shift
  echo
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (exit $rc)")
  else
    local verdict
    verdict=$(grep -E '^GOAL (MET|MISSED)' "$log" | tail -1)
    [ -n "$verdict" ] && results+=("$name: $verdict")
  fi
}

run display_throughput "$PY" bench/display_throughput.py
run display_throughput_ansi "$PY" bench/display_throughput.py --floods colour,cursor --zarnok-args=--ansi
run frame_writes "$PY" bench/frame_writes.py
run keystroke_latency "$PY" bench/keystroke_latency.py
run idle_cpu "$PY" bench/idle_cpu.py
run modem_vs_tcp "$PY" bench/modem_vs_tcp.py
run network_flood "$PY" bench/network_flood.py
run startup_time "$PY" bench/startup_time.py
run modem_ssh_vs_openssh "$PY" bench/modem_ssh_vs_openssh.py
run binary_send "$PY" bench/binary_send.py
run xmodem_transfer "$PY" bench/xmodem_transfer.py
run zmodem_transfer "$PY" bench/zmodem_transfer.py
for prog in "$BUILD"/bench/bench_*; do
  [ -x "$prog" ] || continue
  run "$(basename "$prog")" "$prog"
done

echo
echo "=== summary"
for r in "${results[@]}"; do echo "$r"; done
for f in "${failed[@]}"; do echo "FAILED: $f"; done
[ ${#failed[@]} -eq 0 ]
