// Bank charges and balances going below zero: a transfer with a fee out of an
// empty cash box asks first and posts once confirmed, its cancellation gives
// the fee back; a bounced cheque's bank charge comes out of the bank.
import { expect, passwordSession, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

async function call<T>(env: E2eEnv, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(env.apiUrl + path, {
    method,
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(method + " " + path + " answered " + res.status + " " + (await res.text()));
  return (await res.json()) as T;
}

async function company(env: E2eEnv) {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await call<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "GET", "/v1/me");
  const id = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  return { token, id, path: `/v1/companies/${id}` };
}

const money = (n: number) => n.toLocaleString("en-US", { minimumFractionDigits: 3, maximumFractionDigits: 3 });

test("a transfer with a fee that empties a cash box below zero is confirmed, then cancelled with its fee", async ({ signedInPage: page, env }) => {
  const { id: companyId } = await company(env);
  await page.goto(`/c/${companyId}/banks`);
  const name = "صندوق فارغ " + Math.floor(Math.random() * 100000);
  await page.getByRole("button", { name: "صندوق جديد" }).click();
  await page.getByRole("textbox", { name: "الاسم الظاهر" }).fill(name);
  await page.getByRole("dialog").getByRole("button", { name: "حفظ" }).click();
  const card = page.getByRole("region", { name });
  await expect(card).toContainText("0.000");

  await page.getByRole("combobox", { name: "من حساب" }).selectOption({ label: name });
  await page.getByRole("combobox", { name: "إلى حساب" }).selectOption({ label: "الصندوق" });
  await page.getByRole("textbox", { name: "مبلغ التحويل" }).fill("3");
  await page.getByRole("textbox", { name: "عمولة البنك (د.أ)" }).fill("0.5");
  await page.getByRole("textbox", { name: "البيان" }).fill("سلفة");
  await expect(page.getByText("أكبر من رصيد الحساب المحوَّل منه — سنطلب تأكيدك عند التسجيل")).toBeVisible();
  await page.getByRole("button", { name: "تحويل", exact: true }).click();
  const ask = page.getByRole("alertdialog", { name: "سيصبح الرصيد سالباً" });
  await expect(ask).toContainText(name);
  await ask.getByRole("button", { name: "نعم، سجّلها" }).click();
  await expect(ask).toHaveCount(0);
  await expect(card).toContainText("3.500");
  await expect(card.locator(".inv-red")).toHaveCount(1);

  const row = page.getByRole("region", { name: "التحويلات" }).getByRole("row").filter({ hasText: name });
  await expect(row).toContainText("0.500");
  await row.getByRole("button", { name: "إلغاء التحويل" }).click();
  await page.getByRole("textbox", { name: "سبب الإلغاء" }).fill("سُجّل بالخطأ");
  await page.getByRole("dialog").getByRole("button", { name: "إلغاء التحويل" }).click();
  await expect(card).toContainText("0.000");
  await expect(row).toContainText("ملغى");
});

test("a bounced cheque's bank charge is taken from the bank it was deposited in, confirmed when it overdraws it", async ({ signedInPage: page, env }) => {
  const { token, id: companyId, path: c } = await company(env);
  const customers = await call<{ data?: Array<{ id: string }>; rows?: Array<{ id: string }> }>(env, token, "GET", c + "/customers");
  const customer = (customers.data ?? customers.rows ?? [])[0].id;
  const today = new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Amman" });
  // A bank of its own at zero, so tests running beside this one keep theirs.
  const bankId = crypto.randomUUID();
  const bankName = "بنك العمولة " + Math.floor(Math.random() * 100000);
  await call(env, token, "POST", c + "/treasury-accounts", { id: bankId, kind: "bank", name: bankName });
  const made = await call<{ id: string }>(env, token, "POST", c + "/cheques/receive", {
    request_id: crypto.randomUUID(),
    customer_id: customer,
    payment_date: today,
    amount: 20,
    cheque: { cheque_number: "R" + Math.floor(Math.random() * 1000000), due_date: today },
  });
  await call(env, token, "POST", `${c}/cheques/${made.id}/deposit`, { request_id: crypto.randomUUID(), date: today, account_id: bankId });

  await page.goto(`/c/${companyId}/cheques/${made.id}`);
  await page.getByRole("button", { name: "ارتدّ" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("textbox", { name: "عمولة البنك (د.أ)" }).fill("2.5");
  await expect(dialog.getByRole("combobox", { name: "حساب العمولة" })).toHaveValue(bankId);
  await dialog.getByRole("button", { name: "ارتدّ" }).click();
  const ask = dialog.getByRole("alertdialog", { name: "سيصبح الرصيد سالباً" });
  await expect(ask).toContainText(bankName);
  await ask.getByRole("button", { name: "نعم، سجّلها" }).click();
  await expect(page.getByTestId("cheque-state")).toHaveText("مرتجع");
  const balances = await call<{ data: Array<{ id: string; balance: number }> }>(env, token, "GET", c + "/treasury/balances");
  expect(balances.data.find((a) => a.id === bankId)!.balance).toBeCloseTo(-2.5, 3);
  await page.goto(`/c/${companyId}/banks`);
  await expect(page.getByRole("region", { name: bankName })).toContainText(money(2.5));
});
