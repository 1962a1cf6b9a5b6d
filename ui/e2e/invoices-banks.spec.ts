// A bank account added on the treasury page (the IBAN checked, shown masked),
// money moved into it from the cash box, and its balance read from the books.
import { expect, passwordSession, test } from "./fixtures";

test("add a bank account with its IBAN and transfer into it", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await (await fetch(env.apiUrl + "/v1/me", { headers: { authorization: "Bearer " + token } })).json();
  const companyId = (me.companies.find((c: { name: string; name_ar?: string }) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  await page.goto(`/c/${companyId}/banks`);
  await page.getByRole("button", { name: "حساب بنكي جديد" }).click();
  const name = "بنك القياس " + Math.floor(Math.random() * 100000);
  await page.getByRole("textbox", { name: "الاسم الظاهر" }).fill(name);
  await page.getByRole("textbox", { name: "IBAN" }).fill("JO95CBJO0010000000000131000302");
  await page.getByRole("dialog").getByRole("button", { name: "حفظ" }).click();
  await expect(page.getByRole("dialog").getByText("صيغة IBAN الأردني: JO + 28 خانة")).toBeVisible();
  await page.getByRole("textbox", { name: "IBAN" }).fill("jo94 cbjo 0010 0000 0000 0131 0003 02");
  await page.getByRole("dialog").getByRole("button", { name: "حفظ" }).click();
  const card = page.getByRole("region", { name });
  await expect(card).toContainText("JO94 CBJO •••• 0302");

  await page.getByRole("combobox", { name: "من حساب" }).selectOption({ label: "الصندوق" });
  await page.getByRole("combobox", { name: "إلى حساب" }).selectOption({ label: name });
  await page.getByRole("textbox", { name: "مبلغ التحويل" }).fill("12.5");
  await page.getByRole("button", { name: "تحويل", exact: true }).click();
  await expect(card).toContainText("12.500");
  // A stopped account needs a zero balance.
  await expect(card.getByRole("button", { name: "إيقاف" })).toBeDisabled();
  // Cancelling the transfer brings the money back; the account can then be stopped.
  const transfers = page.getByRole("region", { name: "التحويلات" });
  await transfers.getByRole("row").filter({ hasText: name }).getByRole("button", { name: "إلغاء" }).click();
  await page.getByRole("textbox", { name: "سبب الإلغاء" }).fill("سُجّل بالخطأ");
  await page.getByRole("dialog").getByRole("button", { name: "إلغاء التحويل" }).click();
  await expect(card).toContainText("0.000");
  await card.getByRole("button", { name: "إيقاف" }).click();
  await expect(card).toContainText("موقوف");
});
