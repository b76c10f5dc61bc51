#!/usr/bin/env bash
# What starting processes costs on this machine, and where the time of one invoice in file form
# goes. Prints:
#   - 200 runs of /bin/true and 80 of `pdftotext -v`, one after another and eight at a time
#     (xargs -P8), beside a CPU-bound shell loop run the same two ways: how far process starts
#     scale across the cores;
#   - one invoice in file form taken apart (medians of R runs, wall clock): the program started
#     only to print its usage line (start-up), started on an empty folder (start-up and opening
#     the encrypted database, its key derivation included), one `pdftotext -layout` of the
#     invoice, and the whole file form; the conversion is what the file form takes beyond the
#     empty folder and pdftotext.
#
#   bash bench/process_start.sh [R]      (default 21)
#
# Needs a build in ./build (or BUILD_DIR). Runs in a temporary home: nothing of yours is touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
runs="${1:-21}"
for tool in "$build/brunvelt" "$build/brunvelt-prepare-example"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset BRUNVELT_DB_KEY
mask="$("$build/brunvelt-prepare-example")"
invoice="$root/examples/factuur-2026-0042.pdf"
mkdir -p "$work/empty" "$work/out"

now() { date +%s%N; }
secs() { awk -v ns="$1" 'BEGIN { printf "%.2f s", ns / 1e9 }'; }
# Wall time of a command, in ns.
timed() {
    local t0
    t0=$(now)
    "$@" >/dev/null 2>&1 || true
    echo $(($(now) - t0))
}
serial() { local n=$1; shift; for _ in $(seq "$n"); do "$@"; done; }
eight() { local n=$1; shift; seq "$n" | xargs -P8 -I{} "$@"; }
spin() { local i=0; while [ $i -lt 200000 ]; do i=$((i + 1)); done; }
export -f spin

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "process starts, one after another / eight at a time:"
echo "  200 x /bin/true:          $(secs "$(timed serial 200 /bin/true)") / $(secs "$(timed eight 200 /bin/true)")"
echo "  80 x pdftotext -v:        $(secs "$(timed serial 80 pdftotext -v)") / $(secs "$(timed eight 80 pdftotext -v)")"
echo "  16 x CPU-bound loop:      $(secs "$(timed serial 16 bash -c spin)") / $(secs "$(timed eight 16 bash -c spin)")"

median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1e6 }'; }
usage=() empty=() text=() file=()
# Taken in turn, so that a busy moment of the machine hits them alike.
for _ in $(seq "$runs"); do
    # Without a display, or it would hand over to the window program.
    usage+=("$(timed env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/brunvelt" \
        --no-such-option)")
    empty+=("$(timed "$build/brunvelt" "$work/empty" -m "$mask" -f "$work/out")")
    text+=("$(timed pdftotext -layout -enc UTF-8 "$invoice" "$work/x.txt")")
    file+=("$(timed "$build/brunvelt" "$invoice" -m "$mask" -o "$work/out/one.xml")")
done
u=$(printf '%s\n' "${usage[@]}" | median)
e=$(printf '%s\n' "${empty[@]}" | median)
t=$(printf '%s\n' "${text[@]}" | median)
f=$(printf '%s\n' "${file[@]}" | median)
echo "one invoice in file form, medians of $runs runs (wall clock):"
echo "  the whole file form:                        $f ms"
echo "  pdftotext -layout of the invoice alone:     $t ms"
echo "  start-up (the program printing its usage):  $u ms"
echo "  opening the database (empty folder run minus start-up): $(awk -v a="$e" -v b="$u" 'BEGIN { printf "%.1f", a - b }') ms"
echo "  the conversion (file form minus empty folder run minus pdftotext): $(awk -v a="$f" -v b="$e" -v c="$t" 'BEGIN { printf "%.1f", a - b - c }') ms"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
