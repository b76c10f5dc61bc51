#!/usr/bin/env bash
# Folder runs killed while they write: the test of killed writes with many more kills than the
# test run makes. Each case (files made without a name, or under a temporary name as on a file
# system that cannot make one; into an empty folder or over old outputs) starts the real program
# on six invoices of about 11 MB of XML each and kills it with SIGKILL, half the time at a random
# moment, half the time while an output is open; after each kill the output folder must hold only
# whole outputs and what was there before (temporary files of the save's own are counted), and a
# last whole run must remove what the killed ones left. Prints the figures of each case.
#
#   bash bench/killed_writes.sh [kills per case]      (default 100)
#
# Needs a build in ./build (or BUILD_DIR). Runs in temporary folders: nothing of yours is touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
test="$build/tests/app/test_app_killedwrites"
[ -x "$test" ] || { echo "missing $test: build first (scripts/build.sh)" >&2; exit 1; }
export BRUNVELT_KILL_ROUNDS="${1:-100}"
export QT_QPA_PLATFORM=offscreen
"$test" killedRunsLeaveOnlyWholeOutputs -o -,txt | grep -E '^(QINFO|PASS|FAIL|Totals)|Loc:'
