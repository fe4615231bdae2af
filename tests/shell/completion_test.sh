#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# psri-tool's bash completion, loaded as bash-completion loads it, asked as
# the shell asks it on Tab.
#   completion_test.sh COMPLETION_FILE PSRI_COMPLETION_FILE
set -u
source /usr/share/bash-completion/bash_completion
source "$1"
cd "$(mktemp -d)" || exit 1
touch review.txt REVIEW.DAT
mkdir disk reviews

passed=0
failed=0
# complete LINE: the words offered for LINE, the cursor at its end, sorted.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -r -a COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _psri_tool psri-tool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [[ ${#COMPREPLY[@]} -eq 0 ]] && return
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() {
  local got
  got=$(complete_line "$1")
  if [[ $got == "$2" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: '$1': got '$got', want '$2'"
  fi
}

expect "psri-tool " "--help --version REVIEW.DAT check disk new pack render review.txt reviews site unpack view "
expect "psri-tool re" "render review.txt reviews "
expect "psri-tool R" "REVIEW.DAT "
expect "psri-tool render --" "--ansi --codepage --colors= --font --force --help --html --narrow --pages --png --review --row --source "
expect "psri-tool render --colors=" "16 256 truecolor "
expect "psri-tool render --colors=t" "truecolor "
expect "psri-tool pack --" "--codepage --force --help --output --translit --wrap "
expect "psri-tool pack r --codepage 86" "860 861 863 865 866 "
expect "psri-tool view --codepage a" "auto "
expect "psri-tool check --j" "--json "
expect "psri-tool pack rev" "review.txt reviews "
expect "psri-tool view d" "disk "
expect "psri-tool unpack REVIEW.DAT -o R" "REVIEW.DAT "
# Nothing after an option that takes a number; folders where one is asked for.
expect "psri-tool site disk --jobs " ""
expect "psri-tool site disk -j " ""
expect "psri-tool render REVIEW.DAT --row " ""
expect "psri-tool site " "disk reviews "
expect "psri-tool view " "REVIEW.DAT disk review.txt reviews "
expect "psri-tool view rev" "review.txt reviews "
expect "psri-tool view R" "REVIEW.DAT "

# psri itself takes --help and --version alone.
source "$2"
if [[ $(complete -p psri) == "complete -W '--help --version' psri" ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAIL: psri: $(complete -p psri)"
fi

echo "completion: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
