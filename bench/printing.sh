#!/usr/bin/env bash
# Printing figures against a private CUPS scheduler (needs root, like the
# tests): printer_list with 1 and with 50 queues, and an 80 mm receipt from
# print_html_driver to the CUPS queue. Uses the build in $KESTRIM_BUILD_DIR
# (default build/); starts Xvfb when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
runs=${RUNS:-20}
cmake --build "$build" --target kestrim_printing_bench >/dev/null
bin="$build/bench/kestrim_printing_bench"
[ -x "$bin" ] || bin=$(find "$build" -name kestrim_printing_bench -type f | head -1)

work=$(mktemp -d /tmp/kestrim-bench.XXXXXX)
export KESTRIM_CUPS_DIR="$work/cups"
xvfb_pid=
cleanup() {
  bash "$root/scripts/test-env/stop-cupsd.sh" || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/scripts/test-env/start-cupsd.sh"
[ -n "${CUPS_SERVER:-}" ] || { echo "no private CUPS scheduler" >&2; exit 1; }

for q in $(lpstat -e); do lpadmin -x "$q"; done
lpadmin -p Bench1 -E -v "capture:$work/cups/capture/Bench1" -D "Bench 1"
echo "1 queue:   $("$bin" list "$runs")"
for n in $(seq 2 50); do lpadmin -p "Bench$n" -E -v "capture:$work/cups/capture/Bench$n" -D "Bench $n"; done
echo "50 queues: $("$bin" list "$runs")"

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 190); do [ -e "/tmp/.X11-unix/X$n" ] || { export DISPLAY=":$n"; break; }; done
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
fi
# Back to back, and 2 s apart as receipts at a till are (the shell then has
# its next print view warm).
dbus-run-session -- "$bin" print "$runs" Bench1 "$work/cups/capture/Bench1" 0 2>/dev/null
dbus-run-session -- "$bin" print "$runs" Bench1 "$work/cups/capture/Bench1" 2000 2>/dev/null
