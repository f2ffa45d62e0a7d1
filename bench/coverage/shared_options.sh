# Sourced by run.sh and speed.sh: the options both take, and where the annotated pictures come from.
# The sourcing script sets `root` and `script` (its name for messages) and defines own_option, which
# reads one of its own options from its arguments and sets `taken` to the words it used (0: none).

# Fails with a usage message unless the option in $1 has a value.
need_value() {
  (($# >= 2)) || { echo "$script: $1 needs a value (see --help)" >&2; exit 2; }
}

# Reads the command line: --data, --pictures, --build, --work and --help (the script's header comment,
# lines 2 to $1) here, every other option through own_option. Sets data, pictures, build and work.
read_options() {
  local help_end=$1
  shift
  data="${SENTINEX_FACEDATA2:-}" pictures="" build="$root/build" work=""
  while (($#)); do
    case "$1" in
      --data) need_value "$@"; data="$2"; shift 2 ;;
      --pictures) need_value "$@"; pictures="$2"; shift 2 ;;
      --build) need_value "$@"; build="$2"; shift 2 ;;
      --work) need_value "$@"; work="$2"; shift 2 ;;
      -h|--help) sed -n "2,${help_end}p" "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *)
        taken=0
        own_option "$@"
        ((taken)) || { echo "$script: unknown option $1 (see --help)" >&2; exit 2; }
        shift "$taken" ;;
    esac
  done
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
