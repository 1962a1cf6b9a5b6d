// The invoice list's export against the local server: the CSV and the
// spreadsheet carry the list's columns and the documents the list holds.
import { readFileSync } from "node:fs";
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

async function call<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(path + " answered " + res.status);
  return (await res.json()) as T;
}

test("export the invoice list as CSV and as a spreadsheet", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await call<{ companies: Array<{ id: string }> }>(env, token, "GET", "/v1/me");
  const companyId = me.companies[0].id;
  const customers = await call<{ data: Array<{ id: string; name: string }> }>(env, token, "GET", `/v1/companies/${companyId}/customers?limit=1`);
  const today = new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Amman" });
  const customer = customers.data[0];
  await call(env, token, "POST", `/v1/companies/${companyId}/invoices`, {
    id: crypto.randomUUID(), type: "standard", payment_type: "credit", customer_id: customer.id, invoice_locale: "local",
    issue_date: today, due_date: today, is_draft: true, invoice_discount: null,
    lines: [{ description: "بند للتصدير", quantity: 2, unit_price: 3, tax_rate: 16 }],
  });

  await page.goto(`/c/${companyId}/invoices?view=draft`);
  await expect(page.getByRole("table", { name: "الفواتير" }).getByText(customer.name).first()).toBeVisible();

  const [csv] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "تصدير" }).click()]);
  expect(csv.suggestedFilename()).toBe(`الفواتير-${today}.csv`);
  const text = readFileSync(await csv.path()).toString("utf8");
  expect(text.startsWith("\uFEFFالرقم,النوع,التاريخ,الاستحقاق,العميل,الحالة,قبل الضريبة,الضريبة,الإجمالي,المدفوع\r\n")).toBe(true);
  expect(text).toContain(`مسودة,فاتورة,${today},${today},${customer.name},مسودة,6,0.96,6.96,0`);

  const [xlsx] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Excel (.xlsx)" }).click()]);
  expect(xlsx.suggestedFilename()).toBe(`الفواتير-${today}.xlsx`);
  // The writer stores its entries uncompressed: the sheet's name and cells are readable in the bytes.
  const bytes = readFileSync(await xlsx.path());
  expect(bytes.subarray(0, 2).toString("latin1")).toBe("PK");
  const raw = bytes.toString("utf8");
  expect(raw).toContain('name="الفواتير"');
  expect(raw).toContain("قبل الضريبة");
  expect(raw).toContain(customer.name);
  await expect(page.getByText(/صُدّر/).first()).toBeVisible();
});
