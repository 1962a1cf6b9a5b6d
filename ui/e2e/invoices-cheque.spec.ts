// A post-dated cheque against an invoice: the invoice shows paid by cheque
// until the cheque clears; clearing puts the money in the bank and leaves the
// invoice paid.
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

test("receive a post-dated cheque against an invoice, clear it, see the bank and the invoice paid", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const me = await call<{ companies: Array<{ id: string; name: string; name_ar?: string }> }>(env, token, "GET", "/v1/me");
  const companyId = (me.companies.find((c) => (c.name_ar ?? c.name).includes("كسترم")) ?? me.companies[0]).id;
  const c = `/v1/companies/${companyId}`;
  // A customer of its own: the receipt pays the customer's oldest open invoice first, and tests running beside
  // this one issue invoices to the demo customers.
  const customer = crypto.randomUUID();
  await call(env, token, "POST", c + "/customers", { id: customer, name: "عميل الشيكات " + Math.floor(Math.random() * 100000), is_company: true });
  const made = await call<{ id: string }>(env, token, "POST", c + "/invoices", {
    id: crypto.randomUUID(),
    type: "standard",
    customer_id: customer,
    payment_type: "credit",
    invoice_locale: "local",
    issue_date: new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Amman" }),
    due_date: "2099-01-01",
    invoice_discount: null,
    is_draft: true,
    lines: [{ description: "خدمة تركيب", quantity: 1, unit_price: 50, tax_rate: 16 }],
  });
  await call(env, token, "POST", `${c}/invoices/${made.id}/issue`, { request_id: crypto.randomUUID() });
  // A bank of its own, so cheques paid from 1120 by tests running beside this one do not move what it reads.
  const bankName = "بنك التحصيل " + Math.floor(Math.random() * 100000);
  await call(env, token, "POST", c + "/treasury-accounts", { id: crypto.randomUUID(), kind: "bank", name: bankName });

  await page.goto(`/c/${companyId}/invoices/${made.id}`);
  await page.getByRole("link", { name: "تسجيل سند قبض" }).first().click();
  await page.getByRole("combobox", { name: "الطريقة" }).selectOption("cheque");
  await page.getByRole("textbox", { name: "رقم الشيك" }).fill("777" + Math.floor(Math.random() * 100000));
  await page.getByRole("button", { name: "استلام الشيك" }).click();

  await expect(page).toHaveURL(new RegExp(`/invoices/${made.id}$`));
  await expect(page.getByText("مسددة بشيك — بانتظار الصرف").first()).toBeVisible();

  const cheques = await call<{ data: Array<{ id: string; allocations: Array<{ invoice_id: string }> }> }>(env, token, "GET", c + "/cheques?direction=in&page_size=100");
  const cheque = cheques.data.find((x) => x.allocations.some((a) => a.invoice_id === made.id))!;
  await page.goto(`/c/${companyId}/cheques/${cheque.id}`);
  await expect(page.getByTestId("cheque-state")).toHaveText("في الحافظة");
  await page.getByRole("button", { name: "إيداع في البنك" }).click();
  await page.getByRole("dialog").getByRole("combobox", { name: "الحساب البنكي" }).selectOption({ label: bankName });
  await page.getByRole("dialog").getByRole("button", { name: "إيداع في البنك" }).click();
  await expect(page.getByTestId("cheque-state")).toHaveText("مودَع — بانتظار التحصيل");
  await page.getByRole("button", { name: "تحصيل (صُرف)" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "تحصيل (صُرف)" }).click();
  await expect(page.getByTestId("cheque-state")).toHaveText("محصّل");

  await page.goto(`/c/${companyId}/banks`);
  // Cleared into the bank it was deposited in.
  await expect(page.getByRole("region", { name: bankName })).toContainText("58.000");
  await page.goto(`/c/${companyId}/invoices/${made.id}`);
  await expect(page.getByText("مدفوعة", { exact: true }).first()).toBeVisible();
  await expect(page.getByText("مسددة بشيك — بانتظار الصرف")).toHaveCount(0);
});
