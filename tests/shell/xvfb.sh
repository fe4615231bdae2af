# SPDX-License-Identifier: MIT
# Sourced: starts an X server of the test's own, on a display it chooses
# itself (so that tests running at once never share one), exports DISPLAY,
# and adds its process to the caller's pids. Exits 77 (skipped) where none
# starts. Needs $work.
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "skipped: no X server could be started"; exit 77; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
