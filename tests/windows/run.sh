#!/usr/bin/env bash
# The Windows stage of the test command, on the release's Windows zip: the Linux build's CPack
# cross-builds SentinexLens.dll and ffgl_host.exe with MinGW-w64 (in LINUX_BUILD_DIR/windows) and
# zips them. The stage unpacks the zip, checks what its DLL exports and imports, then runs the
# zip's own host and DLL under wine on a virtual X display (wine_checks.sh): the parameter list, the
# sample clip against the Linux build's frames, the GL state after every call, a photograph with
# its face under the bar, an unload without de-initialisation, and the error for video without ffmpeg.
# Usage: tests/windows/run.sh [LINUX_BUILD_DIR]   (default build; its tools are built when missing)
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
win=$linux/windows
start=$SECONDS

tools/ensure_packages.sh g++-mingw-w64-x86-64 wine64 xvfb xauth libstb-dev unzip python3-skimage

jobs=$(nproc)
# Configuring again finds the cross compiler when it was installed after the first configure.
cmake -S . -B "$linux" >/dev/null
cmake --build "$linux" -j"$jobs" --target SentinexLens ffgl_host make_clip compare_pictures >/dev/null
echo "-- the Windows zip (cross-building SentinexLens.dll and ffgl_host.exe)"
(cd "$linux" && cpack -G ZIP >/dev/null)
zip=$(ls "$linux"/packages/sentinex-lens-*-windows-x64.zip)
release=$win/release
rm -rf "$release" && mkdir -p "$release"
unzip -q -j "$zip" -d "$release"
ls -l "$release"
for f in SentinexLens.dll ffgl_host.exe README.txt; do
  [ -f "$release/$f" ] || { echo "FAIL: $zip holds no $f" >&2; exit 1; }
done

dll=$release/SentinexLens.dll
echo "-- exports and imports of $dll"
x86_64-w64-mingw32-objdump -p "$dll" >"$win/objdump.txt"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$win/objdump.txt" | awk 'NR > 1 && NF { print $NF }' |
          sort | tr '\n' ' ')
imports=$(awk '/DLL Name:/ { print tolower($3) }' "$win/objdump.txt" | sort -u | tr '\n' ' ')
echo "exports: $exports"
echo "imports: $imports"
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "FAIL: the DLL must export exactly plugMain and SetLogCallback" >&2
  exit 1
fi
# DLLs that every Windows has: the system, OpenGL and the C runtime; no libstdc++ or winpthread.
for dllName in $imports; do
  if ! [[ $dllName =~ ^(kernel32|user32|gdi32|opengl32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$ ]]; then
    echo "FAIL: the DLL imports $dllName, which Windows does not ship" >&2
    exit 1
  fi
done

# A plain C host of our own beside ffgl_host, built straight with the cross compiler.
x86_64-w64-mingw32-gcc-posix -O1 -Wall -static tests/windows/unload_probe.c -o "$win/unload_probe.exe"

wine=$(dpkg -L wine64 | grep -m1 '/wine64$')
# Wine's own prefix inside the build folder; no Mono or Gecko installer on its first start.
export WINEPREFIX=$(cd "$win" && pwd)/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes its server's folder in TMPDIR (wine-XXXXXX) and leaves it there: one of the stage's own.
wine_temp=$(mktemp -d)
trap 'rm -rf "$wine_temp"' EXIT
export TMPDIR=$wine_temp
xvfb-run -a tests/windows/wine_checks.sh "$wine" "$linux" "$win" "$release"
"$(dirname "$wine")/wineserver" -w || true
echo "-- Windows stage passed in $((SECONDS - start)) s"
