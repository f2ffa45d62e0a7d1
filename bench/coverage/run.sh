#!/usr/bin/env bash
# The coverage benchmark: makes the moving-camera clips from the held-out annotated photographs, runs
# the anonymiser and the live effect (through ffgl_host, paced at the clip rate) over them with every
# shown box painted solid in a key colour, and scores what each covered.
#
#   bench/coverage/run.sh --data DIR [options]     DIR: the folder with annotated_webfaces400.tar.xz and
#                                                  annotated_cmu_mit.tar.xz (or set SENTINEX_FACEDATA2)
#   --pictures DIR     instead of --data: every picture named in DIR/faces.tsv (never trained on)
#   --build DIR        the build folder (default: build)
#   --work DIR         where clips, outputs and the tables go (default: BUILD/coverage-run)
#   --runs LIST        any of program,live_defaults,live_sensitivity1,live_minface0 (default: these
#                      four; the program is skipped when it is not built), and tracks and detections:
#                      the anonymiser's clip tracks, or every frame's own detections, painted without
#                      the renderer (coverage_tracks)
#   --share S          test (default) or calibration (tune on this one, report on the test share)
#   --seconds S, --size WxH, --scenarios LIST, --seed N   passed to coverage_clips
#   --keep-clips       reuse clips already in WORK/clips made with the same options
# Prints the tables and writes them to WORK/coverage.md; WORK/misses.tsv lists every uncovered face-frame.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
script=run.sh
source "$root/bench/coverage/shared_options.sh"

share="test" keep=0
runs="program,live_defaults,live_sensitivity1,live_minface0"
clip_options=()
own_option() {
  case "$1" in
    --runs) need_value "$@"; runs="$2"; taken=2 ;;
    --share) need_value "$@"; share="$2"; taken=2 ;;
    --seconds|--size|--scenarios|--seed) need_value "$@"; clip_options+=("$1" "$2"); taken=2 ;;
    --keep-clips) keep=1; taken=1 ;;
  esac
}
read_options 20 "$@"
work="${work:-$build/coverage-run}"
tools="$build/bench/coverage"
host="$build/tools/ffgl_host/ffgl_host"
plugin="$build/SentinexLens.so"
program="$build/anonymise/sentinex-anonymise"
for f in "$tools/coverage_clips" "$tools/coverage_score" "$host" "$plugin"; do
  [[ -x "$f" || -f "$f" ]] || { echo "run.sh: $f is missing: build first (cmake --build $build)" >&2; exit 1; }
done
mkdir -p "$work"

# The look that makes coverage measurable: every shown box (fill and outline) solid in a colour that
# grey input cannot contain, nothing else drawn. Everything else stays at the renderer's defaults.
key="FF00FF"
key_look=(--set "Box Fill=1" --set "Face Color=#${key}FF" --set "Body Color=#${key}FF" --set "Labels=off"
  --set "Lines=Off")
# The anonymiser's look draws no outline (it hides it through the colour's alpha, which the fill needs):
# the thinnest outline keeps the painted area the censored one.
program_look=(--set "Thickness=0.5")

# Clips, made again unless the same options made them.
clips="$work/clips"
picture_source
[[ -n "$pictures" ]] || source_args+=(--share "$share")
stamp="${source_args[*]} ${clip_options[*]}"
if ((keep == 0)) || [[ ! -f "$clips/options" || "$(cat "$clips/options")" != "$stamp" ]]; then
  rm -rf "$clips"
  nice "$tools/coverage_clips" "${source_args[@]}" "${clip_options[@]}" --out "$clips"
  echo "$stamp" > "$clips/options"
fi
scenarios=()
for t in "$clips"/*.tsv; do scenarios+=("$(basename "$t" .tsv)"); done

# Each run renders every clip into WORK/<run>/<scenario>.mkv.
score_runs=()
IFS=, read -r -a wanted <<< "$runs"
for run in "${wanted[@]}"; do
  case "$run" in
    program)
      if [[ ! -x "$program" ]]; then
        echo "run.sh: $program is not built: skipping the program" >&2
        continue
      fi
      command=("$program" "${key_look[@]}" "${program_look[@]}" --quiet) label="program" ;;
    tracks) command=("$tools/coverage_tracks" --key "$key") label="clip tracks alone" ;;
    detections) command=("$tools/coverage_tracks" --key "$key" --detections-only)
      label="per-frame detection alone" ;;
    live_defaults) command=("$host" "$plugin" "${key_look[@]}") label="live effect, defaults" ;;
    live_sensitivity1) command=("$host" "$plugin" "${key_look[@]}" --set "Sensitivity=1")
      label="live effect, \"Sensitivity\" 1" ;;
    live_minface0) command=("$host" "$plugin" "${key_look[@]}" --set "Min Face Size=0")
      label="live effect, \"Min Face Size\" 0" ;;
    *) echo "run.sh: unknown run $run" >&2; exit 2 ;;
  esac
  mkdir -p "$work/$run"
  for s in "${scenarios[@]}"; do
    log="$work/$run/$s.log"
    if ! "${command[@]}" -i "$clips/$s.mp4" -o "$work/$run/$s.mkv" > "$log" 2>&1; then
      echo "run.sh: $run failed on $s:" >&2
      cat "$log" >&2
      exit 1
    fi
    # The live host paces at the clip rate; say when it could not keep up.
    if [[ "$run" == live_* ]]; then
      rate=$(sed -n 's/.*(\([0-9.]*\) frames\/s).*/\1/p' "$log" | tail -1)
      echo "$run $s: host ran at ${rate:-?} frames/s"
    fi
  done
  score_runs+=(--run "$label=$work/$run/{clip}.mkv")
done
((${#score_runs[@]})) || { echo "run.sh: nothing to score" >&2; exit 1; }

"$tools/coverage_score" --clips "$clips" --key "$key" --misses "$work/misses.tsv" "${score_runs[@]}" \
  | tee "$work/coverage.md"
