#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the C++
# tests (ctest), the UI unit tests (vitest) and the end-to-end tests
# (Playwright in Debian's chromium). Starts its own display, D-Bus session
# with an unlocked Secret Service, and CUPS scheduler; touches none of the
# machine's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
bash "$root/scripts/install.sh"
echo "== install took $((SECONDS - start))s"
start=$SECONDS
bash "$root/scripts/build.sh"
echo "== build took $((SECONDS - start))s"
exec dbus-run-session -- bash "$root/scripts/test-env/run-suites.sh"
