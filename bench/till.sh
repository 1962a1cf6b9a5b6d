#!/usr/bin/env bash
# Till figures: bootstrap load, page memory, scan-to-cart and search per
# keystroke with 20 000 and 100 000 products (Chromium, the built UI and the
# local server; KESTRIM_TILL_BENCH_SIZES=n,m for other sizes), and
# pay-to-queue in the real shell (Xvfb, private CUPS scheduler). Prints
# figures only.
#   bash bench/till.sh            (after scripts/build.sh)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}

# The shell part needs a D-Bus session (vault), a display and CUPS.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${KESTRIM_TILL_BENCH_INNER:-}" ]; then
  exec env KESTRIM_TILL_BENCH_INNER=1 dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d /tmp/kestrim-till-bench.XXXXXX)
cleanup() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "${KEYRING_PIDS:-}" ] && kill $KEYRING_PIDS 2>/dev/null
  [ -n "${STARTED_CUPS:-}" ] && KESTRIM_TEST_WORK="$work" bash "$root/scripts/test-env/stop-cupsd.sh" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 190); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
fi
# In the session made above, an unlocked keyring of our own for the vault,
# kept in a private home so it never meets the user's own keyrings.
if [ -n "${KESTRIM_TILL_BENCH_INNER:-}" ]; then
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
  mkdir -p "$XDG_DATA_HOME"
  before=$(pgrep -f gnome-keyring-daemon | sort || true)
  eval "$(printf 'kestrim-bench' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  KEYRING_PIDS=$(comm -13 <(echo "$before") <(pgrep -f gnome-keyring-daemon | sort) | tr '\n' ' ')
fi
if [ -z "${CUPS_SERVER:-}" ]; then
  export KESTRIM_TEST_WORK="$work"
  source "$root/scripts/test-env/start-cupsd.sh"
  [ -n "${CUPS_SERVER:-}" ] && STARTED_CUPS=1
fi
# The keyring comes first: Chromium would otherwise wake a locked one.
echo "== bootstrap, memory, scan-to-cart and search (Chromium, 20 000 and 100 000 products)"
(cd "$root/ui" && KESTRIM_BENCH=1 KESTRIM_BUILD_DIR="$build" npx playwright test e2e/till-bench.spec.ts --reporter=line 2>&1 | grep -E "^\[bench\]|passed|failed|skipped")

echo "== pay-to-queue (real shell, CUPS)"
for i in 1 2 3; do
  node "$root/shell/tests/till/till_shell_test.mjs" "$build/shell/app/kestrim" "$build/server/kestrim-server" --bench |
    grep -E "pay_to_queue_ms|SKIPPED|FAILED" | sed "s/^/[bench] till run $i: /"
done
