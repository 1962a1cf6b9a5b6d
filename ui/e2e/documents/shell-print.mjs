#!/usr/bin/env node
// An A4 invoice printed by the real shell: the page is built by the printing
// modules in Chromium (the document test page, fonts inlined), then the
// program under Xvfb prints it through print_html_driver on the private CUPS
// scheduler's A4 capture queue. The job must be an A4 PDF whose text holds
// the Arabic customer name and every line total with three decimals.
//
//   node shell-print.mjs <kestrim binary> <document test page dist> [--bench]
//
// Needs DISPLAY, CUPS_SERVER and KESTRIM_TEST_CUPS_CAPTURE (scripts/test-env)
// and /usr/bin/WebKitWebDriver; exits 77 (skipped) without them.
import { spawn, execFileSync } from "node:child_process";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const SKIP = 77;
const [kestrimBin, dist] = process.argv.slice(2);
const bench = process.argv.includes("--bench");
const DRIVER = "/usr/bin/WebKitWebDriver";
const QUEUE = process.env.KESTRIM_A4_QUEUE ?? "Office_Laser";

function skip(why) {
  console.log("SKIPPED: " + why);
  process.exit(SKIP);
}
function fail(why) {
  throw new Error(why);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, ms = 20_000, step = 100) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(step);
  }
  fail(`timed out waiting for ${what}` + (last instanceof Error ? ` (${last.message})` : ""));
}

if (!process.env.DISPLAY) skip("no DISPLAY");
if (!process.env.CUPS_SERVER || !process.env.KESTRIM_TEST_CUPS_CAPTURE) skip("no private CUPS scheduler");
if (!existsSync(DRIVER)) skip(DRIVER + " missing (webkit2gtk-driver)");
if (!kestrimBin || !existsSync(kestrimBin)) skip("kestrim binary missing: " + kestrimBin);
if (!dist || !existsSync(join(dist, "harness.html"))) skip("document test page missing: " + dist);
const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => existsSync(p));
if (!chromium) skip("no chromium");

const work = mkdtempSync(join(tmpdir(), "kestrim-shell-print-"));
const home = join(work, "home");
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: join(home, ".local/share"),
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_CACHE_HOME: join(home, ".cache"),
  XDG_RUNTIME_DIR: join(work, "runtime"),
  KESTRIM_TEST_AUTOMATION: "1",
};
for (const d of [env.XDG_DATA_HOME, env.XDG_CONFIG_HOME, env.XDG_CACHE_HOME]) mkdirSync(d, { recursive: true });
mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });

