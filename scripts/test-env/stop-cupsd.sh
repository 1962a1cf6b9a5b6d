#!/usr/bin/env bash
# Stops the private CUPS scheduler that start-cupsd.sh started, if any.
dir=${KESTRIM_TEST_CUPS_DIR:-}
[ -n "$dir" ] && [ -f "$dir/cupsd.pid.kestrim" ] || exit 0
pid=$(cat "$dir/cupsd.pid.kestrim")
kill "$pid" 2>/dev/null || exit 0
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
rm -f "$dir/cupsd.pid.kestrim"
exit 0
