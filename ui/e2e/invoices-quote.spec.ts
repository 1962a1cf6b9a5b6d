// A quote written in the editor, sent, accepted and converted once into a
// draft invoice with the same total.
import { expect, passwordSession, test } from "./fixtures";

test("write a quote, accept it and convert it into a draft invoice", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } })).json();
  const companyId = (me.companies.find((c: { name: string; name_ar?: string }) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  await page.goto(`/c/${companyId}/quotes/new`);
  await page.getByRole("combobox", { name: "العميل" }).selectOption({ label: "مؤسسة الريان للتجارة" });
  const description = page.getByRole("combobox", { name: "وصف البند 1" });
  await description.fill("خبز");
  await page.getByRole("option", { name: /خبز عربي/ }).first().click();
  await page.getByRole("textbox", { name: "الكمية البند 1" }).fill("10");
  await page.getByRole("textbox", { name: "الكمية البند 1" }).blur();
  const total = /[\d,]+\.\d{3}/.exec(await page.getByTestId("document-total").innerText())![0];
  await page.getByRole("button", { name: "حفظ عرض السعر" }).click();
  await expect(page).toHaveURL(/\/quotes\/[0-9a-f-]{36}$/);
  await expect(page.getByRole("heading", { level: 1 })).toContainText(/QT-\d{6}/);
  await page.getByRole("button", { name: "علّمه مُرسلاً" }).click();
  await expect(page.getByTestId("quote-state")).toHaveText("مُرسل");
  await page.getByRole("button", { name: "قبله العميل" }).click();
  await expect(page.getByTestId("quote-state")).toHaveText("مقبول");
  await page.getByRole("button", { name: "تحويل إلى فاتورة" }).click();
  await expect(page).toHaveURL(/\/invoices\/[0-9a-f-]{36}$/);
  await expect(page.getByText("مسودة — لا قيد ولا رصيد حتى تُصدر.")).toBeVisible();
  await expect(page.getByRole("region", { name: "الملخص" })).toContainText(total);
});
