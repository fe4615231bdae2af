#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# psri and psri-tool view in a real terminal nobody here wrote: kitty, under
# Xvfb, driven by X key presses and read back by its own remote control.
# - kitty's screen equals render --ansi cell by cell: at the start, after the
#   cursor, page and number pad keys (as kitty encodes them under the
#   keyboard protocol), and at 80x24.
# - After resizes, a stop the handler can't see (SIGSTOP, SIGCONT) and Esc,
#   kitty's keyboard flags are what they were (0), on the main screen and on
#   the alternate one, and the shell answers Ctrl+C again.
#   kitty_test.sh PSRI PSRI-TOOL REVIEW.DAT
# Skips (status 77) only where no X server can be started.
set -euo pipefail
psri=$1
tool=$2
review=$3
cells=$(dirname "$0")/../support/ansicells.py
. "$(dirname "$0")/xvfb.sh" kitty xdotool python3
cp "$review" "$work/REVIEW.DAT"

PS1='prompt> ' kitty -o allow_remote_control=yes --listen-on "unix:$work/kitty.sock" \
  -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
  --directory "$work" bash --norc --noprofile >/dev/null 2>&1 &
pids+=($!)
terminal=$!
# A program the shell in this kitty runs (not one of another test's).
ours() { pgrep "$@" -P "$(pgrep -d, -P "$terminal")"; }
k() { kitty @ --to "unix:$work/kitty.sock" "$@"; }
screen() { k get-text --extent screen 2>/dev/null || true; }
# Waits for text on kitty's screen: true once it shows.
waitfor() {
  for _ in $(seq 100); do
    screen | grep -q -- "$1" && return 0
    sleep 0.1
  done
  echo "kitty never showed '$1'; its screen:"
  screen
  return 1
}
for _ in $(seq 100); do k ls >/dev/null 2>&1 && break; sleep 0.1; done

k send-text "PS1='prompt> '; $psri"$'\r'
waitfor "Reviewer:"
window=$(xdotool search --class kitty | head -1)
xdotool windowfocus "$window"

# kitty's screen against render --ansi of the same view, every cell: its
# glyph, its background, and its foreground where the glyph shows it.
# The last page's top row: the text's rows less the window's 19.
last=$("$tool" check --json "$work/REVIEW.DAT" |
  python3 -c 'import json, sys; print(max(0, json.load(sys.stdin)["text"]["rows"] - 19))')
matches() { # ROW ROWS WHAT
  (cd "$work" && "$tool" render --ansi --colors=truecolor --row "$1" REVIEW.DAT) >"$work/expected"
  for _ in $(seq 20); do
    k get-text --ansi --extent screen >"$work/shown"
    python3 "$cells" "$work/expected" "$work/shown" "$2" >/dev/null && return 0
    sleep 0.1
  done
  echo "kitty's screen after $3 is not render's row $1:"
  python3 "$cells" "$work/expected" "$work/shown" "$2"
  return 1
}
# Keys as X sends them, so that kitty encodes them under the keyboard
# protocol psri asked for; KP_ are the number pad's, NumLock off.
steps=(
  "0 start"
  "3 Down Down Down"
  "$last Next"
  "$((last - 2)) KP_Up KP_Up"
  "0 KP_Prior"
  "3 KP_Down KP_Down KP_Down"
  "$last KP_Next"
  "3 Prior Down Down Down"
)
for step in "${steps[@]}"; do
  read -r row keys <<<"$step"
  [ "$keys" = start ] || xdotool key --delay 30 $keys
  matches "$row" 25 "$keys"
done
# A window of 24 rows shows all but the frame's bottom edge.
k resize-os-window --width 80 --height 24 --unit cells
matches 3 24 "a resize to 80x24"
k resize-os-window --width 80 --height 25 --unit cells
matches 3 25 "a resize back to 80x25"

# A resize round trip of the window itself, and a stop the handler can't see.
read -r width height < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
xdotool windowsize "$window" $((width + 100)) $((height + 60))
sleep 0.5
xdotool windowsize "$window" "$width" "$height"
sleep 0.5
viewer=$(ours -x psri)
kill -STOP "$viewer"
kill -CONT "$viewer"
sleep 0.5
endsonesc "$viewer" psri k send-text $'\x1b'

# The flags kitty holds now, as the protocol's query answers: CSI ? 0 u. The
# alternate screen keeps a stack of its own, which view uses.
flags() {
  k send-text "clear; printf '\\e[?1049h\\e[?u'; read -rs -t 2 -d u a; printf '\\e[?u';" \
    "read -rs -t 2 -d u r; printf '\\e[?1049l'; echo \"flags=\${r#*\\?}.\${a#*\\?}.\""$'\r'
  waitfor "flags=0\\.0\\." || { echo "($1)"; return 1; }
}
flags "after psri"
# Ctrl+C interrupts a command again, rather than arriving as CSI 99;5u.
k send-text "clear; sleep 30; echo slept"$'\r'
sleep 0.5
k send-text $'\x03'
waitfor "\\^C"
sleep 0.3
if screen | grep -q slept; then
  echo "Ctrl+C did not interrupt sleep"
  exit 1
fi

# view, on the alternate screen, through four resizes and a stop.
k send-text "clear; $tool view REVIEW.DAT"$'\r'
waitfor "Reviewer:"
for rows in 24 25 24 25; do
  k resize-os-window --width 80 --height "$rows" --unit cells
  sleep 0.3
done
viewer=$(ours -f "$tool view")
kill -STOP "$viewer"
kill -CONT "$viewer"
sleep 0.5
xdotool key Down
sleep 0.3
endsonesc "$viewer" view k send-text $'\x1b'
flags "after view"
echo "kitty: every cell as render draws it; keyboard flags 0 after resizes, stops and Esc; Ctrl+C answered"
