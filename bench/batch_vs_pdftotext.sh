#!/usr/bin/env bash
# Batch mode against pdftotext alone: converts a folder of N one-page invoices (copies of the
# example PDF) with the real program and reports the time per invoice next to the time of
# `pdftotext -layout` alone on the same files, and next to `pdfinfo` + `pdftotext` (what a
# conversion would cost if it asked pdfinfo for the copy permission; the program reads it itself
# and starts pdfinfo only for a PDF its own reader cannot judge). bench/conversion_speed.py takes
# the same measure pair by pair, with more cases.
#
#   bash bench/batch_vs_pdftotext.sh [N] [runs]      (defaults 200 and 3; the best run counts)
#
# Needs a build in ./build (or BUILD_DIR). Runs in a temporary home: nothing of yours is touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
count="${1:-200}"
runs="${2:-3}"
for tool in "$build/brunvelt" "$build/brunvelt-prepare-example"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset BRUNVELT_DB_KEY
mask="$("$build/brunvelt-prepare-example")"
mkdir -p "$work/in" "$work/out" "$work/txt"
for i in $(seq -w 1 "$count"); do
    cp "$root/examples/factuur-2026-0042.pdf" "$work/in/factuur-$i.pdf"
done

now() { date +%s%N; }
batch() { "$build/brunvelt" "$work/in" -m "$mask" -f "$work/out"; }
text_only() { for f in "$work"/in/*.pdf; do pdftotext -layout -enc UTF-8 "$f" "$work/txt/x.txt"; done; }
both_tools() {
    for f in "$work"/in/*.pdf; do
        pdfinfo "$f" >/dev/null
        pdftotext -layout -enc UTF-8 "$f" "$work/txt/x.txt"
    done
}

batch # warm-up; also checks that every item converts
# The three are taken in turn in every run, so a busy moment of the machine hits them alike.
t_batch=0 t_text=0 t_tools=0
keep_best() { if [ "${!1}" -eq 0 ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" '%s' "$2"; fi; }
for _ in $(seq 1 "$runs"); do
    t0=$(now); batch; t1=$(now); keep_best t_batch $((t1 - t0))
    t0=$(now); text_only; t1=$(now); keep_best t_text $((t1 - t0))
    t0=$(now); both_tools; t1=$(now); keep_best t_tools $((t1 - t0))
done

ms() { awk -v ns="$1" -v n="$count" 'BEGIN { printf "%.2f", ns / n / 1e6 }'; }
s() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
echo "invoices: $count (best of $runs runs; wall clock)"
echo "pdftotext -layout alone, one after another:  $(s "$t_text") s ($(ms "$t_text") ms per invoice)"
echo "pdfinfo + pdftotext, one after another:      $(s "$t_tools") s ($(ms "$t_tools") ms per invoice)"
echo "the program (batch mode; its pdftotext runs overlapped with the conversion):"
echo "                                             $(s "$t_batch") s ($(ms "$t_batch") ms per invoice)"
diff=$((t_batch - t_text))
if [ "$diff" -le 0 ]; then
    echo "the program is $(s $((-diff))) s faster than running pdftotext alone," \
        "$(awk -v a="$t_batch" -v b="$t_text" 'BEGIN { printf "%.2f", a / b }') times its time"
else
    echo "the program is $(s "$diff") s slower than running pdftotext alone," \
        "$(awk -v a="$t_batch" -v b="$t_text" 'BEGIN { printf "%.2f", a / b }') times its time"
fi
# The CPU time of the program's own process alone, start-up included, when perf is at hand.
if command -v perf >/dev/null 2>&1; then
    cpu=$(perf stat --no-inherit -x, -e task-clock "$build/brunvelt" "$work/in" -m "$mask" \
        -f "$work/out" 2>&1 >/dev/null | awk -F, '/task-clock/ { print $1 }')
    if [ -n "$cpu" ]; then
        echo "program's own CPU, per invoice:    $(awk -v c="$cpu" -v n="$count" \
            'BEGIN { printf "%.2f", c / n }') ms (perf task-clock of its process alone)"
    fi
fi
