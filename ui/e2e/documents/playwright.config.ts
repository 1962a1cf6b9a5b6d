// The document layout and PDF specs alone, without the local server and the
// UI build that the other specs need: they build their own test page.
//   npx playwright test -c e2e/documents/playwright.config.ts
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defineConfig } from "@playwright/test";
import base from "../../playwright.config";

export default defineConfig({
  ...base,
  testDir: "..",
  testMatch: ["documents.spec.ts", "documents-labels.spec.ts"],
  globalSetup: undefined,
  // Apart from the main run's folder, which a parallel run empties.
  outputDir: join(tmpdir(), "kestrim-documents-results"),
});
