#!/usr/bin/env bash
# Photographs the real program's messages about the settings database and the end of a run, as a
# person would see them, under a virtual X server without a window manager, in a home of its own:
#   scripts/message-screenshots.sh [out folder]          (default: build/message-screenshots)
#   {NL,EN,DK}-startup-wrong-key.png  start-up with a wrong key: the stored language cannot be
#                              read, so the system's speaks (LANG nl_NL, en_GB, da_DK)
#   NL-key-missing.png         start-up with the key file gone beside the database
#   NL-create-failed.png       a first start where the config folder cannot be made
#   NL-startup-locked.png      start-up while another process holds the database (no language
#                              can be read then: the system's, here Dutch)
#   {NL,EN,DK}-not-done.png    "Selecteer masker" while another process holds the database
#   {NL,EN,DK}-run-end.png     a single-file run with one error whose two log rows are lost
#   {NL,EN,DK}-damaged-mask.png   the example mask chosen while its command lines lie on damaged
#                              pages of the database (after start-up's box about the masks)
#   {NL,EN,DK}-no-mask.png     "Enkel bestand" with no mask chosen
#   {NL,EN,DK}-startup-masks.png  start-up when only the page of the table of masks is damaged
#   {NL,EN,DK}-list-not-read.png  "Selecteer masker" after that start-up
#   {NL,EN,DK}-import-masks.png   "Importeer Masker" of the example mask after that start-up
#   {NL,EN,DK}-save-masks.png     the mask editor's "Opslaan" of a new mask after that start-up
#                              (on a larger screen, which the editor needs)
#   {NL,EN,DK}-startup-commands.png  start-up when only the page of the masks' command lines is
#                              damaged
#   {NL,EN,DK}-import-commands.png   "Importeer Masker" of the example mask after that start-up
#   {NL,EN,DK}-delete-commands.png   "Verwijder Masker" of the example mask after that start-up,
#                              the question answered "Ja"
#   {NL,EN,DK}-list-reload.png    the open mask selector, its filter changed while another process
#                              holds the database
#   {NL,EN,DK}-split-input.png    "Split PDF" on a page file into its own folder: the page that
#                              would take the input's place
#   {NL,EN,DK}-log-delete-locked.png   the log's "Verwijder selectie" while another process holds
#                              the database
#   {NL,EN,DK}-log-delete-damaged.png  the same after the page of the log was damaged while the log
#                              was open (the question answered "Ja")
#   {NL,EN,DK}-delete-sample.png  "Verwijder Masker" of the example mask whose sample text has its
#                              last page damaged (after start-up's box about the masks)
#   {NL,EN,DK}-read-only-fixed.png, -pdf.png, -email.png, -language.png  a setting changed while
#                              the settings database may only be read: "Start met vaste masker"
#                              (the example mask chosen), "PDF toevoegen aan email", the e-mail
#                              settings' "Opslaan", and the flag (told in the language it switches
#                              to)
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
# Databases mounted read-only over themselves, let go at the end.
mounted=()
trap 'for m in "${mounted[@]}"; do umount "$m"; done; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$work/in" "$work/out"
unset QT_QPA_PLATFORM LC_ALL LC_MESSAGES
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
# A step is "X,Y" (a click), "lock" (another process takes the database lock), "damage:TABLE"
# (a byte of the table's first page changed), "wait:S", "type:TEXT" or "key:NAME".
scene() {
    xvfb-run -a -s "-screen 0 ${SCREEN:-1024x768x24}" bash -s "$@" <<'SH'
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
    damage:*)
        python3 - "$XDG_DATA_HOME/Brunvelt/main.sqlite" "$LOCKKEY" "${step#damage:}" <<'PY'
import subprocess, sys
db, key, table = sys.argv[1:]
def sql(text):
    return subprocess.run(["sqlcipher", db], input="PRAGMA key='%s';\n%s\n" % (key, text),
                          capture_output=True, text=True, check=True).stdout
size = int(sql("PRAGMA page_size;").split()[-1])
root = int(sql("SELECT rootpage FROM sqlite_master WHERE name = '%s';" % table).split()[-1])
data = bytearray(open(db, "rb").read())
data[(root - 1) * size + 100] ^= 0x55
open(db, "wb").write(bytes(data))
PY
        ;;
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

