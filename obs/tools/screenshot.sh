#!/usr/bin/env bash
# Screenshots of the filter in a real OBS Studio window under Xvfb: the program with the filtered
# picture (docs/obs-output.png) and the filter's dialog with its properties and preview
# (docs/obs-properties.png). OBS runs from a throw-away configuration with the module installed in
# its user plugin folder, a scripted scene collection and profile; ffmpeg's x11grab takes the shots.
# Usage: obs/tools/screenshot.sh [BUILD_DIR]   (needs obs-studio, xvfb, xauth, ffmpeg, python3-skimage)
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${1:-build}
plugin="$repo/$build/obs/plugins/sentinex-lens"
[ -f "$plugin/bin/64bit/sentinex-lens.so" ] || { echo "build the module first: cmake --build $build --target sentinex-lens" >&2; exit 1; }
picture=/usr/lib/python3/dist-packages/skimage/data/astronaut.png

work=$(mktemp -d -t sentinex-obs-shot-XXXXXX)
trap 'rm -rf "$work"' EXIT
config="$work/config/obs-studio"
mkdir -p "$config/plugins" "$config/basic/profiles/Sentinex" "$config/basic/scenes"
# Installed exactly as the README says: the plugin folder under the user's OBS configuration.
cp -r "$plugin" "$config/plugins/"

cat > "$config/global.ini" <<INI
[General]
FirstRun=true
LastVersion=486539266
[Basic]
Profile=Sentinex
ProfileDir=Sentinex
SceneCollection=Sentinex
SceneCollectionFile=Sentinex
INI
cat > "$config/basic/profiles/Sentinex/basic.ini" <<INI
[General]
Name=Sentinex
[Video]
BaseCX=512
BaseCY=512
OutputCX=512
OutputCY=512
FPSType=0
FPSCommon=30
INI
cat > "$config/basic/scenes/Sentinex.json" <<JSON
{
  "name": "Sentinex",
  "current_scene": "Scene",
  "current_program_scene": "Scene",
  "scene_order": [{"name": "Scene"}],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Scene", "settings": {"items": [
      {"name": "Astronaut", "visible": true, "pos": {"x": 0.0, "y": 0.0}, "scale": {"x": 1.0, "y": 1.0}}]}},
    {"id": "image_source", "versioned_id": "image_source", "name": "Astronaut",
     "settings": {"file": "$picture"},
     "filters": [{"id": "sentinex_lens_filter", "versioned_id": "sentinex_lens_filter", "name": "Sentinex Lens",
                  "settings": {"Censor": "Inside Boxes", "Censor Type": "Black Bar"}}]}
  ],
  "modules": {"scripts-tool": [{"path": "$repo/obs/tools/open_filters.lua", "settings": {"flag": "$work/open"}}]}
}
JSON

# Inside the X server: start OBS, shoot the program, ask the script for the filters dialog, shoot it.
cat > "$work/shoot.sh" <<SHOOT
XDG_CONFIG_HOME="$work/config" obs --multi --disable-missing-files-check --collection Sentinex --profile Sentinex \
  >"$work/obs.log" 2>&1 &
obs_pid=\$!
sleep ${SHOT_WAIT:-20}
ffmpeg -loglevel error -y -f x11grab -video_size 1080x732 -i "\$DISPLAY" -frames:v 1 "$repo/docs/obs-output.png"
touch "$work/open"
sleep 8
ffmpeg -loglevel error -y -f x11grab -video_size 1080x732 -i "\$DISPLAY" -frames:v 1 "$repo/docs/obs-properties.png"
kill \$obs_pid
wait \$obs_pid || true
SHOOT
xvfb-run -a -s "-screen 0 1440x900x24" bash "$work/shoot.sh"
grep -E "sentinex|error" "$work/obs.log" || true
echo "wrote docs/obs-output.png and docs/obs-properties.png"
