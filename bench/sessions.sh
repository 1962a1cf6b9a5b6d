#!/usr/bin/env bash
# Closing a till session of RECEIPTS sales (default 5 000) in each posting
# mode, server time: the sales go in through the API (16 connections; in
# receipt mode each carries its own entry), half of them moved to yesterday
# so the summary mode posts two business days, then the close is timed
# (the close is made once per mode). Prints figures;
# asserts nothing.
#   bash bench/sessions.sh          (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... RECEIPTS=20000 bash bench/sessions.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
receipts=${RECEIPTS:-5000}
for tool in wrk jq curl sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrim-bench-sessions.XXXXXX)
password="Bench-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
export KESTRIM_SERVER_DATA="$work/server.sqlite3" KESTRIM_OUTBOX="$work/outbox.jsonl"
export KESTRIM_DEMO_PASSWORD="$password" KESTRIM_DEMO_EMAIL=demo@kestrim.local
"$server" seed >/dev/null
start() {
  "$server" serve --listen 127.0.0.1:0 >"$work/stdout" 2>>"$work/stderr" &
  pid=$!
  for _ in $(seq 100); do grep -q '^listening on' "$work/stdout" && break; sleep 0.05; done
  base=$(sed -n 's/^listening on //p' "$work/stdout")
  companies="$base/v1/companies/${company:-}"
}
# The data file is changed with sqlite3 only while the server is stopped.
stop() { kill $pid; wait $pid 2>/dev/null || true; }
db() { sqlite3 -cmd ".timeout 10000" "$KESTRIM_SERVER_DATA" "$1"; }
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
start

token=$(curl -sf -X POST "$base/auth/v1/token?grant_type=password" -H 'content-type: application/json' \
  -d "{\"email\":\"demo@kestrim.local\",\"password\":\"$password\"}" | jq -r .access_token)
auth=(-H "Authorization: Bearer $token" -H 'content-type: application/json')
company=$(curl -sf "$base/v1/me" "${auth[@]}" | jq -r '.companies[0].id')
companies="$base/v1/companies/$company"
product=$(curl -sf "$companies/screens/pos-bootstrap" "${auth[@]}" | jq -r '[.products[] | select(.track_stock | not)][0].id')
yesterday=$(TZ=Asia/Amman date -d yesterday +%F)
uuid() { cat /proc/sys/kernel/random/uuid; }

close_current() {  # prints the close's server time in ms
  local sid expected
  sid=$(curl -sf "$companies/pos/sessions/current" "${auth[@]}" | jq -r '.session.id // empty')
  [ -n "$sid" ] || return 0
  expected=$(curl -sf "$companies/pos/sessions/$sid/close-preview" "${auth[@]}" | jq -r .expected_cash)
  curl -sf -o "$work/close.json" -w '%{time_total}' -X POST "$companies/pos/sessions/$sid/close" "${auth[@]}" \
    -d "{\"actual_balance\":$expected,\"notes\":\"\",\"close_id\":\"$(uuid)\"}" | awk '{printf "%.0f", $1 * 1000}'
}

echo "kestrim-server at $base, $receipts receipts per session"
close_current >/dev/null
for mode in session receipt; do
  sid=$(curl -sf -X POST "$companies/pos/sessions" "${auth[@]}" -d "{\"id\":\"$(uuid)\",\"opening_balance\":50}" | jq -r .id)
  if [ "$mode" = receipt ]; then stop; db "UPDATE pos_sessions SET posting_mode = 'receipt' WHERE id = '$sid'"; start; fi
  started=$(date +%s.%N)
  BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/pos/sales" BENCH_SESSION=$sid BENCH_PRODUCT=$product \
    wrk -c16 -t4 -d10m -s "$root/bench/sessions.lua" "$base" >/dev/null &
  wrk_pid=$!
  sold=0
  while [ "$sold" -lt "$receipts" ]; do
    sleep 0.2
    sold=$(sqlite3 "file:$KESTRIM_SERVER_DATA?mode=ro" "SELECT COUNT(*) FROM pos_transactions WHERE session_id = '$sid'")
  done
  kill $wrk_pid; wait $wrk_pid 2>/dev/null || true
  secs=$(echo "$(date +%s.%N) - $started" | bc)
  stop
  sold=$(sqlite3 "file:$KESTRIM_SERVER_DATA?mode=ro" "SELECT COUNT(*) FROM pos_transactions WHERE session_id = '$sid'")
  # Half the shift before midnight: two business days to summarise.
  db "UPDATE pos_transactions SET business_date = '$yesterday' WHERE session_id = '$sid' AND seq % 2 = 0"
  start
  ms=$(close_current)
  entries=$(jq '.posting.entries | length' "$work/close.json")
  printf '%-8s mode: %5d sales in %5.1f s (%4.0f/s); close %5d ms, %d summary entries, status %s\n' \
    "$mode" "$sold" "$secs" "$(echo "$sold / $secs" | bc -l)" "$ms" "$entries" "$(jq -r .posting.status "$work/close.json")"
done
