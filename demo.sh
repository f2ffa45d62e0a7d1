#!/usr/bin/env bash
# One command for the demo on Debian 12: installs what is missing, builds the plugin and the tools,
# makes the sample clip and runs the effect over it with the headless host.
# Writes out/demo.mp4 and stills out/demo_0001.png … (one every two seconds).
#
# The host paces frames at the clip rate (30 fps) because the effect keeps its own real-time clock.
# Where a frame takes longer than 1/30 s (software OpenGL on few cores) the effect's clock runs
# ahead of the clip: its motion smoothing and moving dashes then look faster than in real time.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

# What the plugin, the host and make_clip need; the parts whose packages are missing (tests, trainer,
# OBS module) are left out of the build with a message and built once their packages are there.
tools/ensure_packages.sh g++ make cmake pkg-config libegl-dev libopengl-dev libglew-dev libegl-mesa0 libgl1-mesa-dri \
  libstb-dev ffmpeg python3-skimage

# The one build folder of every command.
build=build
config=$(cmake -S . -B "$build")
grep '^-- Leaving out' <<<"$config" || true
cmake --build "$build" -j"$(nproc)" --target SentinexLens ffgl_host make_clip

mkdir -p out
make_clip="$build/tools/make_clip/make_clip"
# The clip is the same every time: make it again only when make_clip changed.
if [[ ! -f out/clip/made || "$make_clip" -nt out/clip/made ]]; then
  rm -rf out/clip
  "$make_clip" --size 1280x720 --frames 240 out/clip
  touch out/clip/made
fi

rm -f out/demo_[0-9][0-9][0-9][0-9].png
# A showreel: every censor kind in turn (0.8 s each), the four line layouts (2 s each) and a new
# outline look every two seconds.
censor_kinds=("Gaussian" "Box" "Lens Bokeh" "Zoom" "Motion" "Spin" "Frosted Glass" "Pixelate" "Hex Pixelate"
              "Black Bar")
looks=()
for i in "${!censor_kinds[@]}"; do
  looks+=(--set-at "$(awk "BEGIN{print $i*0.8}"):Censor Type=${censor_kinds[$i]}")
done
"$build/tools/ffgl_host/ffgl_host" "$build/SentinexLens.so" \
  -i 'out/clip/frame_%04d.png' --matte 'out/clip/matte_%04d.png' --fps 30 \
  --backdrop input -o out/demo.mp4 -o 'out/demo_%04d.png' --png-every 60 --progress \
  --set "Target=Faces" --set "Min Face Size=0" --set "Style=Corners" --set "Label Size=1.5" \
  --set "Censor=Inside Boxes" --set "Lines=Chain" --set "Link=Any" "${looks[@]}" \
  --set-at "2:Lines=Web" --set-at "2:Style=Box" --set-at "2:Frame Shape=Circle" \
  --set-at "4:Lines=Hub" --set-at "4:Style=Dashed" --set-at "4:Frame Shape=Hexagon" --set-at "4:Box Fill=0.2" \
  --set-at "6:Lines=All" --set-at "6:Target=Both" --set-at "6:Style=Tracker" --set-at "6:Frame Shape=Rounded Rect" \
  --set-at "6:Face Color=#FF3344"

echo "demo: wrote out/demo.mp4 and out/demo_0001.png … out/demo_0004.png"