LANG=nl_NL.UTF-8 scene NL-startup-wrong-key.png Wrong0Key1For2Shots
LANG=en_GB.UTF-8 scene EN-startup-wrong-key.png Wrong0Key1For2Shots
LANG=da_DK.UTF-8 scene DK-startup-wrong-key.png Wrong0Key1For2Shots
LANG=nl_NL.UTF-8 LOCKED_AT_START=1 scene NL-startup-locked.png "$key"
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

# A home of its own whose example mask has its command lines on damaged pages: 400 more lines fill
# pages of their own at the end of the file (the table's first lines move there too), and every
# page from there on gets one byte changed, so the settings and the mask list still read.
damaged="$work/damaged"
mkdir -p "$damaged/data" "$damaged/config"
mask_id="$(XDG_DATA_HOME="$damaged/data" XDG_CONFIG_HOME="$damaged/config" \
    BRUNVELT_DB_KEY="$key" "$root/build/brunvelt-prepare-example")"
python3 - "$damaged/data/Brunvelt/main.sqlite" "$key" "$mask_id" <<'PY'
import subprocess, sys
db, key, mask = sys.argv[1:]
def sql(text):
    return subprocess.run(["sqlcipher", db], input="PRAGMA key='%s';\n%s\n" % (key, text),
                          capture_output=True, text=True, check=True).stdout
pages = int(sql("PRAGMA page_count;").split()[-1])
lines = "".join("INSERT INTO Commando (ID, Nr, Commando) VALUES ('%s', %d, 'SET|V%d|%s');\n"
                % (mask, 1000 + i, i, "x" * 40) for i in range(400))
sql("BEGIN;\n" + lines + "COMMIT;")
data = bytearray(open(db, "rb").read())
assert len(data) > (pages + 8) * 1024
for at in range(pages * 1024, len(data), 1024):
    data[at + 100] ^= 0x55
open(db, "wb").write(bytes(data))
PY
export XDG_DATA_HOME="$damaged/data" XDG_CONFIG_HOME="$damaged/config"
# Start-up says first that the masks cannot be read.
scene NL-damaged-mask.png "$key" key:Return "${select_mask[@]}"
scene EN-damaged-mask.png "$key" key:Return "$flag" "${select_mask[@]}"
scene DK-damaged-mask.png "$key" key:Return "$flag" "${select_mask[@]}"

# damaged_table_home <home> <table> <language>: a home of its own speaking language, whose table
# alone has its first page damaged.
damaged_table_home() {
    local home="$1" table="$2" language="$3"
    mkdir -p "$home/data" "$home/config"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BRUNVELT_DB_KEY="$key" \
        "$root/build/brunvelt-prepare-example" >/dev/null
    python3 - "$home/data/Brunvelt/main.sqlite" "$key" "$language" "$table" <<'PY'
import subprocess, sys
db, key, language, table = sys.argv[1:]
def sql(text):
    return subprocess.run(["sqlcipher", db], input="PRAGMA key='%s';\n%s\n" % (key, text),
                          capture_output=True, text=True, check=True).stdout
sql("DELETE FROM Algemeen WHERE Tag = 'TAAL'; INSERT INTO Algemeen (Tag, Info) VALUES ('TAAL', '%s');"
    % language)
size = int(sql("PRAGMA page_size;").split()[-1])
root = int(sql("SELECT rootpage FROM sqlite_master WHERE name = '%s';" % table).split()[-1])
data = bytearray(open(db, "rb").read())
data[(root - 1) * size + 100] ^= 0x55
open(db, "wb").write(bytes(data))
PY
}

# Homes of their own whose table of masks alone has its page damaged, each speaking one language:
# the settings and the log still read, the masks do not.
for language in NL EN DK; do
    home="$work/masks-$language"
    damaged_table_home "$home" Maskers "$language"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-startup-masks.png" "$key"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-list-not-read.png" "$key" key:Return 630,66 wait:1
    # The menu "Maskers" stands elsewhere in each language; its items "Bewerk Masker" and
    # "Importeer Masker" are the first and the fourth row (a separator comes between).
    case "$language" in NL) masks=91 ;; EN) masks=62 ;; DK) masks=60 ;; esac
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-import-masks.png" "$key" key:Return "$masks,9" "$((masks + 16)),75" \
        wait:1 "type:$root/examples/HOUT01.mask" key:Return wait:2
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" SCREEN=1280x900x24 \
        scene "$language-save-masks.png" "$key" key:Return "$masks,9" "$((masks + 16)),29" \
        wait:2 800,47 type:Nieuw 1000,737 wait:2

    # Only the masks' command lines damaged: the masks list, and "Verwijder Masker" (the fifth
    # row) asks about the example mask before the deletion fails.
    home="$work/commands-$language"
    damaged_table_home "$home" Commando "$language"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-startup-commands.png" "$key"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-import-commands.png" "$key" key:Return "$masks,9" "$((masks + 16)),75" \
        wait:1 "type:$root/examples/HOUT01.mask" key:Return wait:2
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-delete-commands.png" "$key" key:Return "$masks,9" "$((masks + 16)),98" \
        wait:1 40,62 583,547 wait:1 key:Return wait:2
