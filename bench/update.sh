#!/usr/bin/env bash
# Update install figures (see bench/update.cpp): signature verification in
# both Minisign forms and unpacking, e.g. bench/update.sh 64 5 (MiB, rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kestrim_update_bench >/dev/null
exec "$build/shell/update/kestrim_update_bench" "$@"
