#!/usr/bin/env bash
# Runs the Windows zip's host and plugin under wine (started by run.sh inside xvfb-run).
# Usage: wine_checks.sh WINE LINUX_BUILD_DIR WINDOWS_BUILD_DIR RELEASE_DIR (the unpacked zip)
set -euo pipefail
wine=$1
linux=$(cd "$2" && pwd)
win=$(cd "$3" && pwd)
release=$(cd "$4" && pwd)
work=$win/windows-check
rm -rf "$work"
mkdir -p "$work/clip" "$work/sequence" "$work/linux" "$work/windows"
cd "$work"
# Wine hands arguments over as they are: the Windows programs get paths relative to this folder.
cp -r "$release" release

linuxHost=("$linux/tools/ffgl_host/ffgl_host" "$linux/SentinexLens.so")
windowsHost=("$wine" release/ffgl_host.exe release/SentinexLens.dll)

echo "-- --info under wine"
"${windowsHost[@]}" --info >info-windows.txt 2>wine-start.txt || { cat wine-start.txt >&2; exit 1; }
"${linuxHost[@]}" --info >info-linux.txt
tr -d '\r' <info-windows.txt >info-windows-lf.txt
grep -q '^Parameters (44):$' info-windows-lf.txt || { echo "FAIL: --info does not list 44 parameters" >&2; exit 1; }
diff -u info-linux.txt info-windows-lf.txt || { echo "FAIL: the builds describe the plugin differently" >&2; exit 1; }

# The effect keeps its own clock and detects on a worker thread, so which detection a frame shows
# depends on timing. Each clip frame is therefore held for 10 frames at 5 frames/s: every frame steps
# the clock by at least 0.2 s, so fade-ins finish in one frame, no smoothing or prediction moves the
# boxes, a lost target goes after two missed detections, and the time-driven data lines are off.
# The last two frames of each hold show only that picture's detections, on both builds alike.
echo "-- the sample clip through both builds"
"$linux/tools/make_clip/make_clip" --size 640x360 --frames 19 clip >/dev/null
clipFrames=(1 7 13 19)
hold=10
n=0
for f in "${clipFrames[@]}"; do
  for ((r = 0; r < hold; ++r)); do
    n=$((n + 1))
    ln -s "../clip/frame_$(printf %04d "$f").png" "sequence/frame_$(printf %04d "$n").png"
    ln -s "../clip/matte_$(printf %04d "$f").png" "sequence/matte_$(printf %04d "$n").png"
  done
done
settings=(--size 640x360 --fps 5 --quiet --check-state --strict
          --set "Target=Both" --set "Smoothing=0" --set "Prediction=0" --set "Hold=0" --set "Detect Size=480"
          --set "Lines=Off" --set "Censor=Inside Boxes" --set "Censor Type=Gaussian")
input=(-i sequence/frame_%04d.png --matte sequence/matte_%04d.png)
"${linuxHost[@]}" "${input[@]}" -o linux/out_%02d.png "${settings[@]}"
"${windowsHost[@]}" "${input[@]}" -o windows/out_%02d.png "${settings[@]}"
pairs=()
for ((k = 1; k <= ${#clipFrames[@]}; ++k)); do
  for r in $((hold - 1)) "$hold"; do
    name=out_$(printf %02d $(((k - 1) * hold + r))).png
    pairs+=("linux/$name" "windows/$name")
  done
done
"$linux/tools/compare_pictures/compare_pictures" --tolerance 2 --max-share 0.001 "${pairs[@]}" ||
  { echo "FAIL: the Windows build draws the clip differently" >&2; exit 1; }

echo "-- a photograph through the zip's host: the face under the bar, as on Linux"
cp /usr/lib/python3/dist-packages/skimage/data/astronaut.png photo.png
photo=(-i photo.png --set "Censor=Inside Boxes" --set "Censor Type=Black Bar" --set "Min Face Size=0" --quiet)
"${linuxHost[@]}" "${photo[@]}" -o photo-linux.png
"${windowsHost[@]}" "${photo[@]}" -o photo-windows.png
# A box that settled a pixel apart differs along its edges only; a missing bar would be 3 % of the picture.
"$linux/tools/compare_pictures/compare_pictures" --tolerance 2 --max-share 0.01 photo-linux.png photo-windows.png ||
  { echo "FAIL: the Windows build censors the photograph differently" >&2; exit 1; }

echo "-- unloading without de-initialising"
# Wine's exit status after a fault in another thread is not reliable; its report on stderr is.
status=0
timeout 120 "$wine" ../unload_probe.exe release/SentinexLens.dll 2>unload-errors.txt || status=$?
if [ "$status" -ne 0 ] || grep -q 'Unhandled' unload-errors.txt; then
  head -5 unload-errors.txt >&2
  echo "FAIL: the plugin did not unload cleanly without de-initialisation (exit $status)" >&2
  exit 1
fi

echo "-- a plugin DLL cut short (an interrupted copy)"
# Windows' loader checks a DLL's sections against the file itself: the host reports its refusal.
head -c 131072 release/SentinexLens.dll >cut.dll
status=0
"$wine" release/ffgl_host.exe cut.dll -i photo.png --quiet 2>cut-error.txt || status=$?
tr -d '\r' <cut-error.txt
if [ "$status" -ne 1 ] || ! grep -q 'cannot load the plugin' cut-error.txt || grep -q 'Unhandled' cut-error.txt; then
  echo "FAIL: expected a one-line refusal of a DLL cut short (exit $status)" >&2
  exit 1
fi

echo "-- video without ffmpeg on the PATH"
: >empty.mp4
status=0
"${windowsHost[@]}" -i empty.mp4 -o video.png 2>video-error.txt || status=$?
tr -d '\r' <video-error.txt
if [ "$status" -ne 1 ] || ! grep -q 'cannot run ffprobe.*PATH' video-error.txt; then
  echo "FAIL: expected a clear error for video without ffprobe (exit $status)" >&2
  exit 1
fi
