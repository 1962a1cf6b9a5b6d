// A till shift end to end under its own account: open with the drawer cash,
// sell twice at the till, refund one line of the first sale, close with a
// count one fil short, and find the shortage in the journal through the
// close summary's entry. The shift-close report prints once by itself.
import type { Page } from "@playwright/test";
import { expect, passwordSession, test, type FakeShell } from "./fixtures";
import type { E2eEnv } from "./harness/env";

const TILL = "till@kestrim.local";
const DENOMS_FILS = [50000, 20000, 10000, 5000, 1000, 500, 250, 100, 50];

type Product = { id: string; name: string; name_ar?: string; price: number; price_gross?: number | null; track_stock?: boolean };

async function api<T>(env: E2eEnv, token: string, path: string): Promise<T> {
  const res = await fetch(env.apiUrl + path, { headers: { authorization: "Bearer " + token } });
  if (!res.ok) throw new Error(path + " answered " + res.status);
  return (await res.json()) as T;
}

function device(shell: FakeShell) {
  shell.on("device_settings_get", () => ({
    receipt_printer: "Receipt80",
    a4_printer: null,
    paper_width_mm: 80,
    print_method: "driver",
    drawer_pin: null,
    drawer_kick: "manual",
    sign_out_on_close: false,
  }));
  shell.on("device_id_hash", () => "0123456789abcdef0123456789abcdef");
  shell.on("printer_list", () => [{ name: "Receipt80", display_name: "Receipt 80mm", is_default: true }]);
  shell.on("print_html_driver", () => null);
}

const label = (p: Product) => p.name_ar || p.name;
const fils = (x: number) => Math.round(x * 1000);

async function sell(page: Page, companyId: string, products: Product[]) {
  await page.goto(`/c/${companyId}/pos`);
  await expect(page.getByRole("searchbox", { name: "ابحث عن منتج أو امسح الباركود" })).toBeVisible();
  for (const p of products) await page.getByRole("button", { name: label(p), exact: true }).click();
  await page.keyboard.press("F9");
  const pay = page.getByRole("dialog", { name: "الدفع" });
  await pay.getByLabel("المبلغ المستلم (د.أ)").fill("100");
  await pay.getByRole("button", { name: "إتمام البيع" }).click();
  const done = page.getByRole("dialog", { name: "تم البيع" });
  await expect(done).toBeVisible();
  const receipt = ((await done.locator("p").first().textContent()) ?? "").match(/الإيصال\s*([A-Za-z0-9][A-Za-z0-9._/-]*)/)?.[1] ?? "";
  await done.getByRole("button", { name: "بيع جديد" }).click();
  return receipt;
}

test("a shift: open, two sales, a refunded line, a count one fil short and its shortage entry", async ({ page, shell, env }) => {
  test.setTimeout(90_000);
  device(shell);
  shell.vault = await passwordSession(env, TILL, env.password);
  const token = JSON.parse(shell.vault).access_token as string;
  const me = await api<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "/v1/me");
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  const boot = await api<{ products: Product[]; session: unknown }>(env, token, `/v1/companies/${companyId}/screens/pos-bootstrap`);
  expect(boot.session).toBeNull();
  const [a, b] = boot.products.filter((p) => !p.track_stock && (p.price_gross ?? p.price) > 0);
  // Cash in: a + b, then a, less b refunded = 2a. The opening makes the
  // expected cash one fil above a sum of whole notes and coins.
  const net = 2 * fils(a.price_gross ?? a.price);
  const opening = Math.ceil((50000 + net) / 50) * 50 + 1 - net;
  const expected = opening + net;

  await page.goto("/");
  await expect(page).not.toHaveURL(/\/signin/);
  await page.goto(`/c/${companyId}/pos/sessions`);
  await page.getByRole("button", { name: "فتح فترة" }).click();
  const openDialog = page.getByRole("dialog", { name: "فتح فترة" });
  await openDialog.getByLabel("رصيد الدرج الافتتاحي (د.أ)").fill((opening / 1000).toFixed(3));
  await openDialog.getByRole("button", { name: "فتح فترة" }).click();
  await expect(page.getByRole("region", { name: "الفترة الحالية" })).toBeVisible();

  const first = await sell(page, companyId, [a, b]);
  await sell(page, companyId, [a]);
  expect(first).not.toBe("");

  await page.goto(`/c/${companyId}/pos/transactions?q=${encodeURIComponent(first)}`);
  await page.getByRole("link", { name: first }).click();
  await page.getByRole("link", { name: "مرتجع", exact: true }).click();
  await page.getByLabel("كمية الإرجاع — " + label(b)).fill("1");
  await page.getByRole("button", { name: "تسجيل المرتجع" }).click();
  await expect(page.getByText("مرتجع على")).toBeVisible();

  await page.goto(`/c/${companyId}/pos/sessions`);
  await page.getByRole("button", { name: "إغلاق الفترة" }).click();
  const close = page.getByRole("dialog", { name: /^إغلاق الفترة/ });
  await expect(close.getByText("محسوب من الخادم لهذه الفترة.")).toBeVisible();
  await expect(close.locator('dt:text-is("المتوقع في الدرج") + dd')).toContainText((expected / 1000).toFixed(3));
  let rest = expected - 1;
  const inputs = close.getByRole("textbox");
  for (let i = 0; i < DENOMS_FILS.length; i++) {
    const n = Math.floor(rest / DENOMS_FILS[i]);
    rest -= n * DENOMS_FILS[i];
    if (n) await inputs.nth(i).fill(String(n));
  }
  expect(rest).toBe(0);
  await expect(close.getByText("نقص في الدرج")).toBeVisible();
  await close.getByRole("button", { name: "إغلاق وتسجيل" }).click();

  const report = page.getByRole("dialog", { name: "أُغلقت الفترة — التقرير الختامي" });
  await expect(report).toBeVisible();
  await expect(report.getByText("نقص في الدرج 0.001 د.أ سُجّل على الحساب 5300")).toBeVisible();
  await expect.poll(() => shell.callsOf("print_html_driver").length).toBe(1);
  const job = shell.callsOf("print_html_driver")[0].args as { html: string; printer: string };
  expect(job.printer).toBe("Receipt80");
  expect(job.html).toContain("تقرير إغلاق الفترة");

  await report.getByRole("link", { name: /^القيد / }).first().click();
  await expect(page).toHaveURL(/\/journal\//);
  const entry = page.getByRole("main").last();
  await expect(entry).toContainText("5300");
  await expect(entry).toContainText("0.001");
});
