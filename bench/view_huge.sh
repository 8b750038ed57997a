#!/usr/bin/env bash
# The viewer on a sparse file of 15 TiB in a real terminal (tmux): peak memory of yew while it
# goes to the end in the hex layout, jumps with Goto, and runs text End stopped by ESC; and how
# long ESC takes to stop a scan.
#
#   bench/view_huge.sh [BUILD_DIR]        (default build; needs tmux and a file system that keeps
#   SIZE=15T SCAN_SECONDS=2 bench/...      sparse files of SIZE)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
SIZE="${SIZE:-15T}"
SCAN_SECONDS="${SCAN_SECONDS:-2}"
export YEW_TESTS="$PWD/tests" YEW_BIN="$PWD/$build/bin"
# shellcheck source=../tests/support/term.sh
source tests/support/term.sh

huge="$(mktemp "${TMPDIR:-/tmp}/yew_huge.XXXXXX")"
trap 'rm -f "$huge"' EXIT
truncate -s "$SIZE" "$huge"

ms() { date +%s%3N; }
pid_of_yew() { pgrep -n -f "yew $huge" || pgrep -n -x yew; }
hwm() { awk '/VmHWM/ {print $2, $3}' "/proc/$1/status"; }
# stop_latency: ESC after SCAN_SECONDS of scanning; milliseconds until the notice says it stopped.
stop_latency() {
  sleep "$SCAN_SECONDS"
  local t0 t1
  t0=$(ms)
  term_send Escape
  term_wait "Reading stopped"
  t1=$(ms)
  echo $((t1 - t0))
}

# start: yew on the file, its pid in $pid.
start() {
  term_start "$YEW_BIN/yew" "$huge"
  term_wait "YEW"
  pid=$(pid_of_yew)
}
# quit: leaves yew and prints its peak memory.
quit() {
  echo "  peak VmHWM $(hwm "$pid")"
  term_send Escape
  term_wait_exit 0 >/dev/null || true
  term_kill
}

start
echo "file: $SIZE sparse; at start VmHWM $(hwm "$pid")"
term_type h
term_send End
term_wait "End of File"
echo "hex End: drawn; $(term_row 1 | cut -c1-12)"
term_type g
term_type 1000000
term_send Enter
term_wait "Reading"
echo "hex Goto 1000000, ESC after ${SCAN_SECONDS} s: stopped in $(stop_latency) ms"
term_type h
term_wait "Reading"
echo "back to text from the end, ESC after ${SCAN_SECONDS} s: stopped in $(stop_latency) ms"
quit

start
term_send End
term_wait "Reading"
echo "text End, ESC after ${SCAN_SECONDS} s: stopped in $(stop_latency) ms"
term_type g
term_type 999999999999
term_send Enter
term_wait "Reading"
echo "text Goto far, ESC after ${SCAN_SECONDS} s: stopped in $(stop_latency) ms"
quit
