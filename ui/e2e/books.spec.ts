// The books against the local server, in a company of its own so that closing
// a year locks nobody else's dates: a manual entry dated last year shows in the
// journal and in its account's ledger, is reversed, the year is closed, and a
// dated form then refuses a date inside the closed year.
import type { Page } from "@playwright/test";
import { randomUUID } from "node:crypto";
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

type Account = { id: string; code: string; name: string; account_type: string; is_header: boolean; is_active: boolean; party_kind?: string | null };

async function call<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(method + " " + path + " answered " + res.status + " " + (await res.text()));
  return (await res.json()) as T;
}

async function freshCompany(env: E2eEnv): Promise<{ companyId: string; accounts: Account[] }> {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const companyId = randomUUID();
  await call(env, token, "POST", "/v1/companies", { id: companyId, name_ar: "دفاتر الاختبار " + companyId.slice(0, 6) });
  await call(env, token, "POST", `/v1/companies/${companyId}/accounts/default-chart`, {});
  const chart = await call<{ data: Account[] }>(env, token, "GET", `/v1/companies/${companyId}/accounts?active=all`);
  return { companyId, accounts: chart.data };
}

const leaf = (accounts: Account[], prefix: string) => {
  const a = accounts.find((x) => x.code.startsWith(prefix) && !x.is_header && x.is_active && !x.party_kind);
  if (!a) throw new Error("no postable account under " + prefix);
  return a;
};

async function pick(page: Page, label: string, account: Account) {
  const box = page.getByRole("combobox", { name: label });
  await box.fill(account.code);
  await page.getByRole("listbox", { name: label }).getByRole("option", { name: new RegExp(account.code) }).first().click();
}

test("manual entry → journal → ledger → reversal → year close → a locked date is refused", async ({ signedInPage: page, env }) => {
  test.setTimeout(60_000);
  const { companyId, accounts } = await freshCompany(env);
  const expense = leaf(accounts, "5");
  const cash = leaf(accounts, "1110");
  const lastYear = String(Number(new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Amman" }).slice(0, 4)) - 1);
  const description = "إيجار المحل عن حزيران";

  await page.goto(`/c/${companyId}/journal/new`);
  await page.getByLabel("التاريخ").fill(`${lastYear}-06-15`);
  await page.getByLabel("بيان القيد").fill(description);
  await pick(page, "حساب السطر 1", expense);
  await page.getByLabel("مدين السطر 1").fill("250.5");
  await pick(page, "حساب السطر 2", cash);
  await page.getByLabel("دائن السطر 2").fill("250.5");
  await page.getByRole("button", { name: "تسجيل القيد" }).click();
  await expect(page).toHaveURL(/\/journal\/[0-9a-f-]{36}$/);
  await expect(page.getByText("المبلغ كتابة:")).toContainText("مئتان وخمسون دينار أردني وخمسمئة فلس");

  await page.goto(`/c/${companyId}/journal`);
  await expect(page.getByRole("row").filter({ hasText: description })).toHaveCount(1);

  await page.goto(`/c/${companyId}/accounts/${expense.id}?from=${lastYear}-01-01`);
  const ledgerRow = page.getByRole("row").filter({ hasText: description });
  await expect(ledgerRow).toContainText("250.500");

  // Reverse it from its entry page; the reversal is dated today.
  await page.goto(`/c/${companyId}/journal`);
  await page.getByRole("row").filter({ hasText: description }).getByRole("link").first().click();
  await page.getByRole("button", { name: "عكس القيد" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "عكس القيد" }).click();
  await expect(page.getByText("معكوس").first()).toBeVisible();

  // Close last year.
  await page.goto(`/c/${companyId}/fiscal-years`);
  const year = page.getByRole("article").filter({ hasText: lastYear }).first();
  await year.getByRole("button", { name: "معاينة الإقفال" }).click();
  await year.getByRole("checkbox").check();
  await year.getByRole("button", { name: "إقفال السنة" }).click();
  await expect(year.getByText("مقفلة", { exact: true })).toBeVisible();
  await expect(page.getByRole("region", { name: "الدفاتر مقفلة حتى" })).toContainText(`31/12/${lastYear}`);

  // A dated form now refuses a date inside the closed year, with the lock's own words.
  await page.goto(`/c/${companyId}/journal/new`);
  await page.getByLabel("التاريخ").fill(`${lastYear}-12-31`);
  await expect(page.getByRole("alert").filter({ hasText: "الفترة مقفلة." })).toContainText(
    `التاريخ 31/12/${lastYear} داخل سنة مالية مقفلة (الدفاتر مقفلة حتى 31/12/${lastYear}). اختر تاريخاً بعدها، أو اطلب من المالك إعادة فتح السنة.`,
  );
  await page.getByLabel("بيان القيد").fill("قيد في سنة مقفلة");
  await expect(page.getByText("التاريخ داخل فترة مقفلة")).toBeVisible();
  await expect(page.getByRole("button", { name: "تسجيل القيد" })).toBeDisabled();
});
