#!/usr/bin/env bash
# The window program under a range of address-space limits, as a person would use it there: it
# starts, the mask is chosen in the mask chooser, "Enkel bestand" converts the example invoice into
# an output folder chosen in the folder chooser, and SIGTERM ends it. Prints one line per limit:
# how it ended (exit code 4 with its line, 143 for SIGTERM after the run, or the signal it died
# of) and whether the invoice was converted. Run under a virtual X server, in a home of its own:
#
#   xvfb-run -a -s "-screen 0 1024x768x24" bash bench/window_limit_sweep.sh [MB...]
#
# (default: 140 to 480 MB in steps of 20). Needs a build in ./build (or BUILD_DIR).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
helpers="$root/tests/window"
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=($(seq 140 20 480))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
unset BRUNVELT_DB_KEY
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
"$build/brunvelt-prepare-example" > /dev/null
cp "$root/examples/factuur-2026-0042.pdf" "$work/a.pdf"

# A click at X,Y of the main window's form (724 x 406, under the menu bar).
click() {
    read -r wx wy ww wh <<< "$(python3 "$helpers/xwindow.py" shown "Brunvelt 1.4" 10)"
    python3 "$helpers/xshot.py" --click $((wx + $1)) $((wy + wh - 406 + $2))
}
shown() { python3 "$helpers/xwindow.py" shown "$1" 15 > /dev/null 2>&1; }

for mb in "${limits[@]}"; do
    rm -rf "$work/out"; mkdir "$work/out"
    prlimit --as=$((mb * 1000000)) "$build/brunvelt-window" > "$work/err.txt" 2>&1 &
    pid=$!
    step="start"
    if shown "Brunvelt 1.4"; then
        step="mask chooser"
        click 630 48
        if shown "Selecteer masker"; then
            # The first row below the empty one is the example mask; then OK.
            read -r cx cy cw ch <<< "$(python3 "$helpers/xwindow.py" shown "Selecteer masker" 5)"
            python3 "$helpers/xshot.py" --click $((cx + 40)) $((cy + 62))
            python3 "$helpers/xshot.py" --click $((cx + 583)) $((cy + 547))
            step="file chooser"
            click 630 82
            if shown "Selecteer een PDF of Word file"; then
                python3 "$helpers/xshot.py" --type "$work/a.pdf"
                python3 "$helpers/xshot.py" --key Return
                step="output chooser"
                if shown "Selecteer outputmap"; then
                    python3 "$helpers/xshot.py" --type "$work/out/"
                    python3 "$helpers/xshot.py" --key Return
                    step="run"
                    for _ in $(seq 1 100); do
                        [ -e "$work/out/2026-0042.xml" ] && break
                        kill -0 $pid 2> /dev/null || break
                        sleep 0.1
                    done
                fi
            fi
        fi
    fi
    kill -TERM $pid 2> /dev/null
    for _ in $(seq 1 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
    if kill -0 $pid 2> /dev/null; then
        kill -KILL $pid
        ended="hung"
    fi
    wait $pid
    code=$?
    converted=no
    [ -e "$work/out/2026-0042.xml" ] && converted=yes
    echo "$mb MB: ${ended:-exit $code} after $step, converted: $converted"
    [ -n "${SWEEP_ERR:-}" ] && grep -v "^$" "$work/err.txt" | tail -3 | sed "s/^/    /"
    unset ended
done
