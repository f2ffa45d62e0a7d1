#!/usr/bin/env bash
# The anonymiser's memory over a long clip: makes a clip with ffmpeg (testsrc2 pictures and a sine
# tone, or the demo's sample clip looped) or takes one, runs the program on it while sampling its
# resident memory every second, and prints the memory once the second pass has settled (a quarter of
# the run after the pass starts) and at its end. Exits 1 when the end lies more than --allow MB above
# the settled figure: memory that grows with the clip's length.
#
#   bench/anonymise_memory.sh [--build DIR] [--size WxH] [--seconds S] [--allow MB]
#                             [--sample-clip | --clip FILE] [-- program options]
#   defaults: build, 1920x1080, 100 s at 30 frames/s, 20 MB
#   --sample-clip  the clip has faces: the demo's sample clip (make_clip: three photographs moving over
#                  a panned background) at --size, 300 frames (10 s) looped with ffmpeg to --seconds,
#                  with a sine tone; a one-hour 1080p file with faces is --sample-clip --seconds 3600
#   --clip FILE    run on FILE (--size and --seconds are not used)
#   Program options default to --min-face 200 on testsrc2 (the face search costs what it costs whatever
#   the memory, so the large faces keep the run short) and to none on the other clips.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build" size="1920x1080" seconds=100 allow=20 source="testsrc2" clip=""
script=anonymise_memory.sh
source "$root/bench/command_line.sh"
options=()
own_option() {
  case "$1" in
    --build) need_value "$@"; build="$2"; taken=2 ;;
    --size) need_value "$@"; size="$2"; taken=2 ;;
    --seconds) need_value "$@"; seconds="$2"; taken=2 ;;
    --allow) need_value "$@"; allow="$2"; taken=2 ;;
    --sample-clip) source="sample"; taken=1 ;;
    --clip) need_value "$@"; source="file" clip="$2"; taken=2 ;;
    --) options=("${@:2}"); taken=$# ;;  # the rest is the program's
  esac
}
read_command_line 16 own_option "$@"
((${#options[@]})) || [[ "$source" != testsrc2 ]] || options=(--min-face 200)
program="$build/anonymise/sentinex-anonymise"
[[ -x "$program" ]] || { echo "anonymise_memory.sh: $program is not built" >&2; exit 1; }
[[ "$source" != file || -f "$clip" ]] || { echo "anonymise_memory.sh: $clip is not a file" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
case "$source" in
  testsrc2)
    clip="$work/clip.mp4"
    ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=30" -f lavfi -i sine=frequency=440:sample_rate=48000 \
      -t "$seconds" -c:v libx264 -preset ultrafast -crf 23 -pix_fmt yuv420p -c:a aac -shortest "$clip" ;;
  sample)
    make_clip="$build/tools/make_clip/make_clip"
    [[ -x "$make_clip" ]] || { echo "anonymise_memory.sh: $make_clip is not built" >&2; exit 1; }
    "$make_clip" --size "$size" --frames 300 "$work/sample" >/dev/null
    # Ten seconds encoded once, then looped without encoding again: every loop starts on a key frame.
    ffmpeg -v error -framerate 30 -i "$work/sample/frame_%04d.png" -c:v libx264 -preset ultrafast -crf 23 \
      -pix_fmt yuv420p "$work/sample.mp4"
    rm -rf "$work/sample"
    clip="$work/clip.mp4"
    ffmpeg -v error -stream_loop -1 -i "$work/sample.mp4" -f lavfi -i sine=frequency=440:sample_rate=48000 \
      -t "$seconds" -map 0:v -map 1:a -c:v copy -c:a aac "$clip" ;;
esac
echo "anonymise_memory.sh: $clip, $(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
  -of csv=s=x:p=0 "$clip"), $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip") s"

# Samples: seconds since start, resident kB, and whether the output has been started (the second pass).
"$program" -i "$clip" -o "$work/out.mp4" --quiet "${options[@]}" &
pid=$!
start=$(date +%s.%N)
samples="$work/rss.tsv"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  written=$(find "$work" -maxdepth 1 -name '.out.mp4.partial-*' -size +100k | head -1)
  [[ -n "$rss" ]] && echo "$(date +%s.%N) $start $rss ${written:+2}" >> "$samples"
  sleep 1
done
wait "$pid"
python3 - "$samples" "$allow" <<'EOF'
import sys
rows = [l.split() for l in open(sys.argv[1])]
second = [(float(r[0]) - float(r[1]), int(r[2]) / 1024) for r in rows if len(r) > 3]
if len(second) < 8:
    sys.exit("anonymise_memory.sh: the second pass was too short to judge; give more --seconds")
settled = second[len(second) // 4][1]
end = second[-1][1]
first = max(int(r[2]) / 1024 for r in rows if len(r) == 3) if any(len(r) == 3 for r in rows) else 0
print(f"first pass peak {first:.0f} MB; second pass settled {settled:.0f} MB, at its end {end:.0f} MB "
      f"({end - settled:+.0f} MB over {second[-1][0] - second[len(second) // 4][0]:.0f} s)")
sys.exit(1 if end - settled > float(sys.argv[2]) else 0)
EOF
