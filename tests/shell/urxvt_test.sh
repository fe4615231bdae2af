#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# psri in urxvt, which sends Alt as an ESC before the key's own sequence
# (ESC ESC [ B for Alt+Down), under Xvfb, keys pressed through X. Alt with
# a cursor, page or function key is a key of its own that only redraws: the
# viewer stays, its window as it was (the same pixels), until Down moves it
# and Esc ends it.
#   urxvt_test.sh PSRI REVIEW.DAT
# Skips (status 77) only where no X server can be started.
set -euo pipefail
psri=$1
review=$2
. "$(dirname "$0")/xvfb.sh" urxvt xdotool xwd
cp "$review" "$work/REVIEW.DAT"

# No cursor blink nor scroll bar to tell two pictures apart.
(cd "$work" && exec urxvt -geometry 80x25 -name psritest -sb -b 0 +sb -bc -e \
  sh -c "'$psri'; echo \$? >status") >/dev/null 2>&1 &
pids+=($!)
terminal=$!
viewer=
for _ in $(seq 100); do
  viewer=$(pgrep -x psri -P "$(pgrep -d, -P "$terminal")" || true)
  [ -n "$viewer" ] && break
  sleep 0.1
done
[ -n "$viewer" ] || { echo "psri never started in urxvt"; exit 1; }
window=$(xdotool search --classname psritest | head -1)
xdotool windowfocus "$window"
sleep 1
shot() { xwd -silent -id "$window" >"$work/$1"; }
shot before

for keys in alt+Down alt+Next alt+F1 ctrl+alt+Down alt+Up alt+Prior; do
  xdotool key "$keys"
  sleep 0.3
  if ! kill -0 "$viewer" 2>/dev/null; then
    echo "psri ended on $keys"
    exit 1
  fi
  shot after
  cmp -s "$work/before" "$work/after" || { echo "$keys moved the view"; exit 1; }
done
xdotool key Down
sleep 0.3
shot after
if cmp -s "$work/before" "$work/after"; then
  echo "Down did not move the view"
  exit 1
fi
endsonesc "$viewer" psri xdotool key Escape
for _ in $(seq 20); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status")" = 0 ] || { echo "psri's exit status: $(cat "$work/status")"; exit 1; }
echo "urxvt: Alt with cursor, page and function keys kept the view; Down moved it; Esc ended it"
