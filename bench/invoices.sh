#!/usr/bin/env bash
# The invoice list on the local server with INVOICES documents (default
# 100 000: issued, paid, overdue, drafts and credit notes, written straight
# into a fresh data file): median of 5 calls of the first page with its tab
# counts, summary and flags, and of a filtered view and a search. Then the
# editor's recompute per keystroke with 200 lines (node bench/invoices.mjs) and
# the keystroke in the real page in Chromium (ui/e2e/invoices-bench.spec.ts).
# Prints figures; asserts nothing.
#   bash bench/invoices.sh                      (uses build/server/kestrim-server)
#   KESTRIM_BUILD_DIR=... INVOICES=20000 bash bench/invoices.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIM_BUILD_DIR:-$root/build}
server="$build/server/kestrim-server"
count=${INVOICES:-100000}
for tool in jq curl sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (Debian package $tool)" >&2; exit 1; }
done
[ -x "$server" ] || { echo "$server is missing: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/kestrim-bench-invoices.XXXXXX)
password="Bench-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
export KESTRIM_SERVER_DATA="$work/server.sqlite3" KESTRIM_OUTBOX="$work/outbox.jsonl"
export KESTRIM_DEMO_PASSWORD="$password" KESTRIM_DEMO_EMAIL=demo@kestrim.local
pid=
trap '[ -n "$pid" ] && { kill $pid 2>/dev/null; wait $pid 2>/dev/null; }; rm -rf "$work"' EXIT
"$server" seed >/dev/null

company=$(sqlite3 "$KESTRIM_SERVER_DATA" "SELECT id FROM companies ORDER BY created_at LIMIT 1")
customer=$(sqlite3 "$KESTRIM_SERVER_DATA" "SELECT id FROM customers WHERE company_id = '$company' LIMIT 1")
started=$(date +%s)
sqlite3 "$KESTRIM_SERVER_DATA" <<SQL
PRAGMA journal_mode = WAL;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
INSERT INTO invoices (id, company_id, uuid, type, status, invoice_number, number_year, invoice_reference,
  issue_date, due_date, payment_type, customer_id, customer_name, subtotal_fils, tax_fils, total_fils,
  paid_fils, credited_fils, pending_cheque_fils, created_at, updated_at)
SELECT printf('%08x-0000-4000-8000-%012x', i, i), '$company', printf('%08x-1111-4000-8000-%012x', i, i),
  CASE WHEN i % 20 = 0 THEN 'credit_note' ELSE 'standard' END,
  CASE WHEN i % 10 = 1 THEN 'draft' WHEN i % 10 = 2 THEN 'paid' WHEN i % 10 = 3 THEN 'partially_paid' ELSE 'issued' END,
  CASE WHEN i % 10 = 1 THEN NULL ELSE i END, 2026,
  CASE WHEN i % 10 = 1 THEN NULL ELSE printf('INV-2026-%06d', i) END,
  date('2026-01-01', '+' || (i % 360) || ' days'), date('2026-01-01', '+' || (i % 360 + 30) || ' days'),
  'credit', '$customer', 'مؤسسة الريان للتجارة', 10000 + i % 5000, 1600, 11600 + i % 5000,
  CASE WHEN i % 10 = 2 THEN 11600 + i % 5000 WHEN i % 10 = 3 THEN 5000 ELSE 0 END, 0,
  CASE WHEN i % 37 = 0 THEN 3000 ELSE 0 END,
  strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', '+' || i || ' seconds'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')
FROM n;
ANALYZE;
SQL
echo "wrote $count invoices in $(( $(date +%s) - started )) s"

"$server" serve --listen 127.0.0.1:0 >"$work/stdout" 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$work/stdout" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/stdout")
token=$(curl -sf -X POST "$base/auth/v1/token?grant_type=password" -H 'content-type: application/json' \
  -d "{\"email\":\"demo@kestrim.local\",\"password\":\"$password\"}" | jq -r .access_token)
auth=(-H "Authorization: Bearer $token")
companies="$base/v1/companies/$company"

median() {  # url: median of 5 calls, in ms, and the answer's size
  local size
  size=$(curl -s -o /dev/null -w '%{size_download}' "${auth[@]}" "$1")
  for _ in 1 2 3 4 5; do curl -s -o /dev/null -w '%{time_total}\n' "${auth[@]}" "$1"; done |
    sort -n | awk -v size="$size" '{a[NR] = $1} END {printf "%.1f ms (%d KB)", a[3] * 1000, size / 1024}'
}
for path in "invoices?page=1&page_size=20&include=attention,tab_counts,flags" \
  "invoices?view=overdue&page=1&page_size=20&include=attention,tab_counts,flags" \
  "invoices?q=INV-2026-0999&page=1&page_size=20&include=attention,tab_counts,flags" \
  "invoices?type=credit_note&page=250&page_size=20&include=flags"; do
  printf '%-80s median %s\n' "GET $path" "$(median "$companies/$path")"
done
node "$root/bench/invoices.mjs"
# The same keystroke in the real page in Chromium (builds the UI, starts its own server).
(cd "$root/ui" && KESTRIM_BENCH=1 KESTRIM_BUILD_DIR="$build" npx playwright test e2e/invoices-bench.spec.ts --reporter=line 2>&1 |
  grep -E "^\[bench\]|passed|failed|skipped")
