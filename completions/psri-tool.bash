# SPDX-License-Identifier: MIT
# bash completion for psri-tool: its commands, each command's options, file
# names where a file is expected, and the colour modes after --colors=.

_psri_tool() {
  local cur prev words cword
  _init_completion -n = || return

  local commands="pack check unpack render view site"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local options
  case ${words[1]} in
    pack) options="--output -o --wrap --force --help" ;;
    check) options="--json --source --review --help" ;;
    unpack) options="--output -o --force --help" ;;
    render)
      options="--png --html --ansi --row --pages --narrow --font --colors= --force"
      options+=" --source --review --help"
      ;;
    view) options="--source --review --help" ;;
    site) options="--output -o --jobs -j --font --follow-links --help" ;;
    *) return ;;
  esac

  case $cur in
    --colors=* | --colours=*)
      COMPREPLY=($(compgen -W "16 256 truecolor" -- "${cur#*=}"))
      return
      ;;
  esac
  case $prev in
    --row) return ;;
    --output | -o | --png | --html | --font)
      _filedir
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  case ${words[1]} in
    view | site) _filedir ;;
    *) _filedir ;;
  esac
}
complete -F _psri_tool psri-tool
