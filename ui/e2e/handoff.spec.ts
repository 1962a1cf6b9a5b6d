import { execFileSync } from "node:child_process";
import { expect, test } from "./fixtures";
import type { E2eEnv } from "./harness/env";

const LINK_FAILED_AR = "انتهت صلاحية رابط الدخول أو لم يُفتح من هذه النافذة. سجّل الدخول بالبريد الإلكتروني وكلمة المرور.";
const STATE = "e2eStateE2eStateE2eStateE2eStat_";

function tokenHash(env: E2eEnv, email = env.email): string {
  return execFileSync(env.serverBin, ["magiclink", email, "--data", env.dataFile], { encoding: "utf8" }).trim();
}

test.describe("handoff from the older system", () => {
  test("a link with the state this window made signs the user in", async ({ page, shell, env }) => {
    const hash = tokenHash(env);
    await page.addInitScript((state) => {
      if (!sessionStorage.getItem("e2e.once")) {
        sessionStorage.setItem("e2e.once", "1");
        sessionStorage.setItem("kestrim.handoff.state", JSON.stringify({ s: state, t: Date.now() }));
      }
    }, STATE);
    await page.goto("/auth/handoff#token_hash=" + hash + "&type=magiclink&state=" + STATE);
    await expect(page).not.toHaveURL(/\/auth\/handoff|\/signin/);
    expect(page.url()).not.toContain("token_hash");
    expect(JSON.parse(shell.vault ?? "{}").access_token).toBeTruthy();
  });

  test("a link without a state never signs anyone in", async ({ page, shell, env }) => {
    const hash = tokenHash(env);
    await page.goto("/auth/handoff#token_hash=" + hash + "&type=magiclink");
    await expect(page.getByRole("heading", { name: "تعذّر الدخول التلقائي" })).toBeVisible();
    await expect(page.getByRole("alert")).toHaveText(LINK_FAILED_AR);
    expect(shell.vault).toBeNull();
    expect(page.url()).not.toContain("token_hash");
  });
});