done

# The mask selector open on a sound database of a home of its own; another process takes the lock,
# then the filter of the first column changes. The flag carries the language from scene to scene.
XDG_DATA_HOME="$work/reload" BRUNVELT_DB_KEY="$key" "$root/build/brunvelt-prepare-example" >/dev/null
reload=(630,66 wait:1 lock 40,40 type:0 key:Tab wait:2)
XDG_DATA_HOME="$work/reload" scene NL-list-reload.png "$key" "${reload[@]}"
XDG_DATA_HOME="$work/reload" scene EN-list-reload.png "$key" "$flag" "${reload[@]}"
XDG_DATA_HOME="$work/reload" scene DK-list-reload.png "$key" "$flag" "${reload[@]}"

# A run asked for with no mask chosen, in a fresh home.
XDG_DATA_HOME="$work/nomask" scene NL-no-mask.png "$key" 630,100
XDG_DATA_HOME="$work/nomask" scene EN-no-mask.png "$key" "$flag" 630,100
XDG_DATA_HOME="$work/nomask" scene DK-no-mask.png "$key" "$flag" 630,100
# "Split PDF" on a page file of an earlier split, into its own folder, in a fresh home.
mkdir -p "$work/split"
cp "$work/in/leeg.pdf" "$work/split/Pagina0001.pdf"
split_self=(20,10 50,29 wait:1 "type:$work/split/Pagina0001.pdf" key:Return wait:2 177,166 233,217
    wait:1 "type:$work/split" key:Return wait:4)
XDG_DATA_HOME="$work/split-home" scene NL-split-input.png "$key" "${split_self[@]}"
XDG_DATA_HOME="$work/split-home" scene EN-split-input.png "$key" "$flag" "${split_self[@]}"
XDG_DATA_HOME="$work/split-home" scene DK-split-input.png "$key" "$flag" "${split_self[@]}"
cmp -s "$work/in/leeg.pdf" "$work/split/Pagina0001.pdf" || echo "the split wrote over its input" >&2

# The log open in homes of their own, each speaking one language, with three rows; a click into
# the list ends the filter cell's editing, then another process takes the lock or the page of the
# log is damaged, and "Verwijder selectie" is pressed. The menu "Instellingen" stands elsewhere in
# each language.
for language in NL EN DK; do
    case "$language" in NL) menu=170 ;; EN) menu=113 ;; DK) menu=129 ;; esac
    open_log=("$menu,9" "$((menu + 16)),75" wait:1 400,300)
    for damage in locked damaged; do
        home="$work/log-$damage-$language"
        mkdir -p "$home/data" "$home/config"
        XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BRUNVELT_DB_KEY="$key" \
            "$root/build/brunvelt-prepare-example" >/dev/null
        python3 - "$home/data/Brunvelt/main.sqlite" "$key" "$language" <<'PY'
import subprocess, sys
db, key, language = sys.argv[1:]
rows = [("2026-03-02 10:00:00", "ERROR", "No invoicenumber / file 1 / leeg.pdf"),
        ("2026-03-02 10:00:01", "FINISH", "2 files / 1 errors / from: file to: file / HOUT01"),
        ("2026-03-03 09:12:40", "FINISH", "1 files / 0 errors / from: file to: file / HOUT01")]
subprocess.run(["sqlcipher", db], capture_output=True, text=True, check=True,
               input="PRAGMA key='%s';\nDELETE FROM Algemeen WHERE Tag = 'TAAL';\n"
                     "INSERT INTO Algemeen (Tag, Info) VALUES ('TAAL', '%s');\n%s\n"
                     % (key, language, "".join(
                         "INSERT INTO Logboek VALUES ('%s', '%s', 'HOUT01', '%s');\n" % r
                         for r in rows)))
