#!/usr/bin/env bash
# Builds the fuzz targets (every fuzz/*_fuzz.cpp) with clang's libFuzzer, ASan and UBSan into
# build-fuzz/ and runs each for a while, several side by side.
#   fuzz/run.sh [-j JOBS] [seconds per target, default 60] [target name ...]
# Each target keeps its corpus in build-fuzz/corpus/NAME and its output in build-fuzz/logs/NAME.log.
# A target that finds a crash, a leak, a hang or undefined behaviour fails the run: its report
# and the input that reproduces it (build-fuzz/crashes/NAME-...) are printed, and the exit
# status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = -j ]; then
  jobs=$2
  shift 2
fi
seconds=${1:-60}
shift || true
out=build-fuzz

# The program's library and the targets, built as the rest of the program is (CMake), with clang.
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
[ -f "$out/CMakeCache.txt" ] || CXX=clang++ cmake -S . -B "$out" "${gen[@]}" -DZARNOK_FUZZ=ON \
  -DZARNOK_BUILD_TESTS=OFF -DZARNOK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  cmake --build "$out" -j "$jobs" --target fuzz_targets
  targets=($(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//'))
else
  cmake --build "$out" -j "$jobs" --target "${targets[@]}"
fi

mkdir -p "$out/logs" "$out/crashes"
# One target for the given time. Its exit status is libFuzzer's: 0 when the time ran out quietly.
run_target() {
  local name=$1 out=$2 seconds=$3
  mkdir -p "$out/corpus/$name"
  rm -f "$out/crashes/$name"-*
  if "$out/$name" -max_total_time="$seconds" -max_len=4096 -timeout=30 -rss_limit_mb=2048 \
       -artifact_prefix="$out/crashes/$name-" "$out/corpus/$name" >"$out/logs/$name.log" 2>&1; then
    echo "fuzz: $name: clean for ${seconds} s"
  else
    echo "fuzz: $name: FAILED"
    return 1
  fi
}
export -f run_target
start=$SECONDS
echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$out" "$seconds" || status=1

failed=0
for name in "${targets[@]}"; do
  if ! grep -q '^Done [0-9]* runs in' "$out/logs/$name.log" 2>/dev/null; then
    failed=$((failed + 1))
    echo
    log=$out/logs/$name.log
    echo "=== fuzz target $name failed; its report from $log:"
    # From the sanitizer's or libFuzzer's first word on the finding, or else the end of the log.
    first=$(grep -n -m1 -E 'ERROR: |runtime error: |ALARM: ' "$log" | cut -d: -f1 || true)
    if [ -n "$first" ]; then tail -n +"$first" "$log" | head -n 80; else tail -n 40 "$log"; fi
    for input in "$out/crashes/$name"-*; do
      [ -e "$input" ] && echo "=== reproducer: $input   (run: $out/$name $input)"
    done
  fi
done
echo "fuzz: $failed of ${#targets[@]} targets failed, in $((SECONDS - start)) s"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
