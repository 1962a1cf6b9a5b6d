#!/usr/bin/env node
// UI figures: the entry chunk and each vendor chunk (raw and brotli), the
// total embedded size, and the time from navigation to an interactive sign-in
// form in headless Chromium (median of runs). Prints figures; asserts nothing.
//   node bench/ui.mjs [--runs N]
// Targets: entry + vendor chunks <= 250 KB brotli; sign-in form <= 500 ms.
import { spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const ui = join(root, "ui");
const runsArg = process.argv.indexOf("--runs");
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 9;

const out = mkdtempSync(join(tmpdir(), "kestrim-bench-ui-"));
const build = spawnSync(process.execPath, [join(ui, "node_modules/vite/bin/vite.js"), "build", "--logLevel", "warn"], {
  cwd: ui,
  env: { ...process.env, KESTRIM_UI_OUT_DIR: out },
  encoding: "utf8",
});
if (build.status !== 0) {
  console.error(build.stdout + build.stderr);
  process.exit(1);
}

const br = (buf) => brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kb = (n) => (n / 1024).toFixed(1).padStart(8) + " KB";

function files(dir) {
  return readdirSync(dir).flatMap((n) => {
    const p = join(dir, n);
    return statSync(p).isDirectory() ? files(p) : [p];
  });
}

const html = readFileSync(join(out, "index.html"), "utf8");
const entry = /<script type="module"[^>]*src="\/([^"]+)"/.exec(html)?.[1];
const preloads = [...html.matchAll(/rel="modulepreload"[^>]*href="\/([^"]+)"/g)].map((m) => m[1]);
const css = [...html.matchAll(/rel="stylesheet"[^>]*href="\/(assets\/[^"]+)"/g)].map((m) => m[1]);
// The small entry starts the application's chunks beside the boot instead of
// preloading them from the page: the files its import map names load at start.
const entryDeps = JSON.parse(/m\.f=(\[[^\]]*\])/.exec(readFileSync(join(out, entry), "utf8"))?.[1] ?? "[]");
for (const f of entryDeps) {
  if (f.endsWith(".css")) css.push(f);
  else if (!preloads.includes(f)) preloads.push(f);
}

console.log("== Up-front chunks (raw, brotli)");
let upRaw = 0;
let upBr = 0;
for (const f of [entry, ...preloads, ...css]) {
  const buf = readFileSync(join(out, f));
  upRaw += buf.length;
  upBr += br(buf);
  console.log(kb(buf.length) + kb(br(buf)) + "  " + f);
}
console.log(kb(upRaw) + kb(upBr) + "  entry + the chunks it loads at start + stylesheets (target <= 250 KB brotli)");

console.log("== Embedded UI (every file the shell serves)");
let allRaw = 0;
let allBr = 0;
for (const f of files(out)) {
  const buf = readFileSync(f);
  allRaw += buf.length;
  allBr += br(buf);
}
console.log(kb(allRaw) + kb(allBr) + "  total (" + files(out).length + " files)");

// Time to an interactive sign-in form.
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".png": "image/png" };
const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  let file = join(out, path);
  if (!file.startsWith(out) || !existsSync(file) || statSync(file).isDirectory()) file = join(out, "index.html");
  res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
  createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const origin = "http://127.0.0.1:" + server.address().port;

const require = createRequire(join(ui, "package.json"));
const { chromium } = require("playwright-core");
const executablePath = process.env.KESTRIM_CHROMIUM || "/usr/bin/chromium";
if (!existsSync(executablePath)) {
  console.log("== Sign-in form: skipped (no chromium at " + executablePath + ")");
} else {
  const browser = await chromium.launch({ executablePath, headless: true });
  const measure = async (desktop) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const ctx = await browser.newContext();
      const page = await ctx.newPage();
      if (desktop) {
        await page.addInitScript(() => {
          window.__KESTRIM_BRIDGE__ = {
            invoke: (cmd) =>
              Promise.resolve(cmd === "app_info" ? { shell_version: "1.0.0", os: "linux", arch: "x86_64" } : null),
          };
        });
      }
      await page.goto(origin + "/signin");
      await page.waitForSelector("#signin-email:not([disabled])");
      await page.waitForFunction(() => !document.querySelector('button[type="submit"]')?.hasAttribute("disabled"));
      times.push(await page.evaluate(() => performance.now()));
      await ctx.close();
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  console.log("== Sign-in form interactive after navigation (median of " + runs + ", target <= 500 ms)");
  console.log((await measure(false)).toFixed(0).padStart(8) + " ms  in a browser (no shell)");
  console.log((await measure(true)).toFixed(0).padStart(8) + " ms  with a desktop bridge answering at once");
  await browser.close();
}
server.close();
rmSync(out, { recursive: true, force: true });
void relative;
