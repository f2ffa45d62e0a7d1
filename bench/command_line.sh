# Sourced by the benchmark scripts, so that their command lines read one way. The sourcing script sets
# `script` (its name for messages).

# Fails with a usage message unless the option in $1 has a value.
need_value() {
  (($# >= 2)) || { echo "$script: $1 needs a value (see --help)" >&2; exit 2; }
}

# Reads the command line: read_command_line HELP_END READER ARGS...; --help prints the script's header
# comment (lines 2 to HELP_END), every other option goes to the function READER, which reads one option
# from the words it is given and sets `taken` to the number it used (0: not an option it knows).
read_command_line() {
  local help_end=$1 reader=$2
  shift 2
  while (($#)); do
    case "$1" in
      -h|--help) sed -n "2,${help_end}p" "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *)
        taken=0
        "$reader" "$@"
        ((taken)) || { echo "$script: unknown option $1 (see --help)" >&2; exit 2; }
        shift "$taken" ;;
    esac
  done
}