PY
        if [ "$damage" = locked ]; then
            steps=("${open_log[@]}" lock 406,547 wait:2)
        else
            steps=("${open_log[@]}" damage:Logboek 406,547 wait:1 key:Return wait:1)
        fi
        XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
            scene "$language-log-delete-$damage.png" "$key" "${steps[@]}"
    done
done

# Homes of their own, each speaking one language, whose example mask (the first of two copies)
# has the last page of its long sample text damaged: the page the engine hands back as zeros
# without a word, found as the tests find it (the other copy keeps no sample text, so no page of
# its own is read after it). The mask chooser lists it; Delete cannot read it.
for language in NL EN DK; do
    home="$work/sample-$language"
    mkdir -p "$home/data" "$home/config"
    first="$(XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        BRUNVELT_DB_KEY="$key" "$root/build/brunvelt-prepare-example")"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BRUNVELT_DB_KEY="$key" \
        "$root/build/brunvelt-prepare-example" >/dev/null
    python3 - "$home/data/Brunvelt/main.sqlite" "$key" "$language" "$first" <<'PY'
import subprocess, sys
db, key, language, mask = sys.argv[1:]
def sql(text):
    done = subprocess.run(["sqlcipher", db], input="PRAGMA key='%s';\n%s\n" % (key, text),
                          capture_output=True, text=True)
    return done.stdout, done.returncode != 0 or "Error" in done.stderr
sql("DELETE FROM Algemeen WHERE Tag = 'TAAL';"
    "INSERT INTO Algemeen (Tag, Info) VALUES ('TAAL', '%s');"
    "UPDATE Maskers SET Voorbeeld = Voorbeeld || '%s' WHERE ID = '%s';"
    "UPDATE Maskers SET Voorbeeld = '' WHERE ID <> '%s';"
    % (language, "s" * 3001, mask, mask))
look = ("SELECT instr(CAST(Voorbeeld AS BLOB), x'00') > 0 FROM Maskers WHERE ID = '%s' LIMIT 1;"
        % mask)
def flip(page):
    data = bytearray(open(db, "rb").read())
    data[(page - 1) * 1024 + 100] ^= 0x55
    open(db, "wb").write(bytes(data))
for page in range(len(open(db, "rb").read()) // 1024, 1, -1):
    flip(page)
    said, failed = sql(look)
    if not failed and said.split()[-1:] == ["1"]:
        break
    flip(page)
else:
    sys.exit("no page of the sample text found")
PY
    case "$language" in NL) masks=91 ;; EN) masks=62 ;; DK) masks=60 ;; esac
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        scene "$language-delete-sample.png" "$key" key:Return "$masks,9" "$((masks + 16)),98" \
        wait:1 40,62 583,547 wait:2
done

# Homes of their own, each speaking one language, whose settings database may only be read: the
# file mounted read-only over itself where this may mount (root writes into any file), else
# without write permission. The menu "Instellingen" and its "Opties" stand elsewhere in each
# language.
for language in NL EN DK; do
    home="$work/read-only-$language"
    mkdir -p "$home/data" "$home/config"
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" BRUNVELT_DB_KEY="$key" \
        "$root/build/brunvelt-prepare-example" >/dev/null
    db="$home/data/Brunvelt/main.sqlite"
    sqlcipher "$db" >/dev/null <<SQL
PRAGMA key='$key';
DELETE FROM Algemeen WHERE Tag = 'TAAL';
INSERT INTO Algemeen (Tag, Info) VALUES ('TAAL', '$language');
SQL
    if [ "$(id -u)" = 0 ]; then
        mount --bind "$db" "$db"
        mounted+=("$db")
        mount -o remount,ro,bind "$db"
    else
        chmod 0400 "$db"
    fi
    case "$language" in NL) menu=170 options=390 ;; EN) menu=113 options=300 ;;
        DK) menu=129 options=340 ;; esac
    # Told in the language the flag switches to.
    case "$language" in NL) next=EN ;; EN) next=DK ;; DK) next=NL ;; esac
    export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    scene "$language-read-only-fixed.png" "$key" "$menu,9" "$((menu + 16)),52" "$options,73" \
        wait:1 40,62 583,547 wait:2
    scene "$language-read-only-pdf.png" "$key" "$menu,9" "$((menu + 16)),52" "$options,51" wait:2
    scene "$language-read-only-email.png" "$key" "$menu,9" "$((menu + 16)),29" wait:1 \
        type:smtp.nieuw.example 230,362 wait:2
    scene "$next-read-only-language.png" "$key" "$flag" wait:2
done
echo "Saved in $out"
