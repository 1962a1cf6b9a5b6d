// A new shop owner from nothing to a working company: sign up with a phone
// code, verify the e-mail with the code from the local server's outbox,
// finish the first company, invite a cashier who signs up through the link
// and opens the till. And a shared invoice link opened signed out, with its
// PDF downloaded; and a booking on the public company page.
import { spawnSync } from "node:child_process";
import { randomBytes, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { expect, FakeShell, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

function lastCode(to: string): string {
  const outbox = process.env.KESTRIM_E2E_OUTBOX ?? "";
  let code = "";
  for (const line of readFileSync(outbox, "utf8").split("\n")) {
    if (!line.trim()) continue;
    const m = JSON.parse(line) as { to?: string; code?: string };
    if (m.to === to && m.code) code = m.code;
  }
  return code;
}

async function waitForCode(to: string, previous = ""): Promise<string> {
  for (let i = 0; i < 50; i++) {
    const code = lastCode(to);
    if (code && code !== previous) return code;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no code for " + to + " in the outbox");
}

async function api<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(method + " " + path + " answered " + res.status + " " + (await res.text()));
  return (await res.json()) as T;
}

function device(shell: FakeShell) {
  shell.on("device_settings_get", () => ({
    receipt_printer: null,
    a4_printer: null,
    paper_width_mm: 80,
    print_method: "driver",
    drawer_pin: null,
    drawer_kick: "manual",
    sign_out_on_close: false,
  }));
  shell.on("device_id_hash", () => "0123456789abcdef0123456789abcdef");
  shell.on("printer_list", () => []);
}

function uniquePhone(): string {
  return "+96279" + String(1_000_000 + Math.floor(Math.random() * 8_999_999)).slice(0, 7);
}

async function registerWithPhone(page: Page, fields: { name: string; company?: string; email?: string; phone: string; password: string }) {
  await page.getByLabel("الاسم الكامل").fill(fields.name);
  if (fields.company) await page.getByLabel("اسم الشركة أو النشاط التجاري").fill(fields.company);
  if (fields.email) await page.getByLabel("البريد الإلكتروني").fill(fields.email);
  await page.getByRole("textbox", { name: "رقم الهاتف" }).fill(fields.phone.replace("+962", "0"));
  await page.getByLabel("كلمة المرور", { exact: true }).fill(fields.password);
  await page.getByRole("checkbox").check();
  await page.getByRole("button", { name: "متابعة للتأكيد" }).click();
  await expect(page.getByRole("heading", { name: "توثيق رقم الهاتف" })).toBeVisible();
  await page.getByLabel("رمز التحقق").fill(await waitForCode(fields.phone));
  await page.getByRole("button", { name: "تأكيد الرمز" }).click();
}

test("a new owner signs up, verifies the e-mail, invites a cashier who joins and opens the till", async ({ page, shell, env, browser }) => {
  test.setTimeout(120_000);
  device(shell);
  const tag = randomBytes(4).toString("hex");
  const owner = { email: "owner-" + tag + "@kestrim.test", password: "Owner-" + tag + "-1", phone: uniquePhone() };

  await page.goto("/register");
  await registerWithPhone(page, { name: "سارة المالكة", company: "مخبز " + tag, email: owner.email, phone: owner.phone, password: owner.password });
  await expect(page).toHaveURL(/\/c\/[0-9a-f-]{36}\/dashboard/, { timeout: 20_000 });
  const companyId = /\/c\/([0-9a-f-]{36})\//.exec(page.url())![1];

  // The e-mail is verified with the code the server put in its outbox.
  await page.goto(`/c/${companyId}/account`);
  await page.getByRole("button", { name: "توثيق البريد الآن" }).click();
  const dialog = page.getByRole("dialog", { name: "توثيق البريد الإلكتروني" });
  await dialog.getByRole("button", { name: "إرسال الرمز" }).click();
  await dialog.getByLabel("الرمز").fill(await waitForCode(owner.email));
  await dialog.getByRole("button", { name: "توثيق", exact: true }).click();
  await expect(page.getByText(owner.email + " — موثّق")).toBeVisible({ timeout: 10_000 });

  // The owner invites a cashier from the team settings; the cashier opens the link signed out.
  const cashierEmail = "cashier-" + tag + "@kestrim.test";
  await page.goto(`/c/${companyId}/settings/team`);
  await page.getByLabel("البريد الإلكتروني للعضو").fill(cashierEmail);
  await page.getByLabel("الدور").selectOption({ label: "كاشير" });
  await page.getByRole("button", { name: "إرسال دعوة" }).click();
  const shown = page.getByRole("status").filter({ hasText: "رابط الدعوة" }).locator("bdi");
  const url = new URL((await shown.textContent()) ?? "");
  const invitation = { path: url.pathname + url.search };
  await expect(page.getByRole("row", { name: new RegExp(cashierEmail.replace(/[.]/g, "\\.")) })).toContainText("بانتظار القبول");

  const context = await browser.newContext({ baseURL: env.baseUrl });
  const cashierPage = await context.newPage();
  const cashierShell = new FakeShell();
  await cashierShell.install(cashierPage);
  device(cashierShell);
  await cashierPage.goto(invitation.path);
  await expect(cashierPage.getByRole("heading", { name: "انضم إلى مخبز " + tag })).toBeVisible();
  await expect(cashierPage.getByText("كاشير")).toBeVisible();
  await cashierPage.getByRole("link", { name: "إنشاء حساب وقبول الدعوة" }).click();
  await expect(cashierPage.getByLabel("البريد الإلكتروني")).toHaveValue(cashierEmail);
  await registerWithPhone(cashierPage, { name: "خالد الكاشير", phone: uniquePhone(), password: "Cashier-" + tag + "-1" });
  await expect(cashierPage).toHaveURL(new RegExp("/c/" + companyId + "/"), { timeout: 20_000 });

  await cashierPage.goto(`/c/${companyId}/pos/sessions`);
  await cashierPage.getByRole("button", { name: "فتح فترة" }).click();
  const open = cashierPage.getByRole("dialog", { name: "فتح فترة" });
  await open.getByLabel("رصيد الدرج الافتتاحي (د.أ)").fill("20.000");
  await open.getByRole("button", { name: "فتح فترة" }).click();
  await expect(cashierPage.getByRole("region", { name: "الفترة الحالية" })).toBeVisible();
  await context.close();
});

test("a shared invoice link opens signed out and downloads its PDF", async ({ page, shell, env }) => {
  void shell;
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await api<{ companies: Array<{ id: string; name_ar?: string; name: string }> }>(env, token, "GET", "/v1/me");
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("النخيل")) ?? me.companies[0]).id;
  // An issued, paid invoice of an earlier year written straight into the data file (its making is
  // another screen's test), in the second company, so no other test's lists or balances see it.
  const invoice = randomUUID();
  const number = 900000 + Math.floor(Math.random() * 99999);
  const now = new Date().toISOString();
  const sql =
    `INSERT INTO invoices (id, company_id, uuid, type, status, invoice_number, number_year, invoice_reference, issue_date, ` +
    `payment_type, subtotal_fils, tax_fils, total_fils, paid_fils, customer_name, created_at, updated_at) VALUES ('${invoice}', ` +
    `'${companyId}', '${randomUUID()}', 'invoice', 'issued', ${number}, 2019, 'INV-2019-${number}', '2019-12-30', 'cash', 10000, 1600, 11600, 11600, ` +
    `'مؤسسة الريان للتجارة', '${now}', '${now}'); INSERT INTO invoice_lines (id, invoice_id, position, description, quantity, ` +
    `unit_price, tax_rate, gross_fils, discount_fils, line_total_fils, tax_fils) VALUES ('${randomUUID()}', '${invoice}', 0, ` +
    `'خدمة تركيب', 2, 5, 16, 10000, 0, 10000, 1600);`;
  const done = spawnSync("sqlite3", ["-cmd", ".timeout 5000", env.dataFile, sql], { encoding: "utf8" });
  expect(done.status, done.stderr).toBe(0);
  const link = await api<{ path: string }>(env, token, "POST", `/v1/companies/${companyId}/share-links`, {
    id: randomUUID(),
    document_kind: "invoice",
    document_id: invoice,
  });

  await page.goto(link.path);
  await expect(page.getByRole("heading", { name: "فاتورة ضريبية" })).toBeVisible();
  await expect(page.getByText("رقم INV-2019-" + number)).toBeVisible();
  await expect(page.getByRole("cell", { name: "خدمة تركيب" })).toBeVisible();
  await expect(page.locator('meta[name="robots"][data-public-doc]')).toHaveAttribute("content", "noindex, nofollow, noarchive");
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "تحميل PDF" }).click();
  const file = await download;
  expect(file.suggestedFilename()).toMatch(/فاتورة ضريبية INV-2019-\d+\.pdf$/);

  await page.goto("/view/invoice/" + randomBytes(32).toString("base64url"));
  await expect(page.getByRole("heading", { name: "غير موجود" })).toBeVisible();
});

