// The stock sheet of the inventory reports prints as its own document on the
// device's A4 queue: the demo's products at cost with empty count columns and
// the three signature lines.
import { expect, passwordSession, test } from "./fixtures";

test("the stock sheet prints as a counting document with its signature lines", async ({ signedInPage: page, shell, env }) => {
  shell.on("device_settings_get", () => ({ receipt_printer: null, a4_printer: "Office-A4", paper_width_mm: 80, print_method: "driver", drawer_pin: null, drawer_kick: "manual", sign_out_on_close: false }));
  shell.on("printer_list", () => [{ name: "Office-A4", display_name: "Office A4", is_default: true }]);
  shell.on("print_html_driver", () => null);
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } }).then((r) => r.json())) as {
    companies: Array<{ id: string; name: string; name_ar?: string }>;
  };
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;

  await page.goto(`/c/${companyId}/reports/inventory?tab=sheet`);
  const sheet = page.getByRole("group", { name: "تصفية الكشف" });
  await expect(page.getByRole("table", { name: "كشف الجرد" })).toBeVisible();
  await sheet.getByRole("button", { name: "طباعة" }).click();
  await expect.poll(() => shell.callsOf("print_html_driver").length).toBe(1);
  const html = (shell.callsOf("print_html_driver")[0].args as { html: string }).html;
  const facts = await page.evaluate((h) => {
    const d = new DOMParser().parseFromString(h, "text/html");
    return {
      head: [...d.querySelectorAll("table.inv thead th")].map((th) => th.textContent),
      rows: d.querySelectorAll("table.inv tbody tr").length,
      signatures: [...d.querySelectorAll(".sig3 div")].map((s) => s.textContent),
    };
  }, html);
  expect(facts.head.slice(-5)).toEqual(["الكمية بالنظام", "تكلفة الوحدة", "القيمة", "الكمية الفعلية", "الفرق"]);
  expect(facts.rows).toBeGreaterThan(0);
  expect(facts.signatures).toEqual(["أمين المستودع", "المحاسب", "المدير"]);
});
