#!/usr/bin/env bash
# The OBS stage: builds the OBS Studio module and runs it inside real libobs under Xvfb.
# Usage: obs/tests/run.sh [BUILD_DIR] [extra cmake -D options...]; a build configured with
# -DSENTINEX_SANITIZE=address runs it under AddressSanitizer and LeakSanitizer.
# Installs libobs-dev, obs-studio and Xvfb when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
shift || true

tools/ensure_packages.sh libobs-dev obs-studio xvfb xauth libx11-dev libgtest-dev python3-skimage

# Configuring again picks up libobs when it was installed after the first configure.
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" --target sentinex-lens obs_filter_test ffgl_host

run() { xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }
run "$build/obs/tests/obs_filter_test"
run "$build/obs/tests/obs_filter_test" --without-effect-library --gtest_filter='WithoutEffectLibrary.*'
run "$build/obs/tests/obs_filter_test" --with-cut-short-effect-library --gtest_filter='CutShortEffectLibrary.*'
