// The printed forms of the public pages: the company page keeps every section
// but the booking form and drops its controls and band colours; a shared
// document prints on A4 with margins, or on an 80 mm roll without them when
// its template is thermal. The public answers are served by the test itself.
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const CORS = { "access-control-allow-origin": "*" };

async function serve(page: Page, path: string, body: unknown): Promise<void> {
  await page.route("**" + path + "*", (route) => route.fulfill({ json: body, headers: CORS }));
}

test("the public company page prints every section but the booking form, without its controls", async ({ page }) => {
  await serve(page, "/v1/public/companies/print-page", {
    company: {
      name_ar: "مخبز الطابون",
      description_ar: "خبز طازج كل صباح",
      theme_color: "#0f766e",
      phone: "+962 6 555 0101",
      working_hours: { "0": { open: "07:00", close: "14:00", closed: false }, "5": { closed: true } },
      currency: "JOD",
      catalog_enabled: true,
      booking_enabled: true,
    },
    catalog: [{ title_ar: "كعك بالسمسم", price: 1.5, category: "معجنات" }],
    services: [{ id: "s1", name_ar: "طلب كعكة", duration_minutes: 30, price: 10 }],
  });
  await page.goto("/c/print-page");
  await page.getByRole("tab", { name: "حجز موعد" }).click();
  await expect(page.getByRole("button", { name: "تأكيد الحجز" })).toBeVisible();
  await expect(page.getByRole("heading", { name: "كعك بالسمسم" })).toBeHidden();

  await page.emulateMedia({ media: "print" });
  for (const name of ["كعك بالسمسم", "ساعات العمل", "معلومات الاتصال"]) await expect(page.getByRole("heading", { name })).toBeVisible();
  await expect(page.getByRole("button", { name: "تأكيد الحجز" })).toBeHidden();
  await expect(page.getByRole("tablist", { name: "أقسام الصفحة" })).toBeHidden();
  for (const name of ["مشاركة الصفحة", "طباعة", "حجز موعد"]) await expect(page.getByRole("button", { name })).toBeHidden();
  await expect(page.getByRole("link", { name: "اتصال", exact: true })).toBeHidden();
  const band = await page.locator("header.cp-band").evaluate((e) => [getComputedStyle(e).backgroundImage, getComputedStyle(e).color]);
  expect(band).toEqual(["none", "rgb(0, 0, 0)"]);
  expect(await page.locator(".company-page .card").first().evaluate((e) => getComputedStyle(e).breakInside)).toBe("avoid");
});

function sharedInvoice(paperSize: string) {
  return {
    invoice: { type: "invoice", invoice_reference: "INV-2026-000041", issue_date: "2026-03-01", currency: "JOD", subtotal: 10, tax_amount: 1.6, total: 11.6 },
    company: { name_ar: "مخبز الطابون", country_code: "JO", print_settings: { invoice: { paper_size: paperSize } } },
    customer: null,
    items: [{ description_ar: "كعك بالسمسم", quantity: 2, unit_price: 5, tax_rate: 16, discount_amount: 0, line_total: 10, tax_amount: 1.6 }],
  };
}

// The page size in points from the PDF the print would make; it must be one page.
async function printedPageSize(page: Page): Promise<[number, number]> {
  const pdf = (await page.pdf({ preferCSSPageSize: true })).toString("latin1");
  const boxes = [...pdf.matchAll(/\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/g)];
  expect(boxes).toHaveLength(1);
  return [Math.round(Number(boxes[0][1])), Math.round(Number(boxes[0][2]))];
}

test("a shared document prints on A4, or on an 80 mm roll when its template is thermal", async ({ page }) => {
  for (const [token, paper, width, height] of [
    ["a4-token", "a4", 595, 842],
    ["roll-token", "thermal80", 227, null],
  ] as const) {
    await serve(page, "/v1/public/invoices/" + token, sharedInvoice(paper));
    await page.goto("/view/invoice/" + token);
    await expect(page.getByRole("cell", { name: "كعك بالسمسم" })).toBeVisible();
    const [w, h] = await printedPageSize(page);
    expect(w, paper).toBe(width);
    // A roll is as long as its sheet: one page, longer than the 30 mm floor, far shorter than A4.
    if (height) expect(h, paper).toBe(height);
    else {
      expect(h, paper).toBeGreaterThan(85);
      expect(h, paper).toBeLessThan(842);
    }
    await page.emulateMedia({ media: "print" });
    await expect(page.getByRole("button", { name: "تحميل PDF" })).toBeHidden();
    await expect(page.getByRole("cell", { name: "كعك بالسمسم" })).toBeVisible();
    await page.emulateMedia({ media: null });
  }
});
