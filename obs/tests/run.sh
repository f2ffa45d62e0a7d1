#!/usr/bin/env bash
# The OBS stage: builds the OBS Studio module and runs it inside real libobs under Xvfb; then, for a
# build without sanitizers, makes the release's Debian package and checks it: its files go where
# Debian's OBS keeps its own plugins, and OBS finds and loads the filter from there.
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

grep -q '^SENTINEX_SANITIZE:STRING=$' "$build/CMakeCache.txt" || exit 0
echo "-- the Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/obs-sentinex-lens_*.deb)
dpkg-deb -c "$deb" | awk '{ print $6 }'
# Where OBS keeps its own system plugins and their data: its image source's folders.
plugins=$(dirname "$(dpkg -L obs-studio | grep -m1 '/obs-plugins/image-source.so$')")
data=$(dirname "$(dirname "$(dpkg -L obs-studio | grep -m1 '/obs-plugins/image-source/locale$')")")
expected="./usr/share/doc/obs-sentinex-lens/README
.$data/sentinex-lens/locale/en-US.ini
.$plugins/sentinex-lens.so
.$plugins/sentinex-lens/SentinexLens.so"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$files" != "$(sort <<<"$expected")" ]; then
  echo "FAIL: $deb holds other files than OBS's system plugin folders expect:" >&2
  diff <(sort <<<"$expected") <(echo "$files") >&2 || true
  exit 1
fi
root=$build/obs/installed
rm -rf "$root" && dpkg-deb -x "$deb" "$root"
run "$build/obs/tests/obs_filter_test" --installed-under "$(cd "$root" && pwd)" \
  --gtest_filter='InstalledPackage.*:ObsFilter.RegisteredUnderANameWithSentinex:ObsFilter.BlackBarCoversTheFaceAsTheHeadlessHostDoes'
