#!/usr/bin/env bash
# The books through the local server: posting throughput of single manual
# entries (four lines each, fresh ids, every commit synced) at 1 and 16
# connections with wrk, then the books filled to LINES journal lines (default
# 100 000) and INVOICES issued invoices (default 20 000), and the median of 5
# calls of each read: trial balance, one account ledger over the whole year
# (every bench entry touches 1110, so that ledger holds a quarter of the
# lines), the statements, the sales report and the dashboard. Prints figures;
# asserts nothing.
#   bash bench/ledger.sh            (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... DURATION=10s LINES=200000 bash bench/ledger.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
duration=${DURATION:-5s}
lines=${LINES:-100000}
for tool in wrk jq curl sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrim-bench-ledger.XXXXXX)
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
today=$(TZ=Asia/Amman date +%F)
year=${today:0:4}

post() {  # connections, duration
  BENCH_TOKEN=$token BENCH_PATH="/v1/companies/$company/journal-entries" BENCH_DATE=$today \
    wrk -c"$1" -t"$(( $1 < 4 ? $1 : 4 ))" -d"$2" --latency -s "$root/bench/ledger.lua" "$base"
}
report() {  # name, wrk output
  local rps p99 errors
  rps=$(printf '%s\n' "$2" | awk '/Requests\/sec/ {print $2}')
  p99=$(printf '%s\n' "$2" | awk '$1 == "99%" {print $2}')
  errors=$(printf '%s\n' "$2" | awk '/Non-2xx/ {print $NF}')
  printf '%-44s %10s entries/s   p99 %8s%s\n' "$1" "$rps" "$p99" "${errors:+   non-2xx $errors}"
}

echo "kestrim-server at $base, wrk -d$duration"
report "POST journal-entries, 1 connection" "$(post 1 "$duration")"
report "POST journal-entries, 16 connections" "$(post 16 "$duration")"

count() { sqlite3 "file:$KESTRIM_SERVER_DATA?mode=ro" "SELECT COUNT(*) FROM journal_lines"; }
have=$(count)
if [ "$have" -lt "$lines" ]; then
  started=$(date +%s)
  while [ "$(count)" -lt "$lines" ]; do post 16 5s >/dev/null; done
  echo "filled the books to $(count) journal lines in $(( $(date +%s) - started )) s"
fi

# Issued invoices for the dashboard and the sales reports (written straight
# into the data file: their own entries are not needed for these reads).
invoices=${INVOICES:-20000}
sqlite3 "$KESTRIM_SERVER_DATA" >/dev/null <<SQL
PRAGMA busy_timeout = 10000;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $invoices)
INSERT INTO invoices (id, company_id, uuid, type, status, invoice_number, number_year, invoice_reference, issue_date,
  due_date, payment_type, customer_id, customer_name, subtotal_fils, tax_fils, total_fils, jofotara_status,
  created_at, updated_at)
SELECT printf('bench-%08d', i), '$company', printf('bench-uuid-%08d', i), 'standard', 'issued', 100000 + i, $year,
  printf('INV-B%06d', i), printf('$year-%02d-%02d', 1 + i % 12, 1 + i % 28), '2099-01-01', 'credit',
  '5d0c0a1e-4b1d-4c3a-9a10-0000000000c1', 'مؤسسة الريان للتجارة', 10000, 1600, 11600,
  CASE i % 4 WHEN 0 THEN 'approved' WHEN 1 THEN 'submitted' WHEN 2 THEN 'rejected' ELSE 'not_submitted' END,
  '$today', '$today' FROM n;
SQL
echo "added $invoices issued invoices"

median() {  # url: median of 5 calls, in ms, and the answer's size
  local size
  size=$(curl -s -o /dev/null -w '%{size_download}' "${auth[@]}" "$1")
  for _ in 1 2 3 4 5; do curl -s -o /dev/null -w '%{time_total}\n' "${auth[@]}" "$1"; done |
    sort -n | awk -v size="$size" '{a[NR] = $1} END {printf "%.1f ms (%d KB)", a[3] * 1000, size / 1024}'
}
for path in "reports/trial-balance" "reports/trial-balance-period?from=$year-01-01&to=$today" \
  "accounts/1110/ledger?from=$year-01-01&to=$today" "accounts/2120/ledger?from=$year-01-01&to=$today" \
  "reports/income-statement?from=$year-01-01&to=$today" "reports/balance-sheet?as_of=$today" \
  "reports/cash-flow?from=$year-01-01&to=$today" "journal-entries?page=1&page_size=50&include=summary" \
  "reports/sales?from=$year-01-01&to=$today&group_by=month" \
  "screens/dashboard?range=month&blocks=cash,receivables,aging,top_debtors,low_stock,einvoicing"; do
  printf '%-64s median %s\n' "GET ${path//$today/today}" "$(median "$companies/$path")"
done
printf '1110 ledger: %s lines in the year\n' \
  "$(curl -s "${auth[@]}" "$companies/accounts/1110/ledger?from=$year-01-01&to=$today" | jq '.lines | length')"
