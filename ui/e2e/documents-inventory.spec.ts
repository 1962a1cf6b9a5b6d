// Inventory in the fake shell against the local server: a sheet of shelf
// labels printed on a label queue, and a blind count of one product posted
// by its difference.
import { expect, passwordSession, test, type FakeShell } from "./fixtures";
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

function device(shell: FakeShell) {
  shell.on("device_settings_get", () => ({
    receipt_printer: "Labels50",
    a4_printer: "Office-A4",
    paper_width_mm: 80,
    print_method: "driver",
    drawer_pin: null,
    drawer_kick: "manual",
    sign_out_on_close: false,
  }));
  shell.on("printer_list", () => [
    { name: "Labels50", display_name: "Label printer", is_default: false },
    { name: "Office-A4", display_name: "Office A4", is_default: true },
  ]);
  shell.on("print_html_driver", () => null);
}

test("a sheet of shelf labels prints on the chosen queue with one label per copy", async ({ signedInPage: page, shell, env }) => {
  device(shell);
  const { companyId } = await demo(env);
  await page.goto(`/c/${companyId}/inventory/labels`);
  await page.getByLabel("بحث عن منتج").fill("تمر");
  await page.getByRole("button", { name: /تمر مجدول/ }).click();
  await page.getByLabel(/عدد النسخ/).fill("14");
  await page.getByLabel("ورق A4 ملصقات").check();
  await page.getByLabel("نموذج ورق جاهز").selectOption({ label: "A4 — 12 ملصق (63.5 × 72)" });
  await expect(page.getByText("الصفحة تتسع لـ 12 ملصق (3 × 4)")).toBeVisible();
  await page.getByLabel("الطابعة").selectOption("Office-A4");
  await page.getByRole("button", { name: "طباعة (14 ملصق • 2 صفحة)" }).click();
  await expect.poll(() => shell.callsOf("print_html_driver").length).toBe(1);
  const args = shell.callsOf("print_html_driver")[0].args as { html: string; printer: string; paper: { width_mm: number; height_mm: number; margin_mm: number } };
  expect(args.printer).toBe("Office-A4");
  expect(args.paper).toEqual({ width_mm: 210, height_mm: 297, margin_mm: 0 });
  const facts = await page.evaluate((html) => {
    const d = new DOMParser().parseFromString(html, "text/html");
    return { pages: d.querySelectorAll(".pg").length, labels: d.querySelectorAll(".lb").length, code: d.querySelector(".bc svg")?.getAttribute("aria-label") };
  }, args.html);
  expect(facts).toEqual({ pages: 2, labels: 14, code: "6291000000068" });
});

test("a blind count sheet hides the book quantities and a count posts only the difference", async ({ signedInPage: page, shell, env }) => {
  device(shell);
  const { token, companyId } = await demo(env);
  const oil = (await api<{ data: Array<{ id: string; code: string; stock_qty: number }> }>(env, token, `/v1/companies/${companyId}/products?limit=100`)).data.find(
    (p) => p.code === "P-007",
  )!;
  await page.goto(`/c/${companyId}/inventory/count`);

  await page.getByRole("button", { name: "قائمة جرد" }).click();
  const sheet = page.getByRole("dialog", { name: "قائمة جرد" });
  await sheet.getByLabel("إخفاء الكمية الدفترية").check();
  await expect(sheet.getByText(/عدد المنتجات في القائمة: \d+/)).toBeVisible();
  await sheet.getByRole("button", { name: "طباعة", exact: true }).click();
  await expect.poll(() => shell.callsOf("print_html_driver").length).toBe(1);
  const html = (shell.callsOf("print_html_driver")[0].args as { html: string }).html;
  expect(html).toContain("جرد أعمى: الكميات الدفترية غير ظاهرة");
  expect(html).not.toContain("الكمية الدفترية</th>");
  await sheet.getByRole("button", { name: "إغلاق" }).click();

  const book = oil.stock_qty;
  await page.getByLabel("بحث في الجرد").fill("زيت");
  await page.getByLabel("الكمية المعدودة زيت زيتون 1 لتر").fill(String(book - 1));
  await expect(page.getByLabel("الفرق زيت زيتون 1 لتر")).toHaveText("-1");
  await page.getByRole("button", { name: "ترحيل الجرد" }).click();
  await page.getByRole("button", { name: "تأكيد الترحيل" }).click();
  await expect(page.getByText("رُحّل الجرد: تغيّرت كمية منتج واحد")).toBeVisible();
  await expect(page).toHaveURL(/\/reports\/inventory\?tab=counts$/);
  const after = await api<{ stock_qty: number }>(env, token, `/v1/companies/${companyId}/products/${oil.id}`);
  expect(after.stock_qty).toBe(book - 1);
});
