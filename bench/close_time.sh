#!/usr/bin/env bash
# The time from closing the window to the end of the program, while it cuts or converts a PDF of
# 100,000 pages: runs the window's close test (test_window_close, under Xvfb) several times and
# prints each case's figures, fastest to slowest. The test itself only fails a program that does
# not end at all; this is where the figure is kept.
#
#   bash bench/close_time.sh [runs]      (default 3)
#
# Needs a build in ./build (or BUILD_DIR) and xvfb-run. Runs in a temporary home, as the test does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${1:-3}"
test="$build/tests/window/test_window_close"
[ -x "$test" ] || { echo "missing $test: build first (scripts/build.sh)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (package xvfb)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for run in $(seq 1 "$runs"); do
    # Each case prints "<n> ms from the close to the end of the program" under its row's name.
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$test" closeDuringLongWork \
        >"$work/run$run.txt" 2>&1 || { cat "$work/run$run.txt" >&2; exit 1; }
    awk '/^QINFO .*closeDuringLongWork\(/ && / ms from the close/ {
             row = $0; sub(/^[^(]*\(/, "", row); sub(/\).*/, "", row)
             ms = $0; sub(/.*\) /, "", ms); sub(/ ms.*/, "", ms)
             print row "\t" ms
         }' "$work/run$run.txt" >>"$work/figures.tsv"
done
echo "close to end of process, $runs runs (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
sort -t$'\t' -k1,1 -k2,2n "$work/figures.tsv" |
    awk -F'\t' '{ a[$1] = a[$1] (a[$1] ? ", " : "") sprintf("%.2f s", $2 / 1000) }
                END { for (row in a) printf "  %-16s %s\n", row ":", a[row] }'
