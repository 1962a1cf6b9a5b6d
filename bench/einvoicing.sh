#!/usr/bin/env bash
# E-invoicing figures (see bench/einvoicing.cpp): bench/einvoicing.sh [invoices]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kestrim_einvoicing_bench >/dev/null
exec "$build/server/kestrim_einvoicing_bench" "$@"
