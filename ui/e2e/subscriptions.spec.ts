// A yearly subscription added from a customer's page, then cancelled and
// found in the cancelled view.
import { expect, passwordSession, test } from "./fixtures";

test("add a subscription from the customer's page, cancel it and find it among the cancelled", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const auth = { headers: { authorization: "Bearer " + token } };
  const me = await (await fetch(env.apiUrl + "/v1/me", auth)).json();
  const companyId = (me.companies.find((c: { name: string; name_ar?: string }) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  const customers = await (await fetch(env.apiUrl + `/v1/companies/${companyId}/customers?limit=50`, auth)).json();
  const customer = (customers.data ?? customers.rows).find((c: { name: string }) => c.name === "مؤسسة الريان للتجارة");
  const note = "صيانة " + Math.floor(Math.random() * 100000);

  await page.goto(`/c/${companyId}/customers/${customer.id}`);
  await page.getByRole("link", { name: "اشتراك جديد" }).click();
  const form = page.getByRole("form", { name: "اشتراك جديد" });
  await expect(form.getByLabel("العميل")).toHaveValue(customer.id);
  await form.getByLabel("الخدمة").selectOption({ index: 1 });
  await form.getByLabel("السعر لكل دورة (د.أ)").fill("120");
  await form.getByLabel("ملاحظات").fill(note);
  await form.getByRole("button", { name: "أضف الاشتراك" }).click();
  await expect(page.getByText("أُضيف الاشتراك")).toBeVisible();
  const row = page.getByRole("row").filter({ hasText: note });
  await expect(row).toContainText("فعّال");
  await row.getByRole("button", { name: "ألغِه" }).click();
  await expect(page.getByText("أُلغي الاشتراك")).toBeVisible();
  await page.getByRole("button", { name: "ملغاة" }).click();
  await expect(page.getByRole("row").filter({ hasText: note })).toContainText("ملغى");
});
