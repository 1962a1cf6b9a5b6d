#!/usr/bin/env bash
# Requests per second and p99 latency of the local server over loopback with
# wrk at 16 connections: GET /v1/me, and idempotent creates (fresh ids, and
# repeats of one id). Prints figures; asserts nothing.
#   bash bench/server.sh            (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... DURATION=10s bash bench/server.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
duration=${DURATION:-5s}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 1; }
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }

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
  -d "{\"email\":\"demo@kestrim.local\",\"password\":\"$password\"}" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
company=$(curl -sf "$base/v1/me" -H "Authorization: Bearer $token" | sed -n 's/.*"companies":\[{"id":"\([^"]*\)".*/\1/p')

report() {  # name, wrk output
  local rps p99
  rps=$(printf '%s\n' "$2" | awk '/Requests\/sec/ {print $2}')
  p99=$(printf '%s\n' "$2" | awk '$1 == "99%" {print $2}')
  errors=$(printf '%s\n' "$2" | awk '/Non-2xx/ {print $NF}')
  printf '%-36s %10s req/s   p99 %8s%s\n' "$1" "$rps" "$p99" "${errors:+   non-2xx $errors}"
}

echo "kestrim-server at $base, wrk -c16 -t4 -d$duration"
out=$(wrk -c16 -t4 -d"$duration" --latency -H "Authorization: Bearer $token" "$base/v1/me")
report "GET /v1/me" "$out"
out=$(BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/customers" BENCH_KIND=new \
  wrk -c16 -t4 -d"$duration" --latency -s "$root/bench/server.lua" "$base")
report "POST customers (new id each)" "$out"
out=$(BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/customers" BENCH_KIND=repeat \
  wrk -c16 -t4 -d"$duration" --latency -s "$root/bench/server.lua" "$base")
report "POST customers (same id, repeats)" "$out"
