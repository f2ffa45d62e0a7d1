#!/usr/bin/env bash
# The release stage of the test command: `cmake --build BUILD --target package` writes the three
# downloads into BUILD/packages; the Linux archive is unpacked and its own host runs its own plugin
# over a photograph, which must come out as the build's host draws it. (The OBS and Windows stages
# check the Debian package and the Windows zip the same way.) Prints the packages' sizes.
# Usage: tests/release/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

tools/ensure_packages.sh python3-skimage
cmake --build "$build" -j"$(nproc)" --target package >/dev/null
packages=$build/packages
archive=$(ls "$packages"/sentinex-lens-*-linux-x86_64.tar.gz)
check=$packages/check
rm -rf "$check" && mkdir -p "$check"
tar -xzf "$archive" -C "$check"
unpacked=$check/$(basename "$archive" .tar.gz)
for f in README.txt SentinexLens.so ffgl_host obs/sentinex-lens/bin/64bit/sentinex-lens.so \
         obs/sentinex-lens/bin/64bit/SentinexLens.so obs/sentinex-lens/data/locale/en-US.ini; do
  [ -f "$unpacked/$f" ] || { echo "FAIL: $archive holds no $f" >&2; exit 1; }
done
photo=(-i /usr/lib/python3/dist-packages/skimage/data/astronaut.png --quiet --set "Censor=Inside Boxes"
       --set "Censor Type=Black Bar" --set "Min Face Size=0")
"$unpacked/ffgl_host" "$unpacked/SentinexLens.so" "${photo[@]}" -o "$check/archive.png"
"$build/tools/ffgl_host/ffgl_host" "$build/SentinexLens.so" "${photo[@]}" -o "$check/build.png"
# A box that settled a pixel apart differs along its edges only; a missing bar would be 3 % of the picture.
"$build/tools/compare_pictures/compare_pictures" --tolerance 2 --max-share 0.01 "$check/archive.png" "$check/build.png" ||
  { echo "FAIL: the archive's host and plugin draw the photograph differently" >&2; exit 1; }
echo "-- the release packages"
ls -l "$packages"/*.tar.gz "$packages"/*.deb "$packages"/*.zip | awk '{ printf "%10d bytes  %s\n", $5, $NF }'
