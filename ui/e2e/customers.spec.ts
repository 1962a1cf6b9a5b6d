// A customer added from the invoice editor's picker, sold to on credit, and
// its page: what it owes, the aging and the open invoice.
import { expect, passwordSession, test } from "./fixtures";

test("add a customer from the invoice editor, issue it an invoice, see it owed on the customer's page", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = (await (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } })).json()) as { companies: Array<{ id: string; name: string; name_ar?: string }> };
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  const name = "مؤسسة الفجر " + Math.floor(Math.random() * 100000);
  await page.goto(`/c/${companyId}/invoices/new`);
  await page.getByRole("button", { name: "عميل جديد" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox", { name: "الهاتف" }).fill("12");
  await dialog.getByRole("button", { name: "إضافة" }).click();
  await expect(dialog.getByText("اكتب اسم العميل")).toBeVisible();
  await dialog.getByRole("textbox", { name: "الاسم" }).fill(name);
  await dialog.getByRole("textbox", { name: "الهاتف" }).fill("0791234567");
  await dialog.getByRole("button", { name: "إضافة" }).click();
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await expect(page.getByRole("combobox", { name: "العميل" })).toHaveValue(/[0-9a-f-]{36}/);
  const customerId = await page.getByRole("combobox", { name: "العميل" }).inputValue();

  const description = page.getByRole("combobox", { name: "وصف البند 1" });
  await description.fill("خبز");
  await page.getByRole("option", { name: /خبز عربي/ }).first().click();
  await page.getByRole("textbox", { name: "الكمية البند 1" }).fill("10");
  await page.getByRole("textbox", { name: "الكمية البند 1" }).blur();
  await page.getByRole("button", { name: "إصدار", exact: true }).click();
  await expect(page).toHaveURL(new RegExp(`/c/${companyId}/invoices/[0-9a-f-]{36}$`));
  const heading = page.getByRole("heading", { level: 1 });
  await expect(heading).toContainText(/INV-\d{4}-\d{6}/);
  const reference = /INV-\d{4}-\d{6}/.exec(await heading.innerText())![0];

  await page.goto(`/c/${companyId}/customers/${customerId}?tab=open`);
  await expect(page.getByRole("heading", { level: 1 })).toHaveText(name);
  await expect(page.getByRole("region", { name: "الرصيد المستحق" })).toContainText("5.000");
  await expect(page.getByRole("region", { name: "أعمار الذمة" })).not.toContainText("لا ذمم مفتوحة");
  await expect(page.getByRole("tabpanel", { name: "الفواتير" }).getByRole("link", { name: reference })).toBeVisible();
});
