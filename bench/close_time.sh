#!/usr/bin/env bash
# The time from closing the window to the end of the program, while it cuts or converts a PDF of
# 100,000 pages: runs the window's close test (test_window_close, under Xvfb) several times and
# prints each case's figures, fastest to slowest. The test itself only fails a program that does
# not end at all; this is where the figure is kept.
#
# With "mail", the same for a window program told to end while its run mails through a server
# that does not answer (test_window_mailstop, offscreen): the mail under way is given what is
# left of the stop's 5 seconds and is then abandoned. It prints two figures a case: from the stop
# to the close of the mail's connection, as the server sees it, and to the end of the program.
# And the same for the sender alone (test_mail stoppedWhileServerWaits): from the stop to the end
# of the send, which drops the connection just before it returns.
#
#   bash bench/close_time.sh [runs] [mail]      (default 3 runs)
#
# Needs a build in ./build (or BUILD_DIR) and, without "mail", xvfb-run. Runs in a temporary
# home, as the tests do.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${1:-3}"
what="${2:-close}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each case prints "<n> ms from the <close or stop> to the <end ...>" under its row's name (the
# mail cases also "... to the connection's close", as the server saw it); this collects them as
# "<row>, to the <what><tab><n>".
collect() {
    awk '/^QINFO .*\(/ && / ms from the / {
             row = $0; sub(/^[^(]*\(/, "", row); sub(/\).*/, "", row)
             ms = $0; sub(/.*\) /, "", ms); sub(/ ms.*/, "", ms)
             what = $0; sub(/.* ms from the [^ ]* to the /, "", what)
             print row ", to the " what "\t" ms
         }' "$1" >>"$work/figures.tsv"
}

case "$what" in
close)
    test="$build/tests/window/test_window_close"
    [ -x "$test" ] || { echo "missing $test: build first (scripts/build.sh)" >&2; exit 1; }
    command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (package xvfb)" >&2; exit 1; }
    for run in $(seq 1 "$runs"); do
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$test" closeDuringLongWork \
            >"$work/run$run.txt" 2>&1 || { cat "$work/run$run.txt" >&2; exit 1; }
        collect "$work/run$run.txt"
    done
    echo "close to end of process, $runs runs (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    ;;
mail)
    window="$build/tests/window/test_window_mailstop"
    sender="$build/tests/mail/test_mail"
    for t in "$window" "$sender"; do
        [ -x "$t" ] || { echo "missing $t: build first (scripts/build.sh)" >&2; exit 1; }
    done
    for run in $(seq 1 "$runs"); do
        QT_QPA_PLATFORM=offscreen "$window" endWhileMailWaits >"$work/window$run.txt" 2>&1 ||
            { cat "$work/window$run.txt" >&2; exit 1; }
        collect "$work/window$run.txt"
        "$sender" stoppedWhileServerWaits >"$work/sender$run.txt" 2>&1 ||
            { cat "$work/sender$run.txt" >&2; exit 1; }
        collect "$work/sender$run.txt"
    done
    echo "stop to end of program / of send, $runs runs (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    ;;
*)
    echo "usage: bash bench/close_time.sh [runs] [mail]" >&2
    exit 2
    ;;
esac
sort -t$'\t' -k1,1 -k2,2n "$work/figures.tsv" |
    awk -F'\t' '{ a[$1] = a[$1] (a[$1] ? ", " : "") sprintf("%.2f s", $2 / 1000) }
                END { for (row in a) printf "  %-70s %s\n", row ":", a[row] }' | sort
