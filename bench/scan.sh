#!/usr/bin/env bash
# Block buffer benchmarks: End on a 1 GiB text file against `wc -l`, peak memory against a
# 1 KiB file, piped input against `cat`. Files are made in /tmp (kept for later runs).
#
#   bench/scan.sh [BIN_DIR]        BIN_DIR holds bench_scan (default: build/bin)
#   SIZE=... RUNS=... bench/scan.sh
set -euo pipefail

BIN=${1:-build/bin}
SCAN="$BIN/bench_scan"
SIZE=${SIZE:-1073741824}          # bytes of the big text file
PIPE_SIZE=${PIPE_SIZE:-209715200}  # bytes of piped input
RUNS=${RUNS:-5}                    # best of RUNS for every timing
BIG=/tmp/yew_scan_big_$SIZE.txt
SMALL=/tmp/yew_scan_1k.txt
PIPED=/tmp/yew_scan_pipe_$PIPE_SIZE.txt

[ -x "$SCAN" ] || { echo "no $SCAN: build the bench_scan target first" >&2; exit 2; }
[ -f "$BIG" ] || "$SCAN" gen "$BIG" "$SIZE" 1
[ -f "$SMALL" ] || "$SCAN" gen "$SMALL" 1024 2
[ -f "$PIPED" ] || "$SCAN" gen "$PIPED" "$PIPE_SIZE" 3
cat "$BIG" "$PIPED" > /dev/null   # into the page cache

# best_of CMD...: the smallest elapsed seconds and the smallest CPU seconds (user + system)
# of RUNS runs, printed as "elapsed cpu".
best_of() {
    local best_e="" best_c="" out e c
    for _ in $(seq "$RUNS"); do
        out=$( { /usr/bin/time -f "%e %U %S" bash -c "$1" > /dev/null; } 2>&1 | tail -1)
        e=$(echo "$out" | awk '{print $1}')
        c=$(echo "$out" | awk '{printf "%.2f", $2 + $3}')
        if [ -z "$best_e" ] || awk "BEGIN{exit !($e < $best_e)}"; then best_e=$e; fi
        if [ -z "$best_c" ] || awk "BEGIN{exit !($c < $best_c)}"; then best_c=$c; fi
    done
    echo "$best_e $best_c"
}

ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"inf\" }"; }

echo "== first screen (blocks read)"
"$SCAN" open "$BIG" | grep -E "first_screen"

echo "== End on $(($SIZE / 1048576)) MiB against wc -l (best of $RUNS; elapsed and CPU seconds)"
read -r wc_e wc_c < <(best_of "wc -l '$BIG'")
read -r end_e end_c < <(best_of "'$SCAN' end '$BIG'")
echo "wc -l        elapsed $wc_e  cpu $wc_c"
echo "bench end    elapsed $end_e  cpu $end_c"
echo "ratio end/wc elapsed $(ratio "$end_e" "$wc_e")  cpu $(ratio "$end_c" "$wc_c")   (bar: at most 1.0)"
"$SCAN" end "$BIG" | grep -E "lines|blocks|mb_per_s"

echo "== peak resident memory"
small_kib=$("$SCAN" open "$SMALL" | awk '/peak_rss_kib/ {print $2}')
out=$("$SCAN" end "$BIG")
big_kib=$(echo "$out" | awk '/peak_rss_kib/ {print $2}')
blocks=$(echo "$out" | awk '/^blocks/ {print $2}')
allow_kib=$((1024 + 16 * blocks / 1024))
echo "1 KiB file   ${small_kib} KiB"
echo "End on big   ${big_kib} KiB"
echo "difference   $((big_kib - small_kib)) KiB   (bar: at most $allow_kib KiB = 1 MiB + 16 bytes x $blocks blocks)"

echo "== piped input of $(($PIPE_SIZE / 1048576)) MiB against cat (best of $RUNS)"
read -r cat_e cat_c < <(best_of "cat '$PIPED' > /dev/null")
read -r pcat_e pcat_c < <(best_of "cat '$PIPED' | cat > /dev/null")
read -r in_e in_c < <(best_of "cat '$PIPED' | '$SCAN' stdin")
echo "cat > /dev/null         elapsed $cat_e"
echo "cat | cat > /dev/null   elapsed $pcat_e"
echo "cat | bench stdin       elapsed $in_e"
echo "ratio stdin/cat elapsed $(ratio "$in_e" "$cat_e"), against a piped cat $(ratio "$in_e" "$pcat_e")   (bar: at most 1.2 against the piped cat)"
