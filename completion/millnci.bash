# bash completion for millnci: its options, and for names the NC-looking
# files (.nc, .tap, .ngc, .cnc, .txt, .NC, ...) and folders.
_millnci() {
  local cur prev words cword
  _init_completion -s 2>/dev/null || {
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local nc_files='@(nc|NC|Nc|nC|ngc|NGC|tap|TAP|cnc|CNC|txt|TXT|gcode|GCODE|mpf|MPF|eia|EIA)'
  local options='-h --help -V --version -y --yes -n --no-clobber -o --output -q --quiet
    -b --batch -j --jobs --standard --home --home2 --report --strict --arc-tolerance --plot --'

  case $prev in
    -h | --help | -V | --version) return ;;
    -o | --output)
      _filedir '@(nci|NCI)' 2>/dev/null || COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --report)
      _filedir json 2>/dev/null || COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --plot)
      _filedir svg 2>/dev/null || COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -j | --jobs)
      COMPREPLY=($(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur"))
      return ;;
    --home | --home2 | --arc-tolerance) return ;;
  esac

  # After "--" every word is a name.
  local i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -- ]]; then
      _filedir "$nc_files" 2>/dev/null || COMPREPLY=($(compgen -f -- "$cur"))
      return
    fi
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if declare -F _filedir >/dev/null; then
    _filedir "$nc_files"
  else
    # Without bash-completion's helpers: folders and NC-looking files.
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -S / -- "$cur"))
    local f
    shopt -s nocasematch
    while IFS= read -r f; do
      [[ $f == *.@(nc|ngc|tap|cnc|txt|gcode|mpf|eia) ]] && COMPREPLY+=("$f")
    done < <(compgen -f -- "$cur")
    shopt -u nocasematch
    compopt -o filenames -o nospace 2>/dev/null
  fi
} &&
  complete -F _millnci millnci
