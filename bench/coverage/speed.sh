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
#   --clip FILE        time this clip instead (no --data needed; repeat for more), at every core count
#   --against PATH     also time PATH (another build, e.g. of main), run by run in turn with the
#                      program (A B A B ...), and give the median of the pair-by-pair time ratios
# Prints a table and writes it to WORK/speed.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
script=speed.sh
source "$root/bench/coverage/shared_options.sh"

program="" runs=3 cores="1,2,4,8" scenario="shake" seconds=10 against="" clips=()
own_option() {
  case "$1" in
    --program) need_value "$@"; program="$2"; taken=2 ;;
    --runs) need_value "$@"; runs="$2"; taken=2 ;;
    --cores) need_value "$@"; cores="$2"; taken=2 ;;
    --scenario) need_value "$@"; scenario="$2"; taken=2 ;;
    --seconds) need_value "$@"; seconds="$2"; taken=2 ;;
    --clip) need_value "$@"; clips+=("$2"); pictures_optional=1; taken=2 ;;
    --against) need_value "$@"; against="$2"; taken=2 ;;
  esac
}
read_options 17 "$@"
work="${work:-$build/coverage-speed}"
program="${program:-$build/anonymise/sentinex-anonymise}"
command -v hyperfine >/dev/null || { echo "speed.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
[[ -x "$program" ]] || { echo "speed.sh: $program is not built" >&2; exit 1; }
mkdir -p "$work"

[[ -z "$against" || -x "$against" ]] || { echo "speed.sh: $against is not built" >&2; exit 1; }

frameCount() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# Run by run in turn, so that both see the same load on a shared machine: each one's median in
# seconds and the median of the ratios of the pairs (program over against).
paired() {
  local clip="$1" n="$2" out="$3"
  python3 - "$runs" "$n" "$program" "$against" "$clip" "$out" <<'EOF'
import statistics, subprocess, sys, time
runs, n, a, b, clip, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
def once(program):
    start = time.monotonic()
    subprocess.run(["taskset", "-c", f"0-{n - 1}", program, "-i", clip, "-o", out, "--quiet"], check=True)
    return time.monotonic() - start
ta, tb = [], []
for _ in range(runs):
    ta.append(once(a))
    tb.append(once(b))
print(statistics.median(ta), statistics.median(tb), statistics.median(x / y for x, y in zip(ta, tb)))
EOF
}

table="$work/speed.md"
if [[ -n "$against" ]]; then
  printf '| input | cores | median s | input frames/s | against: median s | input frames/s | time ratio |\n' > "$table"
  printf '|---|---|---|---|---|---|---|\n' >> "$table"
else
  printf '| input | cores | median s | input frames/s |\n|---|---|---|---|\n' > "$table"
fi
# One case: a median over the runs, in input frames per second.
measure() {
  local clip="$1" n="$2" name="$3" frames out
  frames=$(frameCount "$clip")
  out="$work/out-$name-$n.mkv"
  if [[ -n "$against" ]]; then
    local a b ratio
    read -r a b ratio < <(paired "$clip" "$n" "$out")
    python3 -c "import sys; a, b, r, f = map(float, sys.argv[1:5]); print(f'| {sys.argv[5]} | {sys.argv[6]} | {a:.2f} | {f / a:.1f} | {b:.2f} | {f / b:.1f} | {r:.2f} |')" \
      "$a" "$b" "$ratio" "$frames" "$name" "$n" >> "$table"
    return
  fi
  local json="$work/hyperfine-$name-$n.json"
  hyperfine --runs "$runs" --warmup 0 --export-json "$json" --style basic \
    "taskset -c 0-$((n - 1)) $program -i $clip -o $out --quiet" >&2
  python3 - "$json" "$frames" "$name" "$n" >> "$table" <<'EOF'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
frames = int(sys.argv[2])
print(f"| {sys.argv[3]} | {sys.argv[4]} | {median:.2f} | {frames / median:.1f} |")
EOF
}
IFS=, read -r -a counts <<< "$cores"
if ((${#clips[@]})); then
  for clip in "${clips[@]}"; do
    for n in "${counts[@]}"; do measure "$clip" "$n" "$(basename "$clip")"; done
  done
  echo "$(nproc) cores on the machine, $runs runs each"
  cat "$table"
  exit 0
fi

picture_source
for size in 1280x720 1920x1080; do
  if [[ ! -f "$work/$size/$scenario.mp4" ]]; then
    nice "$build/bench/coverage/coverage_clips" "${source_args[@]}" --scenarios "$scenario" --seconds "$seconds" \
      --size "$size" --out "$work/$size"
  fi
done
for n in "${counts[@]}"; do measure "$work/1280x720/$scenario.mp4" "$n" 1280x720; done
measure "$work/1920x1080/$scenario.mp4" "${counts[-1]}" 1920x1080
echo "$(frameCount "$work/1280x720/$scenario.mp4") frames of $scenario, $(nproc) cores on the machine, $runs runs each"
cat "$table"
