# Sourced by run.sh and speed.sh: the options both take, and where the annotated pictures come from.
# The sourcing script sets `root` and `script` (its name for messages) and defines own_option, which
# reads one of its own options as bench/command_line.sh's readers do.
source "$root/bench/command_line.sh"

# --data, --pictures, --build and --work, or else one of the script's own options.
shared_option() {
  case "$1" in
    --data) need_value "$@"; data="$2"; taken=2 ;;
    --pictures) need_value "$@"; pictures="$2"; taken=2 ;;
    --build) need_value "$@"; build="$2"; taken=2 ;;
    --work) need_value "$@"; work="$2"; taken=2 ;;
    *) own_option "$@" ;;
  esac
}

# Reads the command line (--help prints the script's header comment, lines 2 to $1). Sets data,
# pictures, build and work.
read_options() {
  local help_end=$1
  shift
  data="${SENTINEX_FACEDATA2:-}" pictures="" build="$root/build" work=""
  read_command_line "$help_end" shared_option "$@"
  # A script whose own options named what it needs instead sets pictures_optional.
  if [[ -z "$data" && -z "$pictures" && -z "${pictures_optional:-}" ]]; then
    echo "$script: give --data DIR (the annotated photo packs) or set SENTINEX_FACEDATA2, or --pictures DIR" >&2
    exit 2
  fi
}

# Sets source_args, what tells coverage_clips where the pictures are: --pictures DIR, or the packs of
# --data, unpacked once into WORK/packs.
picture_source() {
  if [[ -n "$pictures" ]]; then
    source_args=(--pictures "$pictures")
    return
  fi
  local packs="$work/packs"
  if [[ ! -f "$packs/webfaces/faces.tsv" || ! -f "$packs/cmu_mit/faces.tsv" ]]; then
    mkdir -p "$packs"
    for pack in annotated_webfaces400 annotated_cmu_mit; do
      tar -xJf "$data/$pack.tar.xz" -C "$packs"
    done
  fi
  source_args=(--packs "$packs")
}
