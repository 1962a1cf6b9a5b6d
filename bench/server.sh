#!/usr/bin/env bash
# Requests per second and p99 latency of the local server over loopback with
# wrk: GET /v1/me at 16 and at 256 keep-alive connections, idempotent creates
# (customers with fresh ids, repeats of one id, till sales with fresh ids),
# then the session figures once the open session holds SESSION_SALES sales
# (default 100 000): median of 5 calls each. Every commit is synced to disk
# (synchronous=FULL), so the create figures include that cost. Prints
# figures; asserts nothing.
#   bash bench/server.sh            (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... DURATION=10s SESSION_SALES=20000 bash bench/server.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
duration=${DURATION:-5s}
session_sales=${SESSION_SALES:-100000}
for tool in wrk jq curl; do
  command -v $tool >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }
ulimit -n 4096 2>/dev/null || true

work=$(mktemp -d /tmp/kestrim-bench.XXXXXX)
password="Bench-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
export KESTRIM_SERVER_DATA="$work/server.sqlite3" KESTRIM_OUTBOX="$work/outbox.jsonl"
export KESTRIM_DEMO_PASSWORD="$password" KESTRIM_DEMO_EMAIL=demo@kestrim.local
"$server" seed >/dev/null
"$server" serve --listen 127.0.0.1:0 >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^listening on' "$work/stdout" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/stdout")

token=$(curl -sf -X POST "$base/auth/v1/token?grant_type=password" -H 'content-type: application/json' \
  -d "{\"email\":\"demo@kestrim.local\",\"password\":\"$password\"}" | jq -r .access_token)
auth=(-H "Authorization: Bearer $token")
company=$(curl -sf "$base/v1/me" "${auth[@]}" | jq -r '.companies[0].id')
companies="$base/v1/companies/$company"
boot=$(curl -sf "$companies/screens/pos-bootstrap" "${auth[@]}")
session=$(jq -r .session.id <<<"$boot")
product=$(jq -r '.products[] | select(.code == "P-001") | .id' <<<"$boot")

report() {  # name, wrk output
  local rps p99 errors timeouts
  rps=$(printf '%s\n' "$2" | awk '/Requests\/sec/ {print $2}')
  p99=$(printf '%s\n' "$2" | awk '$1 == "99%" {print $2}')
  errors=$(printf '%s\n' "$2" | awk '/Non-2xx/ {print $NF}')
  timeouts=$(printf '%s\n' "$2" | sed -n 's/.*timeout \([0-9]*\).*/\1/p')
  printf '%-40s %10s req/s   p99 %8s%s%s\n' "$1" "$rps" "$p99" "${errors:+   non-2xx $errors}" \
    "${timeouts:+   timeouts $timeouts}"
}
sales() {  # connections, duration
  BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/pos/sales" BENCH_SESSION=$session BENCH_PRODUCT=$product \
    wrk -c"$1" -t4 -d"$2" --latency -s "$root/bench/server_sale.lua" "$base"
}

# What one synced commit costs at least on this disk: 200 synced 4 KiB writes.
t0=$(date +%s%N)
dd if=/dev/zero of="$work/sync.probe" bs=4k count=200 oflag=dsync status=none
sync_ms=$(( ($(date +%s%N) - t0) / 200 / 1000 ))e-3
rm -f "$work/sync.probe"
echo "kestrim-server at $base, wrk -t4 -d$duration; one synced 4 KiB write on this disk: $(printf %.2f "$sync_ms") ms"
out=$(wrk -c16 -t4 -d"$duration" --latency "${auth[@]}" "$base/v1/me")
report "GET /v1/me, 16 connections" "$out"
out=$(wrk -c256 -t4 -d"$duration" --latency --timeout 5s "${auth[@]}" "$base/v1/me")
report "GET /v1/me, 256 connections" "$out"
out=$(BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/customers" BENCH_KIND=new \
  wrk -c16 -t4 -d"$duration" --latency -s "$root/bench/server.lua" "$base")
report "POST customers (new id each)" "$out"
out=$(BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/customers" BENCH_KIND=repeat \
  wrk -c16 -t4 -d"$duration" --latency -s "$root/bench/server.lua" "$base")
report "POST customers (same id, repeats)" "$out"
out=$(sales 16 "$duration")
report "POST pos/sales (new id each), 16 conn." "$out"
out=$(sales 256 "$duration")
report "POST pos/sales (new id each), 256 conn." "$out"

count() { sqlite3 "$KESTRIM_SERVER_DATA" "SELECT COUNT(*) FROM pos_transactions WHERE session_id = '$session'"; }
have=$(count)
started=$(date +%s)
while [ "$have" -lt "$session_sales" ]; do
  # Short rounds sized to what is left (about 1 500 sales a second at least).
  left=$(( session_sales - have ))
  sales 16 "$(( left / 1500 < 2 ? 2 : (left / 1500 > 20 ? 20 : left / 1500) ))s" >/dev/null
  have=$(count)
done
echo "session filled to $have sales ($(( $(date +%s) - started )) s of sales at 16 connections)"
median() {  # url: median of 5 calls, in ms
  for _ in 1 2 3 4 5; do curl -s -o /dev/null -w '%{time_total}\n' "${auth[@]}" "$1"; done |
    sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[3] * 1000}'
}
for path in "pos/sessions/current" "pos/sessions/$session/ledger" "pos/sessions/$session/close-preview" \
  "pos/sessions" "screens/pos-bootstrap"; do
  printf '%-40s median %8s ms\n' "GET ${path/$session/{id\}}" "$(median "$companies/$path")"
done
