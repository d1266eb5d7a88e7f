#!/usr/bin/env bash
# The long soak: the synchronisation cycle, driven by the main window's own timers with their
# periods shortened, 10,000 times (or the number given) with the cloud working and down by
# turns (its port refusing, connections dropped, a link that never answers). Prints how peak
# memory, open descriptors and the log panel fared; fails when they grew. About an hour for
# 10,000 cycles, most of it waiting on the stalled link's time-out. CI runs the short form
# (the Soak test of the gui label).
#
#   soak.sh [CYCLES]
#
# Knobs: those of test-servers.sh.
set -euo pipefail

scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(dirname "$scripts")
build=${VANTRELO_BUILD_DIR:-$src/build}
cycles=${1:-10000}
[[ "$cycles" =~ ^[1-9][0-9]*$ ]] || { echo "usage: soak.sh [CYCLES]" >&2; exit 2; }

bash "$scripts/build.sh"
bash "$scripts/test-servers.sh" start
eval "$(bash "$scripts/test-servers.sh" env)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
VANTRELO_SOAK_CYCLES=$cycles "$build/tests/app/app_soak_tests" --gtest_filter='Soak.*'
