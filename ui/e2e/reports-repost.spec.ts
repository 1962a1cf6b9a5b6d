// An invoice issued without its journal entry (written straight into the data
// file, as an import or a failed post leaves one) is listed under "مستندات بلا
// قيد"; "إعادة الترحيل" posts its entry and the list no longer holds it.
import { spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { expect, passwordSession, test } from "./fixtures";

test("a document without its entry is reposted from the report and leaves the list", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } }).then((r) => r.json())) as {
    companies: Array<{ id: string; name_ar?: string; name: string }>;
  };
  // The second company, dated 2019: no other test's lists or balances see it.
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("النخيل")) ?? me.companies[0]).id;
  const invoice = randomUUID();
  const number = 800000 + Math.floor(Math.random() * 99999);
  const ref = "INV-2019-" + number;
  const now = new Date().toISOString();
  const sql =
    `INSERT INTO invoices (id, company_id, uuid, type, status, invoice_number, number_year, invoice_reference, issue_date, ` +
    `payment_type, cash_account_id, subtotal_fils, tax_fils, total_fils, paid_fils, customer_name, created_at, updated_at) ` +
    `VALUES ('${invoice}', '${companyId}', '${randomUUID()}', 'invoice', 'paid', ${number}, 2019, '${ref}', '2019-11-20', 'cash', ` +
    `(SELECT id FROM accounts WHERE company_id = '${companyId}' AND code = '1110'), 10000, 1600, 11600, 11600, 'مؤسسة الريان للتجارة', ` +
    `'${now}', '${now}');`;
  const done = spawnSync("sqlite3", ["-cmd", ".timeout 5000", env.dataFile, sql], { encoding: "utf8" });
  expect(done.status, done.stderr).toBe(0);

  await page.goto(`/c/${companyId}/reports/without-journal`);
  const row = page.getByRole("row").filter({ has: page.getByRole("link", { name: ref }) });
  await expect(row).toBeVisible();
  await row.getByRole("button", { name: "إعادة الترحيل" }).click();
  await expect(page.getByRole("link", { name: ref })).toBeHidden();

  const entry = spawnSync("sqlite3", ["-cmd", ".timeout 5000", env.dataFile, `SELECT COUNT(*) FROM journal_entries WHERE source_type = 'invoice' AND source_id = '${invoice}';`], { encoding: "utf8" });
  expect(entry.stdout.trim()).toBe("1");
});
