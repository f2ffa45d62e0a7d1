#!/usr/bin/env bash
# The Windows stage of the test command. Cross-builds SentinexLens.dll and ffgl_host.exe with
# MinGW-w64 (build-win), checks what the DLL exports and imports, then runs both under wine on a
# virtual X display (wine_checks.sh): the parameter list, the sample clip against the Linux build's
# frames, the GL state after every call, an unload without de-initialisation, and the error for
# video without ffmpeg.
# Usage: tests/windows/run.sh [LINUX_BUILD_DIR]   (default build; its tools are built when missing)
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
win=build-win
start=$SECONDS

tools/ensure_packages.sh g++-mingw-w64-x86-64 wine64 xvfb xauth libstb-dev

jobs=$(nproc)
echo "-- cross-building SentinexLens.dll and ffgl_host.exe"
cmake --no-warn-unused-cli -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$win" -j"$jobs" --target SentinexLens ffgl_host
cmake --build "$linux" -j"$jobs" --target SentinexLens ffgl_host make_clip compare_pictures >/dev/null

dll=$win/SentinexLens.dll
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
export WINEPREFIX=$PWD/$win/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a tests/windows/wine_checks.sh "$wine" "$linux" "$win"
"$(dirname "$wine")/wineserver" -w || true
echo "-- Windows stage passed in $((SECONDS - start)) s"
