# SPDX-License-Identifier: MIT
# bash completion for psri-tool: its commands, each command's options, file
# names where a file is expected (folders where a folder is), nothing where
# a number is, the colour modes after --colors=, and the code pages after
# --codepage.

_psri_tool() {
  local cur prev words cword
  _init_completion -n = || return

  local commands="new pack check unpack render view site"
  if [[ $cword -eq 1 ]]; then
    # A command, or a path to view with none (psri-tool FILE).
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    [[ $cur == -* ]] || _filedir
    return
  fi

  local options
  case ${words[1]} in
    new) options="--output -o --force --codepage --help" ;;
    pack) options="--output -o --wrap --translit --codepage --force --help" ;;
    check) options="--json --source --review --translit --codepage --help" ;;
    unpack) options="--output -o --force --codepage --help" ;;
    render)
      options="--png --html --ansi --row --pages --narrow --font --colors= --force"
      options+=" --source --review --codepage --help"
      ;;
    view) options="--source --review --codepage --help" ;;
    site)
      options="--output -o --jobs -j --font --follow-links --title --base-url --warnings --index-rows"
      options+=" --exclude --codepage --help"
      ;;
    *) return ;;
  esac

  case $cur in
    --colors=* | --colours=*)
      COMPREPLY=($(compgen -W "16 256 truecolor" -- "${cur#*=}"))
      return
      ;;
  esac
  case $prev in
    --codepage)
      local pages="437 737 775 850 852 857 860 861 863 865 866 895 mazovia"
      case ${words[1]} in new | pack) ;; *) pages+=" auto" ;; esac
      COMPREPLY=($(compgen -W "$pages" -- "$cur"))
      return
      ;;
    --row | --jobs | -j) return ;;  # a number: nothing to offer
    --title | --base-url | --exclude) return ;;  # a text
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
    site) _filedir -d ;;  # a folder, and nothing else
    view) _filedir ;;  # a review file, a source, a folder or a container
    new) ;;  # a game's name
    *) _filedir ;;
  esac
}
complete -F _psri_tool psri-tool
