// Selling from a warehouse end to end: "use warehouses in sales" turned on in
// the tax settings, an invoice issued from a second warehouse takes its goods
// out of that warehouse, and a credit note that restocks puts them back.
import { spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

async function call<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(method + " " + path + " answered " + res.status + ": " + (await res.text()));
  return (await res.json()) as T;
}

test("an invoice from a second warehouse takes its stock, a restocking credit note brings it back", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await call<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "GET", "/v1/me");
  // The second company: switching its warehouses on leaves the other tests' sales alone.
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("النخيل")) ?? me.companies[0]).id;
  const base = `/v1/companies/${companyId}/`;
  // New documents need the company's tax number.
  const done = spawnSync("sqlite3", ["-cmd", ".timeout 5000", env.dataFile, `UPDATE companies SET tax_number = '200300400' WHERE id = '${companyId}' AND tax_number = '';`], { encoding: "utf8" });
  expect(done.status, done.stderr).toBe(0);

  const suffix = randomUUID().slice(0, 6);
  const productName = "مصباح مكتب " + suffix;
  const product = await call<{ id: string }>(env, token, "POST", base + "products", {
    id: randomUUID(), name: productName, name_ar: productName, price: 10, tax_rate: 16, type: "product", track_stock: true, stock_qty: 20,
  });
  await call(env, token, "GET", base + "inventory/stock-levels");
  const branchName = "فرع " + suffix;
  const branch = await call<{ id: string }>(env, token, "POST", base + "warehouses", { id: randomUUID(), name: branchName });
  const warehouses = await call<{ data?: Array<{ id: string; is_default: boolean }>; rows?: Array<{ id: string; is_default: boolean }> }>(env, token, "GET", base + "warehouses");
  const main = (warehouses.data ?? warehouses.rows ?? []).find((w) => w.is_default)!;
  await call(env, token, "POST", base + "inventory/transfers", { id: randomUUID(), from_warehouse_id: main.id, to_warehouse_id: branch.id, lines: [{ product_id: product.id, quantity: 8 }] });
  const customer = "عميل المستودعات " + suffix;
  await call(env, token, "POST", base + "customers", { id: randomUUID(), name: customer, is_company: true });
  const inBranch = async () =>
    (await call<{ data: Array<{ product_id: string; quantity: number }> }>(env, token, "GET", base + `stock-levels?warehouse_id=${branch.id}`)).data.find((r) => r.product_id === product.id)?.quantity;
  expect(await inBranch()).toBe(8);

  await page.goto(`/c/${companyId}/settings/tax`);
  const useWarehouses = page.getByRole("checkbox", { name: "استخدام المستودعات في المبيعات" });
  await expect(useWarehouses).toBeVisible();
  if (!(await useWarehouses.isChecked())) await useWarehouses.check();
  await page.getByRole("button", { name: "حفظ إعدادات الضريبة" }).click();
  await expect(page.getByText("حُفظت إعدادات الضريبة")).toBeVisible();
  expect((await call<{ use_warehouse_in_sales: boolean }>(env, token, "GET", base + "settings/tax")).use_warehouse_in_sales).toBe(true);

  await page.goto(`/c/${companyId}/invoices/new`);
  await page.getByRole("combobox", { name: "العميل" }).selectOption({ label: customer });
  await page.getByRole("combobox", { name: "المستودع" }).selectOption({ label: branchName });
  const description = page.getByRole("combobox", { name: "وصف البند 1" });
  await description.fill("مصباح مكتب " + suffix);
  await page.getByRole("option", { name: new RegExp(productName) }).first().click();
  const quantity = page.getByRole("textbox", { name: "الكمية البند 1" });
  await quantity.fill("3");
  await quantity.blur();
  await page.getByRole("button", { name: "إصدار", exact: true }).click();
  await expect(page).toHaveURL(new RegExp(`/c/${companyId}/invoices/[0-9a-f-]{36}$`));
  await expect(page.getByRole("heading", { level: 1 })).toContainText(/INV-\d{4}-\d{6}/);
  await expect.poll(inBranch).toBe(5);

  await page.getByRole("link", { name: "إشعار دائن" }).click();
  await expect(page.getByRole("heading", { name: "إشعار دائن" })).toBeVisible();
  await expect(page.getByRole("combobox").filter({ hasText: "إرجاع الكميات للمستودع" })).toHaveValue("restock");
  await page.getByRole("button", { name: "إصدار الإشعار" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toContainText(/CN-\d{4}-\d{6}/);
  await expect.poll(inBranch).toBe(8);
});
