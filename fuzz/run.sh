#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus ASan and UBSan) and runs each for a while.
#   fuzz/run.sh [seconds per target, default 60] [target name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -DZARNOK_VERSION=\"fuzz\")
common=(platform/error.cpp platform/text_screen.cpp platform/cp437.cpp platform/host/key_decoder.cpp
        platform/disk.cpp platform/disk_text_files.cpp platform/disk_record_files.cpp platform/file_pattern.cpp
        config/key_record.cpp dialing/directory_record.cpp transfer/file_spec.cpp core/base/console_text.cpp
        platform/sound.cpp platform/modem/*.cpp platform/sim/sim_network.cpp platform/serial_port.cpp
        platform/faults.cpp platform/tune_player.cpp core/display/ansi_display.cpp)
# The targets that show received text run the program's own code: all of it but the host, built
# once into objects.
program_objects() {
  local sources=($(ls core/*.cpp core/base/*.cpp core/display/*.cpp transfer/*.cpp config/*.cpp dialing/*.cpp platform/*.cpp platform/sim/sim_line.cpp |
                   grep -v '^core/main.cpp$'))
  mkdir -p "$out/obj"
  printf '%s\n' "${sources[@]}" | xargs -P 4 -I{} sh -c \
    'o="$0/obj/$(echo {} | tr / _).o"; [ "$o" -nt {} ] || clang++ "$@" -fsanitize=fuzzer-no-link -c {} -o "$o"' \
    "$out" "${flags[@]/-fsanitize=fuzzer,address,undefined/-fsanitize=address,undefined}"
  ls "$out"/obj/*.o
}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//'))
for name in "${targets[@]}"; do
  target=fuzz/$name.cpp
  echo "=== $name"
  if grep -q received_text_harness.h "$target"; then
    mapfile -t objects < <(program_objects)
    clang++ "${flags[@]}" "$target" "${objects[@]}" -o "$out/$name"
  else
    # A target that drives more of the program names its sources on a "// sources:" line.
    extra=()
    for pattern in $(sed -n 's|^// sources: ||p' "$target"); do
      for f in $pattern; do
        case " ${common[*]} " in *" $f "*) ;; *) [ "$f" = core/main.cpp ] || extra+=("$f") ;; esac
      done
    done
    clang++ "${flags[@]}" "$target" "${common[@]}" "${extra[@]}" -ltelnet -lpthread -o "$out/$name"
  fi
  mkdir -p "$out/corpus-$name"
  "$out/$name" -max_total_time="$seconds" -max_len=4096 "$out/corpus-$name"
done
