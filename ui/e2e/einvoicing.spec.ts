// E-invoicing end to end against the local server and its stand-in for the
// national system: link a company (testing environment), issue an
// invoice and see it accepted with its QR code on screen and in the printed
// A4 PDF (read back with ZBar); a rejected invoice shows the parsed reasons
// and stays a numbered draft.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes, randomUUID } from "node:crypto";
import { expect, passwordSession, test } from "./fixtures";
import { e2eEnv, type E2eEnv } from "./harness/env";

test.describe.configure({ mode: "serial" });

async function call<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(method + " " + path + " answered " + res.status + " " + (await res.text()));
  return (await res.json()) as T;
}

function lastCode(to: string): string {
  let code = "";
  for (const line of readFileSync(process.env.KESTRIM_E2E_OUTBOX ?? "", "utf8").split("\n")) {
    if (!line.trim()) continue;
    const m = JSON.parse(line) as { to?: string; code?: string };
    if (m.to === to && m.code) code = m.code;
  }
  return code;
}

async function waitForCode(to: string): Promise<string> {
  for (let i = 0; i < 50; i++) {
    const code = lastCode(to);
    if (code) return code;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("no code for " + to + " in the outbox");
}

interface Company {
  email: string;
  password: string;
  token: string;
  companyId: string;
  customerId: string;
}

/**
 * A company of its own, made through sign-up with a tax number: linking it
 * to the national system changes nothing for the specs that share the demo
 * company.
 */
async function ownCompany(env: E2eEnv): Promise<Company> {
  const email = `einv-${randomBytes(5).toString("hex")}@kestrim.local`;
  const password = "Einv-" + randomBytes(12).toString("base64url");
  const pub = { "content-type": "application/json", apikey: env.anonKey, authorization: "Bearer " + env.anonKey };
  const signup = await fetch(env.apiUrl + "/auth/v1/signup", { method: "POST", headers: pub, body: JSON.stringify({ email, password, data: { full_name: "مالك شركة الفوترة" } }) });
  if (!signup.ok) throw new Error("sign-up answered " + signup.status + " " + (await signup.text()));
  const token = ((await signup.json()) as { access_token: string }).access_token;
  const phone = "+96279" + String(1_000_000 + Math.floor(Math.random() * 8_999_999)).slice(0, 7);
  const sent = await call<{ session: string }>(env, token, "POST", "/v1/public/signup/otp/send", { phone });
  const proof = await call<{ proof: string }>(env, token, "POST", "/v1/public/signup/otp/verify", { session: sent.session, code: await waitForCode(phone) });
  const made = await call<{ company_id: string }>(env, token, "POST", "/v1/signup/company", {
    proof: proof.proof,
    full_name: "مالك شركة الفوترة",
    company_name: "شركة الفوترة التجريبية",
    tax_number: "300400500",
    is_sales_tax_registered: true,
  });
  const customerId = randomUUID();
  await call(env, token, "POST", `/v1/companies/${made.company_id}/customers`, { id: customerId, name: "مؤسسة الأفق للتجارة", tax_number: "12345678", is_company: true });
  return { email, password, token, companyId: made.company_id, customerId };
}

function ammanToday(): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone: "Asia/Amman", year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date());
}

/** A credit-sale draft with one priced line, made through the API. */
async function draftInvoice(env: E2eEnv, d: Company, description: string): Promise<string> {
  const id = randomUUID();
  const today = ammanToday();
  await call(env, d.token, "POST", `/v1/companies/${d.companyId}/invoices`, {
    id,
    type: "standard",
    customer_id: d.customerId,
    payment_type: "credit",
    invoice_locale: "local",
    issue_date: today,
    due_date: today,
    lines: [{ description, quantity: 2, unit_price: 5, tax_rate: 16 }],
    is_draft: true,
  });
  return id;
}

async function simulatorUrl(env: E2eEnv, d: Company): Promise<string> {
  const state = await call<{ simulator_url?: string | null }>(env, d.token, "GET", `/v1/companies/${d.companyId}/settings/jofotara/state`);
  if (!state.simulator_url) throw new Error("the link state names no simulator");
  return state.simulator_url.replace(/\/+$/, "");
}

let company: Company;

test.beforeAll(async () => {
  const env = e2eEnv();
  if (env.skip) return;
  company = await ownCompany(env);
});

