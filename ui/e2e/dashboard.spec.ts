// The home screen against the local server: the owner sees every card, the
// cashier only the till's and its sales; a new company shows its first steps.
import { randomUUID } from "node:crypto";
import { expect, passwordSession, test } from "./fixtures";

const ALL = ["كاشير اليوم", "المبيعات", "النقد والبنوك", "الذمم المدينة", "أكبر المدينين", "مخزون منخفض"];

test("the owner sees every card of the demo company, each leading to its page", async ({ signedInPage: page }) => {
  await expect(page).toHaveURL(/\/dashboard/);
  for (const title of ALL) await expect(page.getByRole("region", { name: title })).toBeVisible();
  await expect(page.getByRole("region", { name: /صحة الفوترة الإلكترونية/ })).toBeVisible();
  await page.getByRole("region", { name: "الذمم المدينة" }).getByRole("link", { name: "أعمار الذمم" }).click();
  await expect(page).toHaveURL(/\/reports\/aging$/);
});

test("the cashier sees the till and its sales only", async ({ page, shell, env }) => {
  shell.vault = await passwordSession(env, "cashier@kestrim.local", env.password);
  await page.goto("/");
  await expect(page).toHaveURL(/\/dashboard/);
  await expect(page.getByRole("region", { name: "كاشير اليوم" })).toBeVisible();
  await expect(page.getByRole("region", { name: "المبيعات" })).toBeVisible();
  for (const title of ALL.slice(2)) await expect(page.getByRole("region", { name: title })).toHaveCount(0);
});

test("a company without activity shows its first steps instead of zeros", async ({ signedInPage: page, env }) => {
  const token = JSON.parse(await passwordSession(env)).access_token as string;
  const id = randomUUID();
  const res = await fetch(env.apiUrl + "/v1/companies", {
    method: "POST",
    headers: { authorization: "Bearer " + token, "content-type": "application/json" },
    body: JSON.stringify({ id, name_ar: "شركة جديدة " + id.slice(0, 6) }),
  });
  expect(res.ok).toBe(true);
  await page.goto(`/c/${id}/dashboard`);
  const steps = page.getByRole("region", { name: "الخطوات الأولى" });
  await expect(steps.getByRole("link", { name: "أضف منتجاتك" })).toBeVisible();
  await expect(steps.getByRole("link", { name: "أصدر أول فاتورة" })).toBeVisible();
});
