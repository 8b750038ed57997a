#!/usr/bin/env bash
# Search benchmarks: a text that is not in a 1 GiB file, searched forwards and backwards by the
# viewer and counted by `grep -F -c` in the same run; peak memory against a 1 KiB file.
# The file is made in /tmp (kept for later runs).
#
#   bench/search.sh [BIN_DIR]        BIN_DIR holds bench_search (default: build/bin)
#   SIZE=... RUNS=... TEXT=... bench/search.sh
set -euo pipefail

BIN=${1:-build/bin}
SEARCH="$BIN/bench_search"
SIZE=${SIZE:-1073741824}                 # bytes of the big text file
RUNS=${RUNS:-5}                          # best of RUNS for every timing
TEXT=${TEXT:-search benchmark needle}    # not in the generated text
BIG=/tmp/yew_search_big_$SIZE.txt
SMALL=/tmp/yew_search_1k.txt

[ -x "$SEARCH" ] || { echo "no $SEARCH: build the bench_search target first" >&2; exit 2; }
[ -f "$BIG" ] || "$SEARCH" gen "$BIG" "$SIZE" 1
[ -f "$SMALL" ] || "$SEARCH" gen "$SMALL" 1024 2
cat "$BIG" > /dev/null   # into the page cache

# best_of CMD: the smallest elapsed seconds of RUNS runs (the machine may be busy; the best run
# is the one least disturbed).
best_of() {
    local best="" out
    for _ in $(seq "$RUNS"); do
        out=$( { /usr/bin/time -f "%e" bash -c "$1" > /dev/null; } 2>&1 | tail -1)
        if [ -z "$best" ] || awk "BEGIN{exit !($out < $best)}"; then best=$out; fi
    done
    echo "$best"
}

ratio() { awk "BEGIN{ if ($1 > 0) printf \"%.2f\", $2 / $1; else print \"inf\" }"; }

mib=$((SIZE / 1048576))
echo "== '$TEXT' in $mib MiB, not found (best of $RUNS, elapsed seconds)"
grep_e=$(best_of "grep -F -c '$TEXT' '$BIG' || true")
fwd_e=$(best_of "'$SEARCH' fwd '$BIG' '$TEXT'")
back_e=$(best_of "'$SEARCH' back '$BIG' '$TEXT'")
grepi_e=$(best_of "grep -F -i -c '$TEXT' '$BIG' || true")
fwdi_e=$(best_of "'$SEARCH' fwd '$BIG' '$TEXT' nocase")
echo "grep -F -c          $grep_e"
echo "forward search      $fwd_e   speed vs grep $(ratio "$fwd_e" "$grep_e")   (bar: at least 0.5)"
echo "backward search     $back_e   speed vs grep $(ratio "$back_e" "$grep_e")   (bar: at least 0.25)"
echo "grep -F -i -c       $grepi_e"
echo "forward, any case   $fwdi_e   speed vs grep -i $(ratio "$fwdi_e" "$grepi_e")"
"$SEARCH" scan "$BIG" "$TEXT" | grep -E "mb_per_s" | sed 's/^/scanner alone (read + scan, no line index) /'
re_e=$(best_of "'$SEARCH' re '$BIG' 'needle[0-9]+\\.'")
echo "regular expression  $re_e   (lines gathered in chunks; no bar)"

echo "== peak resident memory"
small_kib=$("$SEARCH" fwd "$SMALL" "$TEXT" | awk '/peak_rss_kib/ {print $2}')
out=$("$SEARCH" back "$BIG" "$TEXT")
big_kib=$(echo "$out" | awk '/peak_rss_kib/ {print $2}')
blocks=$(echo "$out" | awk '/^blocks/ {print $2}')
echo "search in 1 KiB     ${small_kib} KiB"
echo "search in $mib MiB  ${big_kib} KiB"
echo "difference          $((big_kib - small_kib)) KiB   (block table: 16 bytes x $blocks blocks = $((16 * blocks / 1024)) KiB)"