test("link the company, issue an invoice: accepted with its QR on screen and in the A4 PDF", async ({ page, shell, env }) => {
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  await page.goto(`/c/${d.companyId}/settings/jofotara`);
  await expect(page.getByRole("heading", { name: "ربط JoFotara" })).toBeVisible();
  await page.getByLabel("البيئة").selectOption("testing");
  await page.getByLabel("رمز العميل (Client ID)").fill("e2e-client-id");
  const secret = page.getByLabel("المفتاح السري (Secret Key)");
  await secret.fill("e2e-secret-key-0001");
  await page.getByRole("button", { name: "حفظ إعدادات الربط" }).click();
  await expect(page.getByText("تم الحفظ بنجاح")).toBeVisible();
  await expect(page.getByRole("complementary", { name: "حالة الربط" })).toContainText("الربط مكتمل");
  // The secret is gone from the form and never comes back from the server.
  await expect(secret).toHaveValue("");
  await expect(secret).toHaveAttribute("placeholder", "تم الحفظ — اتركه فارغاً للإبقاء عليه");
  const state = await call<Record<string, unknown>>(env, d.token, "GET", `/v1/companies/${d.companyId}/settings/jofotara/state`);
  expect(JSON.stringify(state)).not.toContain("e2e-secret-key-0001");

  const id = await draftInvoice(env, d, "صيانة شهرية");
  await page.goto(`/c/${d.companyId}/invoices/${id}`);
  const card = page.getByRole("region", { name: "الفوترة الإلكترونية" });
  await expect(card).toContainText("المسودة لا تُرسل قبل الإصدار. عند «إصدار وإرسال»");
  await page.getByRole("button", { name: "إصدار وإرسال" }).click();
  await expect(page.getByText(/صدرت الفاتورة INV-\d{4}-\d{6} وأُرسلت للفوترة الإلكترونية/)).toBeVisible();
  await expect(page.getByText("مفوترة إلكترونياً", { exact: true })).toBeVisible();
  await expect(card).toContainText("مفوترة ✓");

  const record = await call<{ uuid: string; invoice_reference: string; jofotara: { status: string; qr_code: string } }>(
    env,
    d.token,
    "GET",
    `/v1/companies/${d.companyId}/invoices/${id}`,
  );
  expect(record.jofotara.status).toBe("approved");
  expect(record.jofotara.qr_code).toBeTruthy();
  const qr = card.getByRole("img", { name: "رمز QR للفوترة الإلكترونية" });
  await expect(qr).toBeVisible();
  await expect(qr).toHaveAttribute("data-qr-text", record.jofotara.qr_code);
  await expect(qr).toHaveAttribute("width", "208");
  await expect(card).toContainText(record.uuid);

  // The printed A4 document carries the same QR: save the PDF and read the code back from its page.
  const download = page.waitForEvent("download");
  await page.getByRole("group", { name: "طباعة" }).getByRole("button", { name: "PDF" }).click();
  const file = await download;
  const work = mkdtempSync(join(tmpdir(), "kestrim-einv-"));
  try {
    const pdf = join(work, "invoice.pdf");
    await file.saveAs(pdf);
    // The page is painted into the PDF as one picture: read the code from that picture at its own resolution.
    const images = spawnSync("pdfimages", ["-png", "-f", "1", "-l", "1", pdf, join(work, "page")], { encoding: "utf8" });
    expect(images.status, images.stderr).toBe(0);
    const read = spawnSync("zbarimg", ["-q", "--raw", "-Sdisable", "-Sqrcode.enable", join(work, "page-000.png")], { encoding: "utf8" });
    expect(read.status, read.stderr).toBe(0);
    expect(read.stdout.trim()).toBe(record.jofotara.qr_code);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test("a rejected invoice shows the national system's reasons and stays a numbered draft", async ({ page, shell, env }) => {
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  // Linked through the API, so that this test also runs alone.
  await call(env, d.token, "PUT", `/v1/companies/${d.companyId}/settings/jofotara`, {
    client_id: "e2e-client-id",
    environment: "testing",
    income_source_sequence: null,
    secret_key: "e2e-secret-key-0001",
  });
  const id = await draftInvoice(env, d, "خدمة مرفوضة");
  await page.goto(`/c/${d.companyId}/invoices/${id}`);
  await expect(page.getByRole("button", { name: "إصدار وإرسال" })).toBeVisible();
  const control = await fetch((await simulatorUrl(env, d)) + "/control", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ next: ["reject"] }) });
  expect(control.ok).toBe(true);
  await page.getByRole("button", { name: "إصدار وإرسال" }).click();

  await expect(page.getByText("لم يكتمل الإرسال — التفاصيل في بطاقة الفوترة الإلكترونية")).toBeVisible();
  const card = page.getByRole("region", { name: "الفوترة الإلكترونية" });
  await expect(card.getByRole("heading", { name: "رفضت الفوترة الوطنية المستند" })).toBeVisible();
  await expect(card.getByRole("list", { name: "أسباب الرفض" }).getByRole("listitem").first()).toContainText("رفض تجريبي طلبه الاختبار");
  await expect(card).toContainText("عادت الفاتورة «مسودة مرقّمة» بالرقم نفسه");
  await expect(page.getByRole("button", { name: "أعد الإرسال بالرقم نفسه" })).toBeVisible();

  const record = await call<{ status: string; invoice_reference: string; journal?: unknown[]; jofotara: { status: string } }>(
    env,
    d.token,
    "GET",
    `/v1/companies/${d.companyId}/invoices/${id}?include=journal`,
  );
  expect(record.status).toBe("draft");
  expect(record.jofotara.status).toBe("rejected");
  expect(record.invoice_reference).toMatch(/^INV-\d{4}-\d{6}$/);
  expect(record.journal ?? []).toHaveLength(0);
});