const children = [];
function stopAll() {
  for (const c of children.reverse()) if (c.exitCode === null) c.kill("SIGKILL");
}
process.on("exit", () => {
  stopAll();
  rmSync(work, { recursive: true, force: true });
});
setTimeout(() => {
  console.error("FAILED: no result within 120 s");
  process.exit(1);
}, 120_000).unref();

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
function serve(root) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function http(method, url, body) {
  const res = await fetch(url, {
    signal: AbortSignal.timeout(30_000),
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${url} -> ${res.status} ${text.slice(0, 300)}`);
  return text ? JSON.parse(text) : null;
}

function jobs() {
  const dir = join(process.env.KESTRIM_TEST_CUPS_CAPTURE, QUEUE);
  return existsSync(dir) ? readdirSync(dir).filter((f) => /^job-\d+\.bin$/.test(f)).map((f) => join(dir, f)) : [];
}

try {
  // 1. The page, as the UI prints it: fonts and images inlined.
  const server = await serve(dist);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const require = createRequire(fileURLToPath(import.meta.url));
  const { chromium: pw } = require("playwright-core");
  const browser = await pw.launch({ executablePath: chromium, headless: true });
  const page = await browser.newPage();
  await page.goto(origin + "/harness.html");
  await page.waitForFunction(() => window.__docs?.ready === true);
  const built = await page.evaluate(async () => {
    const d = window.__docs;
    const doc = d.invoiceSample("classic", 60);
    const html = await d.selfContained(d.htmlOf(doc, location.origin));
    const frame = document.createElement("iframe");
    frame.style.cssText = "width:800px;height:1200px";
    frame.srcdoc = html;
    const loaded = new Promise((r) => frame.addEventListener("load", r, { once: true }));
    document.body.appendChild(frame);
    await loaded;
    const totals = [...frame.contentDocument.querySelectorAll("table.lines tbody tr")].map((tr) => tr.lastElementChild.textContent.replace(/\s*JOD$/, ""));
    return { html, totals, grand: doc.data.total, customer: doc.data.customer.name_ar };
  });
  await browser.close();
  server.close();

  // 2. The real shell prints it on the A4 queue.
  const before = new Set(jobs());
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driverUrl = `http://127.0.0.1:${port}`;
  const driver = spawn(DRIVER, [`--port=${port}`], { env, stdio: ["ignore", "ignore", process.env.KESTRIM_SHELL_PRINT_VERBOSE ? "inherit" : "ignore"] });
  driver.on("exit", (code) => code && console.error("WebKitWebDriver exited with " + code));
  children.push(driver);
  await until("WebKitWebDriver", async () => (await fetch(driverUrl + "/status", { signal: AbortSignal.timeout(5_000) })).ok);
  const created = await http("POST", driverUrl + "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: kestrimBin, args: ["--automation"] } } },
  });
  const session = created.value.sessionId;
  const run = async (script, ...args) => (await http("POST", `${driverUrl}/session/${session}/execute/async`, { script, args })).value;
  await until("the bridge", async () => (await http("POST", `${driverUrl}/session/${session}/execute/sync`, { script: "return !!window.__KESTRIM_BRIDGE__", args: [] })).value);
  const t0 = Date.now();
  const answer = await run(
    `const [html, printer, done] = arguments;
     window.__KESTRIM_BRIDGE__.invoke("print_html_driver", { html, paper: { width_mm: 210, height_mm: 297, margin_mm: 0 }, printer })
       .then(() => done("ok"), (e) => done("error: " + JSON.stringify(e)));`,
    built.html,
    QUEUE,
  );
  if (answer !== "ok") fail("print_html_driver: " + answer);
  const isPdf = (f) => readFileSync(f).subarray(0, 5).toString() === "%PDF-";
  const pdf = await until("the job on " + QUEUE, () => jobs().find((f) => !before.has(f) && isPdf(f)), 30_000, 50);
  const printMs = Date.now() - t0;
  await http("DELETE", `${driverUrl}/session/${session}`).catch(() => null);

  // 3. The paper and the text.
  const info = execFileSync("/usr/bin/pdfinfo", [pdf]).toString();
  const size = info.match(/Page size:\s*([\d.]+) x ([\d.]+) pts/);
  if (!size || Math.abs(Number(size[1]) - 595.28) > 1 || Math.abs(Number(size[2]) - 841.89) > 1) fail("not an A4 page:\n" + info);
  const pages = Number(info.match(/Pages:\s*(\d+)/)?.[1] ?? 0);
  const text = execFileSync("/usr/bin/pdftotext", ["-enc", "UTF-8", pdf, "-"]).toString();
  // pdftotext gives Arabic in presentation forms and ligatures, wrapped in bidi controls: NFKC gives the letters back.
  const flat = text.normalize("NFKC").replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "").replace(/\s+/g, " ");
  const missing = built.totals.filter((t) => !flat.includes(t));
  if (missing.length) fail(`line totals missing from the printed text: ${missing.slice(0, 5).join(", ")} (${missing.length} of ${built.totals.length})`);
  const grand = built.grand.toLocaleString("en-US", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
  if (!flat.includes(grand)) fail("grand total " + grand + " missing");
  for (const word of ["فاتورة", "المجموع", built.customer.split(" ").slice(0, 2).join(" ")])
    if (!flat.includes(word)) fail(`Arabic text «${word}» missing from the printed text:\n${text.slice(0, 600)}`);
  console.log(`A4 invoice: ${pages} pages on ${QUEUE}, ${built.totals.length} line totals and the grand total ${grand} in the text`);
  if (bench) console.log(`[bench] silent A4 print (print_html_driver call to job in the queue): ${printMs} ms`);
  console.log("PASSED");
} catch (e) {
  console.error("FAILED: " + (e?.stack ?? e));
  process.exitCode = 1;
} finally {
  stopAll();
  setTimeout(() => process.exit(process.exitCode ?? 0), 500).unref();
}
