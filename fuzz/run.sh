#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus ASan and UBSan) and runs each for a while.
#   fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -DZARNOK_VERSION=\"fuzz\")
common=(platform/error.cpp platform/text_screen.cpp platform/cp437.cpp platform/host/key_decoder.cpp
        platform/disk.cpp platform/disk_text_files.cpp platform/disk_record_files.cpp platform/file_pattern.cpp
        config/key_record.cpp dialing/directory_record.cpp transfer/file_spec.cpp core/console_text.cpp
        platform/sound.cpp platform/modem/*.cpp platform/sim/sim_network.cpp platform/serial_port.cpp
        platform/faults.cpp core/ansi_display.cpp)
for target in fuzz/*_fuzz.cpp; do
  name=$(basename "$target" .cpp)
  echo "=== $name"
  clang++ "${flags[@]}" "$target" "${common[@]}" -ltelnet -o "$out/$name"
  mkdir -p "$out/corpus-$name"
  "$out/$name" -max_total_time="$seconds" -max_len=4096 "$out/corpus-$name"
done