test("no answer from the national system: only the guarded retry, waiting five minutes, also after a reload", async ({ page, shell, env }) => {
  // The server waits 15 s for an answer before it calls the outcome unknown.
  test.setTimeout(75_000);
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  await call(env, d.token, "PUT", `/v1/companies/${d.companyId}/settings/jofotara`, {
    client_id: "e2e-client-id",
    environment: "testing",
    income_source_sequence: null,
    secret_key: "e2e-secret-key-0001",
  });
  const id = await draftInvoice(env, d, "خدمة بلا رد");
  await page.goto(`/c/${d.companyId}/invoices/${id}`);
  await expect(page.getByRole("button", { name: "إصدار وإرسال" })).toBeVisible();
  const control = await fetch((await simulatorUrl(env, d)) + "/control", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ next: ["timeout"], timeout_ms: 16_000 }),
  });
  expect(control.ok).toBe(true);
  await page.getByRole("button", { name: "إصدار وإرسال" }).click();

  const card = page.getByRole("region", { name: "الفوترة الإلكترونية" });
  await expect(card.getByRole("heading", { name: "لم نعرف إن وصل المستند إلى الفوترة الوطنية" })).toBeVisible({ timeout: 30_000 });
  await expect(card).toContainText("قد يكون المستند قد وصل فعلاً.");
  const retry = card.getByRole("button", { name: "إعادة الإرسال بعد التأكد من البوابة" });
  await card.getByRole("checkbox", { name: "تأكدت من البوابة أن المستند لم يصلها" }).check();
  await card.getByRole("textbox", { name: "سبب إعادة الإرسال" }).fill("بحثت في البوابة برقم المستند فلم أجده");
  await expect(card.getByRole("timer")).toHaveText(/يمكنك إعادة الإرسال بعد 4:[0-5]\d/);
  await expect(retry).toBeDisabled();
  await expect(page.getByRole("button", { name: /^(إصدار وإرسال|أعد الإرسال بالرقم نفسه)$/ })).toHaveCount(0);
  await expect(card.getByRole("button", { name: "إعادة الإرسال للفوترة" })).toHaveCount(0);

  // What the server kept: the same state after a reload, with the stored-attempt text.
  await page.reload();
  await expect(card).toContainText("انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية");
  await expect(card.getByRole("timer")).toHaveText(/يمكنك إعادة الإرسال بعد 4:[0-5]\d/);
  await expect(page.getByRole("button", { name: /^(إصدار وإرسال|أعد الإرسال بالرقم نفسه)$/ })).toHaveCount(0);
  const record = await call<{ status: string; jofotara: { unknown: boolean; unknown_at: string | null } }>(env, d.token, "GET", `/v1/companies/${d.companyId}/invoices/${id}`);
  expect(record.status).toBe("draft");
  expect(record.jofotara.unknown).toBe(true);
  expect(record.jofotara.unknown_at).toBeTruthy();
});

