#!/usr/bin/env bash
# Builds Sentinex Lens and runs every test: a normal build, an AddressSanitizer/UBSan build and a
# ThreadSanitizer build of the detection, anonymiser and hostile-host tests, a bounded fuzz run of
# the detector, the OBS module in real libobs, and the Windows build (cross-built with MinGW-w64, run
# under wine).
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

# Everything of every stage, so that the first build already holds every part (the OBS module and
# benchmark, the trainer, the Windows zip); a part that cannot be built is an error here.
tools/ensure_packages.sh g++ clang make cmake pkg-config libegl-dev libopengl-dev libglew-dev libegl-mesa0 libgl1-mesa-dri \
  libgtest-dev libbenchmark-dev libstb-dev zlib1g-dev libclang-rt-14-dev ffmpeg python3-skimage liblzma-dev xz-utils \
  libobs-dev obs-studio xvfb xauth libx11-dev g++-mingw-w64-x86-64 wine64 \
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev

jobs=$(nproc)
# Mesa's software rasteriser: one thread per core is plenty and keeps timing sane on shared machines.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

# Each stage names what it runs and ends with a line saying what it ran; any failure stops the script.
stage() { echo; echo "== $*"; }
ran() { echo "-- ran: $*"; }
# Runs a command with a temporary directory of its own, which must be empty again after it: tests
# remove what they make (ctest checks its tests the same way, in build*/tests/temp).
scratch=$PWD/build/stage-temp
with_own_temp() {
  rm -rf "$scratch" && mkdir -p "$scratch"
  TMPDIR=$scratch TEST_TMPDIR=$scratch "$@"
  local left
  left=$(ls -A "$scratch")
  [[ -z $left ]] || { echo "FAIL: $* left in its temporary directory $scratch: $left" >&2; exit 1; }
}

stage "build and test (RelWithDebInfo, every test binary)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENTINEX_TESTS=ON -DSENTINEX_BENCH=ON -DSENTINEX_TOOLS=ON \
  -DSENTINEX_REQUIRE_ALL=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --no-tests=error)
ran "ctest in build/: $(cd build && ctest -N | tail -1)"

stage "AddressSanitizer + UBSan (Debug, every test binary)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSENTINEX_SANITIZE=address -DSENTINEX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Leak checks run with llvmpipe rasterising on the calling thread: with its own rasteriser threads
# alive at exit, LeakSanitizer's scan of them sometimes crashes or misses the driver's pointers to
# its textures and reports them lost. Our allocations are scanned the same either way.
leak_check=(env LP_NUM_THREADS=0 ASAN_OPTIONS=detect_leaks=1)
(cd build-asan && "${leak_check[@]}" ctest --output-on-failure --no-tests=error)
ran "ctest in build-asan/ with leak detection: $(cd build-asan && ctest -N | tail -1)"

stage "ThreadSanitizer (detection tests: the worker and its threads; the anonymiser's face finding on many threads; the hostile host's two GL threads)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENTINEX_SANITIZE=thread -DSENTINEX_BENCH=OFF \
  -DSENTINEX_TOOLS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target test_detect test_anonymise test_hostile_host
tsan=(env TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/support/tsan_suppressions.txt")
with_own_temp "${tsan[@]}" build-tsan/tests/test_detect
with_own_temp "${tsan[@]}" build-tsan/tests/test_anonymise
with_own_temp "${tsan[@]}" build-tsan/tests/test_hostile_host
ran "build-tsan/tests/test_detect, test_anonymise and test_hostile_host under ThreadSanitizer"

stage "fuzzing the detector (libFuzzer, ${FUZZ_SECONDS:-60} s)"
tools/fuzz_detect/run.sh "${FUZZ_SECONDS:-60}"
ran "tools/fuzz_detect/run.sh for ${FUZZ_SECONDS:-60} s"

stage "OBS Studio module in real libobs (Xvfb), normal and AddressSanitizer/LeakSanitizer builds"
obs_start=$SECONDS
with_own_temp obs/tests/run.sh build
with_own_temp "${leak_check[@]}" obs/tests/run.sh build-asan
ran "obs/tests/run.sh in build/ and build-asan/, the Debian package in OBS's system folders ($((SECONDS - obs_start)) s)"

stage "Windows build under wine (cross-built DLL and host on Xvfb)"
with_own_temp tests/windows/run.sh build
ran "tests/windows/run.sh: the zip's exports and imports, --info, the sample clip and a photograph against the Linux build"

stage "release packages (cmake --build build --target package)"
with_own_temp tests/release/run.sh build
ran "tests/release/run.sh: the Linux archive's host and plugin over a photograph; the packages' sizes"

echo
echo "All test stages passed."
