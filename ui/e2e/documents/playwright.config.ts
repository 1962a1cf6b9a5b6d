// The document layout and PDF specs alone, without the local server and the
// UI build that the other specs need: they build their own test page.
//   npx playwright test -c e2e/documents/playwright.config.ts
import { defineConfig } from "@playwright/test";
import base from "../../playwright.config";

export default defineConfig({
  ...base,
  testDir: "..",
  testMatch: ["documents*.spec.ts"],
  globalSetup: undefined,
  outputDir: "../../test-results/documents",
});