test("a credit note for an invoice issued outside the system is accepted, with its number and QR", async ({ page, shell, env }) => {
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  await call(env, d.token, "PUT", `/v1/companies/${d.companyId}/settings/jofotara`, {
    client_id: "e2e-client-id",
    environment: "testing",
    income_source_sequence: null,
    secret_key: "e2e-secret-key-0001",
  });
  // An invoice the national system knows, as an older system would have sent it.
  const id = await draftInvoice(env, d, "فاتورة النظام القديم");
  await call(env, d.token, "POST", `/v1/companies/${d.companyId}/invoices/${id}/issue`, { request_id: randomUUID() });
  const original = await call<{ uuid: string; invoice_reference: string; total: number }>(env, d.token, "GET", `/v1/companies/${d.companyId}/invoices/${id}`);

  await page.goto(`/c/${d.companyId}/credit-notes/jofotara`);
  await page.getByRole("radio", { name: "فاتورة من خارج النظام" }).check();
  await page.getByLabel("رقم الفاتورة الأصلية").fill(original.invoice_reference);
  await page.getByLabel("معرّف الفاتورة الأصلية (UUID)").fill(original.uuid.toUpperCase());
  await page.getByLabel(/^إجمالي الفاتورة الأصلية/).fill(String(original.total));
  await page.getByRole("combobox", { name: "العميل" }).selectOption({ label: "مؤسسة الأفق للتجارة" });
  await page.getByRole("textbox", { name: "وصف البند 1" }).fill("مرتجع جزئي");
  await page.getByRole("textbox", { name: "السعر البند 1" }).fill("2.5");
  await expect(page.getByText(/قيمة الإشعار شاملة الضريبة/)).toContainText("2.900");
  await page.getByRole("button", { name: "إرسال للفوترة الوطنية" }).click();

  const result = page.getByRole("region", { name: "نتيجة الإرسال" });
  await expect(result.getByRole("heading", { name: "قبلت الفوترة الوطنية الإشعار الدائن" })).toBeVisible({ timeout: 20_000 });
  await expect(result).toContainText("CN-");
  await expect(result.getByRole("img", { name: "رمز QR للفوترة الإلكترونية" })).toHaveAttribute("width", "160");
  await page.getByRole("link", { name: "افتح الإشعار المحفوظ" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toContainText("إشعار دائن");
  await expect(page.getByRole("region", { name: "الفوترة الإلكترونية" })).toContainText("مفوترة ✓");
});

test("an invoice written in the editor is issued after the question and accepted with its QR; refused while fixing, the form shows the reasons", async ({ page, shell, env }) => {
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  await call(env, d.token, "PUT", `/v1/companies/${d.companyId}/settings/jofotara`, {
    client_id: "e2e-client-id",
    environment: "testing",
    income_source_sequence: null,
    secret_key: "e2e-secret-key-0001",
  });
  const write = async (description: string, price: string) => {
    await page.goto(`/c/${d.companyId}/invoices/new`);
    await page.getByRole("combobox", { name: "العميل" }).selectOption({ label: "مؤسسة الأفق للتجارة" });
    await page.getByRole("combobox", { name: "وصف البند 1" }).fill(description);
    await page.getByRole("option", { name: /سطر يدوي/ }).click();
    await page.getByRole("textbox", { name: "السعر البند 1" }).fill(price);
    await page.getByRole("button", { name: "إصدار وإرسال" }).click();
    const ask = page.getByRole("dialog", { name: "إصدار وإرسال للفوترة الوطنية" });
    await expect(ask).toContainText("سيُرقَّم المستند ويُرسل للفوترة الوطنية ولا يمكن تعديله بعد القبول");
    await ask.getByRole("button", { name: "إصدار وإرسال" }).click();
    await expect(page).toHaveURL(new RegExp(`/c/${d.companyId}/invoices/[0-9a-f-]{36}$`));
    return page.url().split("/").pop()!;
  };

  const id = await write("تصميم شعار", "40");
  await expect(page.getByText(/^صدرت الفاتورة INV-\d{4}-\d{6}$/)).toBeVisible();
  const card = page.getByRole("region", { name: "الفوترة الإلكترونية" });
  await expect(card).toContainText("مفوترة ✓");
  const record = await call<{ status: string; jofotara: { status: string; qr_code: string } }>(env, d.token, "GET", `/v1/companies/${d.companyId}/invoices/${id}`);
  expect(record.status).toBe("issued");
  expect(record.jofotara.status).toBe("approved");
  await expect(card.getByRole("img", { name: "رمز QR للفوترة الإلكترونية" })).toHaveAttribute("data-qr-text", record.jofotara.qr_code);

  // Refused: the numbered draft's page opens; refused again while fixing, the form stays with the reasons.
  const sim = await simulatorUrl(env, d);
  const next = (what: string[]) => fetch(sim + "/control", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ next: what }) });
  expect((await next(["reject"])).ok).toBe(true);
  const refused = await write("تصميم مرفوض", "25");
  await expect(page.getByText(/^رفضت الفوترة الوطنية الفاتورة: رفض تجريبي طلبه الاختبار/)).toBeVisible();
  await expect(card).toContainText("عادت الفاتورة «مسودة مرقّمة» بالرقم نفسه");
  await card.getByRole("button", { name: "أصلح وأعد الإرسال" }).click();
  await expect(page.getByRole("heading", { name: /^أصلح الفاتورة INV-\d{4}-\d{6}$/ })).toBeVisible();
  await page.getByRole("textbox", { name: "السعر البند 1" }).fill("26");
  expect((await next(["reject"])).ok).toBe(true);
  await page.getByRole("button", { name: "إصدار وإرسال" }).click();
  const panel = page.getByRole("alert", { name: "رفضت الفوترة الوطنية المستند" });
  await expect(panel.getByRole("list", { name: "أسباب الرفض" }).getByRole("listitem").first()).toContainText("رفض تجريبي طلبه الاختبار");
  await expect(panel).toContainText("بقي المستند بالرقم نفسه مسودةً — صحّح الأخطاء ثم أعد الإرسال.");
  await expect(page).toHaveURL(new RegExp(`/invoices/${refused}/edit$`));

  // Pressed again once the system accepts: the fixed draft is saved and sent under its number.
  await page.getByRole("button", { name: "إصدار وإرسال" }).click();
  await expect(page).toHaveURL(new RegExp(`/invoices/${refused}$`));
  await expect(card).toContainText("مفوترة ✓");
  const fixed = await call<{ status: string; total: number; jofotara: { status: string } }>(env, d.token, "GET", `/v1/companies/${d.companyId}/invoices/${refused}`);
  expect(fixed.status).toBe("issued");
  expect(fixed.jofotara.status).toBe("approved");
  expect(fixed.total).toBeCloseTo(30.16, 3);
});

