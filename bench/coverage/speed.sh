#!/usr/bin/env bash
# The anonymiser's speed on the coverage clips: input frames per second at 1280x720 on 1, 2, 4 and 8
# cores (taskset) and at 1920x1080 on 8 cores, medians of repeated runs (hyperfine).
#
#   bench/coverage/speed.sh --data DIR [options]   DIR as for run.sh (or set SENTINEX_FACEDATA2)
#   --pictures DIR     instead of --data: every picture named in DIR/faces.tsv
#   --build DIR        the build folder (default: build)
#   --work DIR         where the clips and outputs go (default: BUILD/coverage-speed)
#   --program PATH     what to time (default: BUILD/anonymise/sentinex-anonymise); it is run as
#                      PATH -i CLIP -o OUT.mkv --quiet
#   --runs N           runs per case (default 3)
#   --cores LIST       core counts for the 1280x720 clip (default 1,2,4,8)
#   --scenario NAME    the clip's camera (default shake: every kind of motion); --seconds S (default 10)
# Prints a table and writes it to WORK/speed.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
script=speed.sh
source "$root/bench/coverage/shared_options.sh"

program="" runs=3 cores="1,2,4,8" scenario="shake" seconds=10
own_option() {
  case "$1" in
    --program) need_value "$@"; program="$2"; taken=2 ;;
    --runs) need_value "$@"; runs="$2"; taken=2 ;;
    --cores) need_value "$@"; cores="$2"; taken=2 ;;
    --scenario) need_value "$@"; scenario="$2"; taken=2 ;;
    --seconds) need_value "$@"; seconds="$2"; taken=2 ;;
  esac
}
read_options 14 "$@"
work="${work:-$build/coverage-speed}"
program="${program:-$build/anonymise/sentinex-anonymise}"
command -v hyperfine >/dev/null || { echo "speed.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
[[ -x "$program" ]] || { echo "speed.sh: $program is not built" >&2; exit 1; }
mkdir -p "$work"

picture_source
for size in 1280x720 1920x1080; do
  if [[ ! -f "$work/$size/$scenario.mp4" ]]; then
    nice "$build/bench/coverage/coverage_clips" "${source_args[@]}" --scenarios "$scenario" --seconds "$seconds" \
      --size "$size" --out "$work/$size"
  fi
done
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  "$work/1280x720/$scenario.mp4")

# One case: a median over the runs, in input frames per second.
table="$work/speed.md"
printf '| input | cores | median s | input frames/s |\n|---|---|---|---|\n' > "$table"
measure() {
  local size="$1" n="$2" json="$work/hyperfine-$1-$2.json"
  hyperfine --runs "$runs" --warmup 0 --export-json "$json" --style basic \
    "taskset -c 0-$((n - 1)) $program -i $work/$size/$scenario.mp4 -o $work/out-$size-$n.mkv --quiet" >&2
  python3 - "$json" "$frames" "$size" "$n" >> "$table" <<'EOF'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
frames = int(sys.argv[2])
print(f"| {sys.argv[3]} | {sys.argv[4]} | {median:.2f} | {frames / median:.1f} |")
EOF
}
IFS=, read -r -a counts <<< "$cores"
for n in "${counts[@]}"; do measure 1280x720 "$n"; done
measure 1920x1080 "${counts[-1]}"
echo "$frames frames of $scenario, $(nproc) cores on the machine, $runs runs each"
cat "$table"
