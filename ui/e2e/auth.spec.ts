import { expect, passwordSession, test } from "./fixtures";

const WRONG_PASSWORD_AR = "البريد الإلكتروني أو كلمة المرور غير صحيحة.";

test.describe("sign-in in the shell", () => {
  test("signs in, keeps the session in the vault and stays signed in across a reload", async ({ page, shell, env }) => {
    await page.goto("/");
    await expect(page).toHaveURL(/\/signin\?next=%2F$/);
    await expect(page.locator("html")).toHaveAttribute("dir", "rtl");
    await page.getByLabel("البريد الإلكتروني").fill(env.email);
    await page.getByLabel("كلمة المرور", { exact: true }).fill(env.password);
    await page.getByRole("button", { name: "دخول" }).click();
    await expect(page).not.toHaveURL(/\/signin/);
    expect(JSON.parse(shell.vault ?? "{}").refresh_token).toBeTruthy();
    expect(shell.callsOf("app_info")).toHaveLength(1);

    const before = shell.callsOf("secure_session_get").length;
    await page.reload();
    await expect(page).not.toHaveURL(/\/signin/);
    expect(shell.callsOf("secure_session_get").length).toBe(before + 1);
    expect(shell.vault).not.toBeNull();
  });

  test("a wrong password shows the exact Arabic text and keeps the e-mail", async ({ page, shell, env }) => {
    void shell;
    await page.goto("/signin");
    await page.getByLabel("البريد الإلكتروني").fill(env.email);
    const password = page.getByLabel("كلمة المرور", { exact: true });
    await password.fill("not-the-password");
    await page.getByRole("button", { name: "دخول" }).click();
    await expect(page.getByRole("alert")).toHaveText(WRONG_PASSWORD_AR);
    await expect(password).toHaveValue("");
    await expect(password).toBeFocused();
    await expect(page.getByLabel("البريد الإلكتروني")).toHaveValue(env.email);
    expect(shell.callsOf("secure_session_set")).toHaveLength(0);
  });

  test("an expired session forces one sign-out and lands on the sign-in page", async ({ page, shell, env }) => {
    const stale = JSON.parse(await passwordSession(env));
    // Tokens the service no longer accepts: the refresh is rejected too.
    stale.access_token = stale.access_token.slice(0, -4) + "AAAA";
    stale.refresh_token = "revoked-" + stale.refresh_token;
    shell.vault = JSON.stringify(stale);
    await page.goto("/c/x/dashboard?tab=1");
    await expect(page).toHaveURL(/\/signin\?next=/);
    expect(decodeURIComponent(new URL(page.url()).searchParams.get("next") ?? "")).toMatch(/^\/c\//);
    await expect(page.getByRole("button", { name: "دخول" })).toBeVisible();
    expect(shell.vault).toBeNull();
  });

  test("a link to another site goes to open_external, an in-app link stays", async ({ page, shell }) => {
    await page.goto("/signin");
    await page.evaluate(() => {
      const a = document.createElement("a");
      a.href = "https://wa.me/962791234567";
      a.textContent = "واتساب";
      document.body.prepend(a);
    });
    await page.getByRole("link", { name: "واتساب" }).click();
    await expect.poll(() => shell.callsOf("open_external").map((c) => c.args?.url)).toEqual(["https://wa.me/962791234567"]);
    await expect(page).toHaveURL(/\/signin$/);
    await page.getByRole("link", { name: "نسيت كلمة المرور؟" }).click({ modifiers: ["Control"] });
    await expect(page).toHaveURL(/\/forgot-password$/);
    await expect(page.getByRole("tab", { name: "عبر واتساب" })).toHaveAttribute("aria-selected", "true");
    expect(shell.callsOf("open_external")).toHaveLength(1);
  });
});

test("outside the shell the sign-in page works without a bridge", async ({ page, env }) => {
  await page.goto("/signin");
  await expect(page.getByRole("heading", { name: "تسجيل الدخول" })).toBeVisible();
  expect(await page.evaluate(() => "__KESTRIM_BRIDGE__" in window)).toBe(false);
  void env;
});
