#!/usr/bin/env bash
# Builds the detection fuzz target with clang (libFuzzer, ASan, UBSan) in its own build directory
# and runs it for the given number of seconds (default 60). Exits non-zero when the fuzzer finds a
# crash, a sanitizer report or a disagreement between the two scans; the input that caused it is
# left in the build directory as crash-*.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSENTINEX_FUZZ=ON -DSENTINEX_SANITIZE=address \
  -DSENTINEX_TESTS=OFF -DSENTINEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j2 --target fuzz_detect

corpus="$build/fuzz_detect_corpus"
mkdir -p "$corpus"
"$build/tools/fuzz_detect/fuzz_detect" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" "$corpus"
