// End-to-end tests in Debian's Chromium (never a downloaded browser) against
// the built UI and the local server; e2e/global-setup.ts starts both.
import { defineConfig } from "@playwright/test";
import { chromiumPath } from "./e2e/harness/chromium";

export default defineConfig({
  testDir: "e2e",
  testMatch: "**/*.spec.ts",
  globalSetup: "./e2e/global-setup.ts",
  fullyParallel: true,
  workers: process.env.CI ? 2 : undefined,
  retries: 0,
  timeout: 30_000,
  expect: { timeout: 7_000 },
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    locale: "ar-JO",
    timezoneId: "Asia/Amman",
    launchOptions: { executablePath: chromiumPath() ?? undefined },
    trace: "retain-on-failure",
  },
});
