# SPDX-License-Identifier: MIT
# Sourced by the tests in real terminal emulators, with the programs the
# test needs as arguments: skips (77) where one is missing; makes $work,
# removed at the end with every process in $pids; and starts an X server of
# the test's own on a display it chooses itself (so that tests running at
# once never share one), exporting DISPLAY. Skips where none starts.
for program in Xvfb "$@"; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "skipped: no X server could be started"; exit 77; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

# Sends Esc with the command given and waits for PID to end; fails naming
# WHAT where it goes on.
endsonesc() { # PID WHAT COMMAND...
  local pid=$1 what=$2
  shift 2
  "$@"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  echo "$what did not end on Esc"
  exit 1
}
