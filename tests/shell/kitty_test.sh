#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# psri in a real terminal nobody here wrote: kitty, under Xvfb, driven by its
# own remote control and by xdotool. After a resize round trip, a stop the
# handler can't see (SIGSTOP, SIGCONT) and Esc, kitty's keyboard flags are
# what they were (0) and the shell answers Ctrl+C again.
#   kitty_test.sh PSRI REVIEW.DAT
# Skips (status 77) only where no X server can be started.
set -euo pipefail
psri=$1
review=$2
for tool in kitty Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$review" "$work/REVIEW.DAT"

# A display of our own.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || { echo "skipped: no X server could be started"; exit 77; }
export DISPLAY=":$n"

PS1='prompt> ' kitty -o allow_remote_control=yes --listen-on "unix:$work/kitty.sock" \
  -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
  --directory "$work" bash --norc --noprofile >/dev/null 2>&1 &
pids+=($!)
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
read -r width height < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/WIDTH/ {w = $2} /HEIGHT/ {h = $2} END {print w, h}')
xdotool windowsize "$window" $((width + 100)) $((height + 60))
sleep 0.5
xdotool windowsize "$window" "$width" "$height"
sleep 0.5
viewer=$(pgrep -n -x psri)
kill -STOP "$viewer"
kill -CONT "$viewer"
sleep 0.5
k send-text $'\x1b'
for _ in $(seq 50); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$viewer" 2>/dev/null; then
  echo "psri did not end on Esc"
  exit 1
fi

# The flags kitty holds now, as the protocol's query answers: CSI ? 0 u.
k send-text "clear; printf '\\e[?u'; read -rs -t 2 -d u r; echo \"flags=\${r#*\\?}.\""$'\r'
waitfor "flags=0\\."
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
echo "kitty: keyboard flags 0 after a resize, a stop and Esc; Ctrl+C answered"
