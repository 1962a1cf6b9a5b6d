// An invoice on credit end to end against the local server: three lines and a
// document discount, issued with its number and journal entry, then a credit
// note for one line, after which the room left for credit notes is smaller.
import type { Page } from "@playwright/test";
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

async function api<T>(env: E2eEnv, token: string, path: string): Promise<T> {
  const res = await fetch(env.apiUrl + path, { headers: { authorization: "Bearer " + token } });
  if (!res.ok) throw new Error(path + " answered " + res.status);
  return (await res.json()) as T;
}

async function demo(env: E2eEnv) {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await api<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "/v1/me");
  const company = me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0];
  return { token, companyId: company.id };
}

async function pickLine(page: Page, n: number, text: string, product: string, qty: string) {
  const description = page.getByRole("combobox", { name: `وصف البند ${n}` });
  await description.fill(text);
  await page.getByRole("option", { name: new RegExp(product) }).first().click();
  await expect(description).toHaveValue(product);
  const quantity = page.getByRole("textbox", { name: `الكمية البند ${n}` });
  await quantity.fill(qty);
  await quantity.blur();
}

test("write an invoice with three lines and a discount, issue it, credit one line", async ({ signedInPage: page, env }) => {
  const { token, companyId } = await demo(env);
  await page.goto(`/c/${companyId}/invoices/new`);
  await expect(page.getByRole("heading", { name: /فاتورة/ })).toBeVisible();
  await page.getByRole("combobox", { name: "العميل" }).selectOption({ label: "مؤسسة الريان للتجارة" });

  await pickLine(page, 1, "خبز", "خبز عربي", "3");
  await page.getByRole("button", { name: "إضافة بند" }).click();
  await pickLine(page, 2, "ماء", "ماء معدني 1.5 لتر", "2");
  await page.getByRole("button", { name: "إضافة بند" }).click();
  await pickLine(page, 3, "كعك", "كعك بالسمسم", "4");
  await page.getByRole("textbox", { name: "الخصم البند 1" }).fill("10");
  await page.getByRole("combobox", { name: "نوع خصم المستند" }).selectOption("amount");
  await page.getByRole("textbox", { name: "خصم المستند" }).fill("0.2");
  await page.getByRole("textbox", { name: "خصم المستند" }).blur();

  // 3 × 0.5 − 10 % = 1.350 (0 %), 2 × 0.35 = 0.700 and 4 × 0.25 = 1.000 (16 %), less 0.200 spread over the lines.
  const shown = /[\d,]+\.\d{3}/.exec(await page.getByTestId("document-total").innerText())![0].replace(/,/g, "");
  await page.getByRole("button", { name: "إصدار", exact: true }).click();

  await expect(page).toHaveURL(new RegExp(`/c/${companyId}/invoices/[0-9a-f-]{36}$`));
  const heading = page.getByRole("heading", { level: 1 });
  await expect(heading).toContainText(/INV-\d{4}-\d{6}/);
  const invoiceId = page.url().split("/").pop()!;
  const record = await api<{ total: number; invoice_reference: string; status: string; lines: unknown[] }>(env, token, `/v1/companies/${companyId}/invoices/${invoiceId}`);
  expect(record.status).toBe("issued");
  expect(record.lines).toHaveLength(3);
  // What the editor showed is what the server priced.
  expect(Number(shown)).toBeCloseTo(record.total, 3);

  const entry = page.getByRole("region", { name: "القيد المحاسبي" });
  await expect(entry.getByText("1130")).toBeVisible();
  await expect(entry.getByText("4100")).toBeVisible();
  await expect(entry.getByText("2120")).toBeVisible();

  // Sharing makes a link token of its own; the public view opens it signed out.
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  await page.getByRole("button", { name: "مشاركة" }).click();
  await expect(page.getByText("نُسخ رابط الفاتورة")).toBeVisible();
  const shared = await page.evaluate(() => navigator.clipboard.readText());
  expect(shared).toMatch(/\/view\/invoice\/[A-Za-z0-9_-]{40,}$/);
  expect(shared).not.toContain(invoiceId);

  const roomBefore = await api<{ remaining: number }>(env, token, `/v1/companies/${companyId}/invoices/${invoiceId}/credit-note-room`);
  expect(roomBefore.remaining).toBeCloseTo(record.total, 3);

  await page.getByRole("link", { name: "إشعار دائن" }).click();
  await expect(page.getByRole("heading", { name: "إشعار دائن" })).toBeVisible();
  // Credit the bread only: drop the other two lines.
  await page.getByRole("button", { name: "حذف البند 3" }).click();
  await page.getByRole("button", { name: "حذف البند 2" }).click();
  await page.getByRole("button", { name: "إصدار الإشعار" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toContainText(/CN-\d{4}-\d{6}/);

  const roomAfter = await api<{ remaining: number }>(env, token, `/v1/companies/${companyId}/invoices/${invoiceId}/credit-note-room`);
  expect(roomAfter.remaining).toBeLessThan(roomBefore.remaining - 0.5);
  expect(roomAfter.remaining).toBeGreaterThan(0);

  await page.goto(`/c/${companyId}/invoices/${invoiceId}/credit-note`);
  await expect(page.getByText(/المتاح للإشعار/)).toContainText(roomAfter.remaining.toFixed(3));
  await page.goto(`/c/${companyId}/invoices/${invoiceId}`);
  await expect(page.getByText(/بعد إشعار دائن/)).toBeVisible();
});
