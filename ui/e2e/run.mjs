// `npm run e2e`: Playwright with the project's config, arguments passed on.
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const cli = join(ui, "node_modules", "@playwright", "test", "cli.js");
const r = spawnSync(process.execPath, [cli, "test", ...process.argv.slice(2)], { cwd: ui, stdio: "inherit" });
process.exit(r.status ?? 1);
