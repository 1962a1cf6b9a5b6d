#!/usr/bin/env bash
# Runs inside a private D-Bus session (see scripts/test.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
work=$(mktemp -d /tmp/kestrim-test.XXXXXX)
export KESTRIM_TEST_WORK="$work"

# A private home, so the tests never see or change the user's own files.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

cleanup() {
  for f in "$root"/scripts/test-env/stop-*.sh; do [ -f "$f" ] && bash "$f" || true; done
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "${GNOME_KEYRING_PID:-}" ] && kill $GNOME_KEYRING_PID 2>/dev/null
  true
}
trap cleanup EXIT

# Secret Service: an unlocked gnome-keyring on this session bus.
before=$(pgrep -f gnome-keyring-daemon | sort || true)
eval "$(printf 'kestrim-test' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon does not always report its pid: take whichever ones are new.
GNOME_KEYRING_PID=$(comm -13 <(echo "$before") <(pgrep -f gnome-keyring-daemon | sort) | tr '\n' ' ')

# Display.
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY="$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# Further services (CUPS scheduler, ...): each start-*.sh exports what tests need.
for f in "$root"/scripts/test-env/start-*.sh; do [ -f "$f" ] && source "$f"; done

status=0
# Each suite's wall time, so a CI log shows where the run's minutes go.
timings=()
suite() {
  local name=$1 start=$SECONDS result=passed
  shift
  echo "== $name"
  "$@" || { status=1; result=failed; }
  timings+=("$(printf '%-28s %4ss %s' "$name" $((SECONDS - start)) "$result")")
}
suite "C++ tests (ctest)" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
suite "UI unit tests (vitest)" bash -c 'cd "$1/ui" && npx vitest run' _ "$root"
if [ -f "$root/ui/playwright.config.ts" ]; then
  # The browser needs no session bus, and without one it does not wake desktop portals.
  suite "End-to-end tests (Playwright)" bash -c 'cd "$1/ui" && env -u DBUS_SESSION_BUS_ADDRESS KESTRIM_BUILD_DIR="$2" npx playwright test' _ "$root" "$build"
fi
suite "Debian package" env KESTRIM_BUILD_DIR="$build" bash "$root/scripts/test-package.sh"
echo "== Suite times"
printf '%s\n' "${timings[@]}"
exit $status
