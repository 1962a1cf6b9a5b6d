#!/usr/bin/env bash
# Vault and device-file figures (see bench/vault.cpp). The data folder decides
# what is measured: the flush to disk dominates, so pass a folder on the disk
# you care about, e.g. bench/vault.sh ~/.local/share/kestrim-bench 1000.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kestrim_vault_bench >/dev/null
exec "$build/shell/secure/kestrim_vault_bench" "$@"