test("a credit note made in the editor on an accepted invoice is saved, then issued and accepted", async ({ page, shell, env }) => {
  const d = company;
  shell.vault = await passwordSession(env, d.email, d.password);
  await call(env, d.token, "PUT", `/v1/companies/${d.companyId}/settings/jofotara`, {
    client_id: "e2e-client-id",
    environment: "testing",
    income_source_sequence: null,
    secret_key: "e2e-secret-key-0001",
  });
  const id = await draftInvoice(env, d, "اشتراك سنوي");
  await call(env, d.token, "POST", `/v1/companies/${d.companyId}/invoices/${id}/issue`, { request_id: randomUUID() });
  await page.goto(`/c/${d.companyId}/invoices/${id}/credit-note`);
  await expect(page.getByText("سعر الفاتورة الأصلية — تتغيّر الكمية فقط")).toBeVisible();
  await page.getByRole("textbox", { name: "الكمية البند 1" }).fill("1");
  await page.getByRole("button", { name: "إصدار الإشعار" }).click();
  await expect(page.getByText(/^صدر الإشعار CN-\d{4}-\d{6}$/)).toBeVisible();
  await expect(page).not.toHaveURL(new RegExp(`/invoices/${id}`));
  await expect(page.getByRole("region", { name: "الفوترة الإلكترونية" })).toContainText("مفوترة ✓");
  const note = await call<{ type: string; status: string; total: number; jofotara: { status: string } }>(env, d.token, "GET", `/v1/companies/${d.companyId}/invoices/${page.url().split("/").pop()}`);
  expect(note.type).toBe("credit_note");
  expect(note.jofotara.status).toBe("approved");
  expect(note.total).toBeCloseTo(5.8, 3);
});
