#!/usr/bin/env bash
# Treasury on the local server: 50 cash and bank accounts with LINES journal
# lines among them (default 200 000) and CHEQUES received cheques (default
# 20 000), written straight into a fresh data file; then the median of 5 calls
# of the balances (GET treasury/balances) and of the cheque list's first page
# with its status counts. Prints figures; asserts nothing.
#   bash bench/treasury.sh                      (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... LINES=400000 CHEQUES=50000 bash bench/treasury.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
lines=${LINES:-200000}
cheques=${CHEQUES:-20000}
for tool in jq curl sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrim-bench-treasury.XXXXXX)
password="Bench-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
export KESTRIM_SERVER_DATA="$work/server.sqlite3" KESTRIM_OUTBOX="$work/outbox.jsonl"
export KESTRIM_DEMO_PASSWORD="$password" KESTRIM_DEMO_EMAIL=demo@kestrim.local
pid=
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$work"' EXIT
"$server" seed >/dev/null
company=$(sqlite3 "$KESTRIM_SERVER_DATA" "SELECT id FROM companies ORDER BY created_at LIMIT 1")
customer=$(sqlite3 "$KESTRIM_SERVER_DATA" "SELECT id FROM customers WHERE company_id = '$company' LIMIT 1")
started=$(date +%s)
sqlite3 "$KESTRIM_SERVER_DATA" >/dev/null <<SQL
PRAGMA journal_mode = WAL;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48)
INSERT INTO accounts (company_id, id, code, name_ar, type, parent_id)
SELECT '$company', CASE WHEN i <= 24 THEN '1110' ELSE '1120' END || printf('%02d', i),
  CASE WHEN i <= 24 THEN '1110' ELSE '1120' END || printf('%02d', i),
  CASE WHEN i <= 24 THEN 'صندوق ' ELSE 'بنك ' END || i, 'asset', CASE WHEN i <= 24 THEN '1110' ELSE '1120' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $lines / 2)
INSERT INTO journal_entries (id, company_id, number_year, entry_number, entry_date, description, is_auto, source_type,
  total_fils, created_at, updated_at)
SELECT printf('e%011d', i), '$company', 1990, i, date('2026-01-01', '+' || (i % 360) || ' days'), 'تحويل قياس', 1,
  'treasury_transfer', 1000 + i % 9000, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z' FROM n;
INSERT INTO journal_lines (id, entry_id, company_id, position, account_id, entry_date, debit_fils, credit_fils)
SELECT id || 'd', id, company_id, 0, CASE WHEN entry_number % 2 = 0 THEN '1110' ELSE '1120' END || printf('%02d', 1 + entry_number % 48 % 24 + (entry_number % 2) * 24),
  entry_date, total_fils, 0 FROM journal_entries WHERE source_type = 'treasury_transfer';
INSERT INTO journal_lines (id, entry_id, company_id, position, account_id, entry_date, debit_fils, credit_fils)
SELECT id || 'c', id, company_id, 1, CASE WHEN entry_number % 3 = 0 THEN '1110' ELSE '1120' END, entry_date, 0, total_fils
FROM journal_entries WHERE source_type = 'treasury_transfer';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $cheques)
INSERT INTO cheques (id, company_id, direction, status, cheque_number, customer_id, party_name, issue_date, due_date,
  amount_fils, created_at, updated_at)
SELECT printf('%08x-2222-4000-8000-%012x', i, i), '$company', 'in',
  CASE i % 5 WHEN 0 THEN 'in_hand' WHEN 1 THEN 'deposited' WHEN 2 THEN 'cleared' WHEN 3 THEN 'returned' ELSE 'in_hand' END,
  printf('%06d', i), '$customer', 'مؤسسة الريان للتجارة', '2026-06-01', date('2026-06-01', '+' || (i % 400) || ' days'),
  10000 + i % 90000, '2026-06-01T00:00:00Z', '2026-06-01T00:00:00Z' FROM n;
ANALYZE;
SQL
echo "wrote 50 treasury accounts, $(sqlite3 "$KESTRIM_SERVER_DATA" "SELECT COUNT(*) FROM journal_lines") journal lines and $cheques cheques in $(( $(date +%s) - started )) s"

"$server" serve --listen 127.0.0.1:0 >"$work/stdout" 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/stdout" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/stdout")
token=$(curl -sf -X POST "$base/auth/v1/token?grant_type=password" -H 'content-type: application/json' \
  -d "{\"email\":\"demo@kestrim.local\",\"password\":\"$password\"}" | jq -r .access_token)
auth=(-H "Authorization: Bearer $token")
companies="$base/v1/companies/$company"
median() {
  local size
  size=$(curl -s -o /dev/null -w '%{size_download}' "${auth[@]}" "$1")
  for _ in 1 2 3 4 5; do curl -s -o /dev/null -w '%{time_total}\n' "${auth[@]}" "$1"; done |
    sort -n | awk -v size="$size" '{a[NR] = $1} END {printf "%.1f ms (%d KB)", a[3] * 1000, size / 1024}'
}
for path in "treasury/balances" "cheques?direction=in&page=1&page_size=20&include=status_counts" \
  "cheques?direction=in&status=deposited&page=1&page_size=20&include=status_counts"; do
  printf '%-72s median %s\n' "GET $path" "$(median "$companies/$path")"
done
