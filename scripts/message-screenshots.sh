#!/usr/bin/env bash
# Photographs the real program's messages about the settings database and the end of a run, as a
# person would see them, under a virtual X server without a window manager, in a home of its own:
#   scripts/message-screenshots.sh [out folder]          (default: build/message-screenshots)
#   NL-startup-wrong-key.png   start-up with a wrong key (no language read yet: Dutch)
#   NL-key-missing.png         start-up with the key file gone beside the database
#   NL-create-failed.png       a first start where the config folder cannot be made
#   NL-startup-locked.png      start-up while another process holds the database (no language
#                              can be read then: Dutch)
#   {NL,EN,DK}-not-done.png    "Selecteer masker" while another process holds the database
#   {NL,EN,DK}-run-end.png     a single-file run with one error whose two log rows are lost
# The clicks go to the main window's controls at their design places; the window opens at the
# top left of the screen since there is no window manager to place it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/message-screenshots}")"
mkdir -p "$out"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
ninja -C "$root/build" -j3 brunvelt brunvelt-window brunvelt-prepare-example \
    brunvelt_test_holdlock >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$work/in" "$work/out"
unset QT_QPA_PLATFORM
key=Right0Key1For2Shots
BRUNVELT_DB_KEY="$key" "$root/build/brunvelt-prepare-example" >/dev/null
# An invoice without an invoice number: the run's one error.
python3 - "$work/in/leeg.pdf" <<'PY'
import sys
content = b"BT /F1 11 Tf 72 760 Td (Geen nummer) Tj ET\n"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
           b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
           b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream"]
pdf, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % n + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(pdf)
PY

# scene <picture> <key or ""> <step>...: starts the program, takes the steps, saves the screen.
# A step is "X,Y" (a click), "lock" (another process takes the database lock), "wait:S",
# "type:TEXT" or "key:NAME".
scene() {
    xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$@" <<'SH'
set -u
picture="$1"; key="$2"; shift 2
tool="$ROOT/tests/window/xshot.py"
if [ -n "$key" ]; then export BRUNVELT_DB_KEY="$key"; else unset BRUNVELT_DB_KEY; fi
lock() { # held until its input closes, when this scene ends
    rm -f "$WORK/lock"; mkfifo "$WORK/lock"
    "$ROOT/build/tests/brunvelt_test_holdlock" "$XDG_DATA_HOME/Brunvelt/main.sqlite" \
        "$LOCKKEY" <"$WORK/lock" >/dev/null &
    exec 4>"$WORK/lock"
    sleep 2
}
if [ -n "${LOCKED_AT_START:-}" ]; then lock; fi
"$ROOT/build/brunvelt" >/dev/null 2>&1 &
program=$!
sleep 4
for step in "$@"; do
    case "$step" in
    lock) lock ;;
    wait:*) sleep "${step#wait:}" ;;
    type:*) python3 "$tool" --type "${step#type:}"; sleep 0.5 ;;
    key:*) python3 "$tool" --key "${step#key:}"; sleep 1.5 ;;
    *) python3 "$tool" --click "${step%,*}" "${step#*,}"; sleep 1 ;;
    esac
done
python3 "$tool" "$OUT/$picture"
exec 4>&-
kill "$program" 2>/dev/null
wait
SH
}
export ROOT="$root" OUT="$out" LOCKKEY="$key" WORK="$work"

select_mask=(630,66 40,62 583,547)
single_run=(630,100 wait:1 "type:$work/in/leeg.pdf" key:Return "type:$work/out" key:Return wait:16)
flag=669,357

scene NL-startup-wrong-key.png Wrong0Key1For2Shots
LOCKED_AT_START=1 scene NL-startup-locked.png "$key"
scene NL-not-done.png "$key" lock 630,66 wait:2
scene NL-run-end.png "$key" "${select_mask[@]}" lock "${single_run[@]}"
scene EN-not-done.png "$key" "$flag" lock 630,66 wait:2
scene EN-run-end.png "$key" "${select_mask[@]}" lock "${single_run[@]}"
scene DK-not-done.png "$key" "$flag" lock 630,66 wait:2
scene DK-run-end.png "$key" "${select_mask[@]}" lock "${single_run[@]}"
# The key file gone beside the database; and, on a first start, a config folder that cannot be
# made (a file stands in its way): no key, so no database either.
XDG_CONFIG_HOME="$work/in/leeg.pdf/config" scene NL-key-missing.png ""
XDG_DATA_HOME="$work/first" XDG_CONFIG_HOME="$work/in/leeg.pdf/config" \
    scene NL-create-failed.png ""
echo "Saved in $out"
