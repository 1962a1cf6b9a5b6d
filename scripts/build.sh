#!/usr/bin/env bash
# Configures and builds the UI, the shell and the local server into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
# KESTRIM_BUILD_TARGETS (space-separated) builds only those targets; unset, everything.
targets=()
for t in ${KESTRIM_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