test("the public company page takes an appointment request in a free slot", async ({ page, shell, env }) => {
  void shell;
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await api<{ companies: Array<{ id: string; name_ar?: string; name: string }> }>(env, token, "GET", "/v1/me");
  const company = me.companies.find((c) => (c.name_ar ?? c.name).includes("النخيل")) ?? me.companies[0];
  const slug = "page-" + randomBytes(3).toString("hex");
  await api(env, token, "PUT", `/v1/companies/${company.id}/settings/public-page`, {
    slug,
    enabled: true,
    profile: { description_ar: "نرحب بزيارتكم", booking_enabled: true, theme_color: "#0f766e" },
    services: [{ name_ar: "استشارة", duration_minutes: 60, price: 5 }],
  });
  const day = new Date();
  day.setDate(day.getDate() + 3);
  while (day.getDay() !== 1) day.setDate(day.getDate() + 1);
  const date = day.getFullYear() + "-" + String(day.getMonth() + 1).padStart(2, "0") + "-" + String(day.getDate()).padStart(2, "0");

  await page.goto("/c/" + slug);
  await expect(page.getByRole("heading", { name: company.name_ar ?? company.name })).toBeVisible();
  await page.getByRole("tab", { name: "حجز موعد" }).click();
  await page.getByRole("button", { name: /استشارة/ }).click();
  await page.getByLabel("الاسم الكامل").fill("ليلى");
  await page.getByRole("textbox", { name: "رقم الهاتف" }).fill("0791234567");
  await page.getByLabel("التاريخ").fill(date);
  await page.getByRole("button", { name: "9:00 AM" }).click();
  await page.getByRole("button", { name: "تأكيد الحجز" }).click();
  await expect(page.getByRole("status", { name: "تم استلام الحجز" })).toBeVisible();
  const busy = await fetch(env.apiUrl + `/v1/public/companies/${slug}/busy?date=${date}`).then((r) => r.json());
  expect(busy.busy).toEqual([{ start: "09:00", end: "10:00" }]);
});
