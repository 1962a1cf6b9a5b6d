// The application frame in Chromium against the local server: the gates,
// switching company, the command palette, permissions and the RTL layout.
import { expect, passwordSession, test } from "./fixtures";

const SECOND_COMPANY = "مؤسسة النخيل للتجارة";
const companyInUrl = (url: string) => /\/c\/([0-9a-f-]{36})\//.exec(url)?.[1] ?? null;

test.describe("application frame", () => {
  test("a user with two companies passes the gates and switches company", async ({ signedInPage: page }) => {
    await expect(page).toHaveURL(/\/c\/[0-9a-f-]{36}\/dashboard$/);
    const rail = page.getByRole("complementary", { name: "الشريط الجانبي" });
    await expect(rail.getByRole("navigation", { name: "التنقل الرئيسي" })).toBeVisible();
    const first = companyInUrl(page.url());

    await rail.locator(".company-card").click();
    await expect(page.getByRole("dialog", { name: "شركاتك" })).toBeVisible();
    await page.getByRole("button", { name: SECOND_COMPANY }).click();
    await expect(page).toHaveURL(/\/c\/[0-9a-f-]{36}\/dashboard$/);
    const second = companyInUrl(page.url());
    expect(second).not.toBe(first);
    await expect(rail.locator(".company-card")).toContainText(SECOND_COMPANY);
    expect(await page.evaluate(() => localStorage.getItem("kestrim.activeCompany"))).toBe(second);
    await expect(page).toHaveTitle(/كسترم$/);
  });

  test("Ctrl+K opens the palette and an Arabic word reaches its page, with or without diacritics", async ({ signedInPage: page }) => {
    await expect(page.getByRole("complementary", { name: "الشريط الجانبي" }).getByRole("navigation")).toBeVisible();
    const base = page.url().replace(/\/dashboard$/, "");
    for (const [typed, path] of [
      ["الشيكات", "/cheques"],
      ["العُمَلاء", "/customers"],
    ] as const) {
      await page.keyboard.press("Control+k");
      // The pages reached have filter boxes and options of their own: only the palette's are meant.
      const palette = page.getByRole("dialog", { name: "بحث سريع" });
      const box = palette.getByRole("combobox", { name: "ابحث عن صفحة أو فاتورة أو عميل أو منتج" });
      await expect(box).toBeFocused();
      await box.fill(typed);
      await expect(palette.getByRole("option").first()).toBeVisible();
      await page.keyboard.press("Enter");
      await expect(page).toHaveURL(base + path);
      await expect(box).toBeHidden();
    }
  });

  test("a user without a permission does not see its navigation entry", async ({ page, shell, env }) => {
    shell.vault = await passwordSession(env, "viewer@kestrim.local", env.password);
    await page.goto("/");
    const nav = page.getByRole("complementary", { name: "الشريط الجانبي" }).getByRole("navigation");
    await expect(nav.getByRole("link", { name: "الرئيسية" })).toBeVisible();
    await expect(nav.getByText("نقاط البيع")).toHaveCount(0);
    await expect(nav.getByText("الإعدادات والإدارة")).toHaveCount(0);
    await expect(nav.getByRole("button", { name: "المبيعات وإدارة العملاء" })).toBeVisible();
  });

  test("the layout is right to left on a desktop and a phone", async ({ signedInPage: page }, testInfo) => {
    await page.setViewportSize({ width: 1366, height: 820 });
    await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
    const rail = page.getByRole("complementary", { name: "الشريط الجانبي" });
    const main = page.locator("#main-content");
    await expect(rail).toBeVisible();
    const railBox = (await rail.boundingBox())!;
    const mainBox = (await main.boundingBox())!;
    expect(railBox.x).toBeGreaterThan(mainBox.x);
    await page.screenshot({ path: testInfo.outputPath("frame-desktop.png"), fullPage: true });

    await page.setViewportSize({ width: 390, height: 844 });
    await expect(rail).toBeHidden();
    const tabs = page.getByRole("navigation", { name: "التنقل السريع" });
    await expect(tabs).toBeVisible();
    const home = (await tabs.getByRole("link", { name: "الرئيسية" }).boundingBox())!;
    const more = (await tabs.getByRole("button", { name: "المزيد" }).boundingBox())!;
    expect(home.x).toBeGreaterThan(more.x);
    await page.screenshot({ path: testInfo.outputPath("frame-mobile.png"), fullPage: true });

    await tabs.getByRole("button", { name: "المزيد" }).click();
    const drawer = page.getByRole("dialog", { name: "القائمة" });
    await expect(drawer).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
  });
});
