// A post-dated cheque issued to a supplier: it waits in the outgoing list
// until it is paid, and paying it takes the money out of our bank.
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

async function call<T>(env: E2eEnv, token: string, path: string): Promise<T> {
  const res = await fetch(env.apiUrl + path, { headers: { authorization: "Bearer " + token } });
  if (!res.ok) throw new Error("GET " + path + " answered " + res.status + " " + (await res.text()));
  return (await res.json()) as T;
}

test("issue a cheque to a supplier, see it waiting, pay it from the bank", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await call<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "/v1/me");
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  const c = `/v1/companies/${companyId}`;
  const bank = async () => (await call<{ data: Array<{ code: string; balance: number }> }>(env, token, c + "/treasury/balances")).data.find((a) => a.code === "1120")!.balance;
  const bankBefore = await bank();
  const number = "88" + Math.floor(Math.random() * 100000);

  await page.goto(`/c/${companyId}/cheques?dir=out`);
  await expect(page.getByRole("heading", { name: "الشيكات الصادرة" })).toBeVisible();
  await page.getByRole("link", { name: "إصدار شيك" }).click();
  await page.getByRole("button", { name: "إصدار الشيك" }).click();
  await expect(page.getByText("أكمل: المورد، رقم الشيك، المبلغ")).toBeVisible();
  await page.getByRole("textbox", { name: "المورد" }).fill("مؤسسة النور للتوريدات");
  await page.getByRole("textbox", { name: "رقم الشيك" }).fill(number);
  await page.getByRole("textbox", { name: "المبلغ" }).fill("120.250");
  await page.getByRole("button", { name: "إصدار الشيك" }).click();

  await expect(page).toHaveURL(/\/cheques\?dir=out$/);
  await page.getByRole("link", { name: number }).click();
  await expect(page.getByTestId("cheque-state")).toHaveText("صادر — بانتظار الصرف");
  expect(await bank()).toBeCloseTo(bankBefore, 3);
  await page.getByRole("button", { name: "صُرف من حسابنا" }).click();
  await expect(page.getByRole("dialog").getByText("يخرج المبلغ من رصيد حسابنا البنكي.")).toBeVisible();
  await page.getByRole("dialog").getByRole("button", { name: "صُرف من حسابنا" }).click();
  await expect(page.getByTestId("cheque-state")).toHaveText("صُرف");
  await expect(page.getByText("صُرف ·").first()).toBeVisible();
  expect(await bank()).toBeCloseTo(bankBefore - 120.25, 3);
});
