#!/usr/bin/env node
// The till in the real shell: the program under Xvfb, driven through WebKit's
// WebDriver, against the local server and a private CUPS scheduler. A cash
// sale must put its receipt on the receipt queue as a PDF whose page is 80 mm
// wide and holds the receipt number, and the drawer kick must reach the same
// queue as the 7 ESC/POS bytes. Closing the shift then prints its shift-close
// report on the same queue, 80 mm wide, naming the session.
//
//   node till_shell_test.mjs <kestrim binary> <kestrim-server binary> [--bench]
//
// Exits 77 (skipped) when the display, the CUPS scheduler, the WebDriver or
// the loopback port the embedded UI talks to is not available.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, existsSync, rmSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const SKIP = 77;
const [kestrimBin, serverBin] = process.argv.slice(2);
const bench = process.argv.includes("--bench");
const API_HOST = "127.0.0.1";
const API_PORT = Number(process.env.KESTRIM_TILL_TEST_API_PORT ?? 8787);
const DRIVER = "/usr/bin/WebKitWebDriver";
const PASSWORD = "till-test-Passw0rd!";
const EMAIL = "demo@kestrim.local";
const DRAWER_BYTES = Buffer.from([0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa]);

function skip(why) {
  console.log("SKIPPED: " + why);
  process.exit(SKIP);
}

function fail(why) {
  console.error("FAILED: " + why);
  process.exitCode = 1;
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

function portInUse(port) {
  return new Promise((resolve) => {
    const s = connect({ host: API_HOST, port }, () => {
      s.destroy();
      resolve(true);
    });
    s.on("error", () => resolve(false));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, API_HOST, () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

if (!process.env.DISPLAY) skip("no DISPLAY (run inside scripts/test-env/run-suites.sh)");
if (!process.env.CUPS_SERVER || !process.env.KESTRIM_TEST_CUPS_CAPTURE) skip("no private CUPS scheduler (CUPS_SERVER unset)");
if (!process.env.DBUS_SESSION_BUS_ADDRESS) skip("no D-Bus session for the session vault");
if (!existsSync(DRIVER)) skip(DRIVER + " missing (Debian package webkit2gtk-driver)");
for (const bin of [kestrimBin, serverBin]) if (!bin || !existsSync(bin)) skip("binary missing: " + bin);
if (await portInUse(API_PORT)) skip(`${API_HOST}:${API_PORT} is taken; the embedded UI talks to that address`);

const work = mkdtempSync(join(tmpdir(), "kestrim-till-"));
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
function start(cmd, args, extraEnv = {}, { readOut = false } = {}) {
  // Standard output is a pipe only when it is read, so it can never fill and stall the child.
  const child = spawn(cmd, args, { env: { ...env, ...extraEnv }, stdio: ["ignore", readOut ? "pipe" : "ignore", "pipe"] });
  children.push(child);
  child.stderr.on("data", (b) => process.env.KESTRIM_TILL_TEST_VERBOSE && process.stderr.write(b));
  return child;
}

function stopAll() {
  for (const c of children.reverse()) if (c.exitCode === null) c.kill("SIGTERM");
}
process.on("exit", stopAll);

// A hung web view or driver ends the test here rather than at ctest's own time-out.
setTimeout(() => {
  console.error("FAILED: no result within 120 s");
  process.exit(1);
}, 120_000).unref();

const serverEnv = {
  KESTRIM_SERVER_DATA: join(work, "server.sqlite3"),
  KESTRIM_DEMO_EMAIL: EMAIL,
  KESTRIM_DEMO_PASSWORD: PASSWORD,
  KESTRIM_SERVER_LISTEN: `${API_HOST}:${API_PORT}`,
};
const api = `http://${API_HOST}:${API_PORT}`;

async function http(method, url, body, headers = {}) {
  const res = await fetch(url, {
    signal: AbortSignal.timeout(30_000),
    method,
    headers: { "content-type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const json = text ? JSON.parse(text) : null;
  if (!res.ok) throw new Error(`${method} ${url} -> ${res.status} ${text.slice(0, 300)}`);
  return json;
}

let sessionId = null;
let driverUrl = null;

async function wd(method, path, body) {
  const r = await http(method, `${driverUrl}/session/${sessionId}${path}`, body);
  return r?.value;
}

// Runs a function body in the page; `args` are passed as arguments[0..].
const run = (body, ...args) => wd("POST", "/execute/sync", { script: body, args });
const runAsync = (body, ...args) => wd("POST", "/execute/async", { script: body, args });

const CLICK_BY_NAME = `
  const [name] = arguments;
  const all = [...document.querySelectorAll("button")];
  const b = all.find((x) => !x.disabled && ((x.getAttribute("aria-label") || "").trim() === name || x.textContent.trim() === name));
  if (!b) return false;
  b.click();
  return true;`;

function jobs(queue) {
  const dir = join(process.env.KESTRIM_TEST_CUPS_CAPTURE, queue);
  if (!existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((f) => /^job-\d+\.bin$/.test(f))
    .map((f) => join(dir, f));
}

try {
  execFileSync(serverBin, ["seed"], { env: { ...env, ...serverEnv }, stdio: "pipe" });
  // Our own server's "listening" line, or its exit, decides: another run on the
  // same machine may have taken the port since the check above, and its server
  // would then answer every request of this test (and this one close its shift).
  const server = start(serverBin, ["serve"], serverEnv, { readOut: true });
  const listening = await new Promise((resolve) => {
    let out = "";
    server.stdout.on("data", (b) => {
      if (out.length < 4096) out += b;
      if (out.includes("listening on")) resolve(true);
    });
    server.on("exit", () => resolve(false));
  });
  if (!listening) skip(`${API_HOST}:${API_PORT} was taken by another program while the test started`);
  await until("the local server", async () => {
    const r = await fetch(api + "/v1/meta/app-config", { signal: AbortSignal.timeout(5_000) });
    return r.status < 500;
  });
  void server;

  const token = await http("POST", api + "/auth/v1/token?grant_type=password", { email: EMAIL, password: PASSWORD });
  if (typeof token.expires_at !== "number") token.expires_at = Math.floor(Date.now() / 1000) + Number(token.expires_in ?? 3600);
  const auth = { authorization: "Bearer " + token.access_token };
  const me = await http("GET", api + "/v1/me", undefined, auth);
  const company = me.companies.find((c) => /كسترم/.test(c.name_ar ?? c.name)) ?? me.companies[0];
  const boot = await http("GET", `${api}/v1/companies/${company.id}/screens/pos-bootstrap`, undefined, auth);
  if (!boot.session) fail("the seed opened no till session for the demo account");
  const product = boot.products.find((p) => !p.track_stock || (p.warehouse_qty ?? p.stock_qty ?? 0) > 2);
  if (!product) fail("the seed has no sellable product");

  const receiptQueue = "Receipt80";
  const before = new Set(jobs(receiptQueue));

  const port = await freePort();
  driverUrl = `http://127.0.0.1:${port}`;
  start(DRIVER, [`--port=${port}`]);
  await until("WebKitWebDriver", async () => (await fetch(driverUrl + "/status", { signal: AbortSignal.timeout(5_000) })).ok);
  const created = await http("POST", driverUrl + "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: kestrimBin, args: ["--automation"] } } },
  });
  sessionId = created.value.sessionId;

  // The device's printer and drawer, and the signed-in session, set through
  // the shell's own commands.
  await until("the bridge", () => run("return !!window.__KESTRIM_BRIDGE__"));
  const setUp = await runAsync(
    `const [device, session, done] = arguments;
     const b = window.__KESTRIM_BRIDGE__;
     b.invoke("device_settings_set", { settings: device })
       .then(() => b.invoke("secure_session_set", { value: session }))
       .then(() => done("ok"), (e) => done("error: " + JSON.stringify(e)));`,
    {
      receipt_printer: receiptQueue,
      a4_printer: null,
      paper_width_mm: 80,
      print_method: "driver",
      drawer_pin: "pin2",
      drawer_kick: "cash",
      sign_out_on_close: false,
    },
    JSON.stringify(token),
  );
  if (setUp !== "ok") fail("setting up the device: " + setUp);

  // Reload so the UI boots signed in, then move to the till inside the page,
  // with errors recorded for the failure report.
  await wd("POST", "/url", { url: "kestrim://localhost/" });
  await until("the signed-in frame", () => run("return !location.pathname.startsWith('/signin') && document.body.innerText.trim().length > 0"), 30_000);
  await run(
    `window.__tillErrors = [];
     addEventListener("error", (e) => window.__tillErrors.push(String(e.message)));
     addEventListener("unhandledrejection", (e) => window.__tillErrors.push("rejection: " + String(e.reason && (e.reason.stack || e.reason))));
     const origError = console.error;
     console.error = (...a) => { window.__tillErrors.push(a.map(String).join(" ").slice(0, 500)); origError(...a); };
     history.pushState({}, "", arguments[0]);
     dispatchEvent(new PopStateEvent("popstate"));`,
    `/c/${company.id}/pos`,
  );
  const name = product.name_ar || product.name;
  await until("the product grid", () => run(`return !!document.querySelector('button[aria-label="' + arguments[0] + '"]')`, name), 30_000);
  if (!(await run(CLICK_BY_NAME, name))) fail("could not add the product");
  await run(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "F9", bubbles: true }));`);
  await until("the payment dialog", () => run(`return !!document.querySelector('[role=dialog]')`));
  const payStarted = Date.now();
  if (!(await run(CLICK_BY_NAME, "إتمام البيع"))) fail("could not press إتمام البيع");
  const doneText = await until("the finished sale", () =>
    run(`const d = [...document.querySelectorAll('[role=dialog]')].find((x) => x.textContent.includes("تم البيع")); return d ? d.textContent : null;`),
  );
  const receiptNumber = doneText.match(/الإيصال\s*([A-Za-z0-9][A-Za-z0-9._/-]*)/)?.[1];
  if (!receiptNumber) fail("no receipt number in: " + doneText);
  // Joins the automatic print when the company prints by itself.
  await run(CLICK_BY_NAME, "طباعة الإيصال");

  const isPdf = (f) => readFileSync(f).subarray(0, 5).toString() === "%PDF-";
  const pdf = await until("the receipt job on " + receiptQueue, () => jobs(receiptQueue).find((f) => !before.has(f) && isPdf(f)), 30_000, 50);
  const payToQueueMs = Date.now() - payStarted;
  const drawer = await until("the drawer job on " + receiptQueue, () =>
    jobs(receiptQueue).find((f) => !before.has(f) && readFileSync(f).equals(DRAWER_BYTES)),
  );
  void drawer;

  const info = execFileSync("/usr/bin/pdfinfo", [pdf]).toString();
  const size = info.match(/Page size:\s*([\d.]+) x ([\d.]+) pts/);
  if (!size) fail("pdfinfo gave no page size:\n" + info);
  const widthMm = (Number(size[1]) * 25.4) / 72;
  if (Math.abs(widthMm - 80) > 0.5) fail(`receipt page is ${widthMm.toFixed(2)} mm wide, not 80`);
  const text = execFileSync("/usr/bin/pdftotext", [pdf, "-"]).toString();
  if (!text.includes(receiptNumber)) fail(`the receipt PDF does not hold ${receiptNumber}:\n${text}`);

  // The shift closes from the session list: a count entered note by note,
  // then the shift-close report prints by itself on the receipt queue.
  const seen = new Set(jobs(receiptQueue));
  await run(`history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`, `/c/${company.id}/pos/sessions?action=close`);
  await until("the close dialog", () => run(`return !!document.querySelector('[role=dialog] input[inputmode=numeric]')`), 30_000);
  await run(
    `const input = document.querySelector('[role=dialog] input[inputmode=numeric]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "1");
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
  );
  await until("إغلاق وتسجيل", () => run(CLICK_BY_NAME, "إغلاق وتسجيل"), 20_000);
  const report = await until("the shift-close report on " + receiptQueue, () => jobs(receiptQueue).find((f) => !seen.has(f) && isPdf(f)), 30_000, 50);
  const reportInfo = execFileSync("/usr/bin/pdfinfo", [report]).toString();
  const reportSize = reportInfo.match(/Page size:\s*([\d.]+) x ([\d.]+) pts/);
  const reportMm = reportSize ? (Number(reportSize[1]) * 25.4) / 72 : 0;
  if (Math.abs(reportMm - 80) > 0.5) fail(`shift-close report page is ${reportMm.toFixed(2)} mm wide, not 80`);
  const reportText = execFileSync("/usr/bin/pdftotext", [report, "-"]).toString();
  if (!reportText.includes("#" + boot.session.session_number)) fail(`the shift-close report does not name session #${boot.session.session_number}:\n${reportText}`);
  console.log(`shift-close report of session #${boot.session.session_number}: ${reportMm.toFixed(2)} mm PDF on ${receiptQueue}`);

  console.log(`receipt ${receiptNumber}: ${widthMm.toFixed(2)} mm PDF on ${receiptQueue}, drawer bytes received`);
  if (bench) console.log(`pay_to_queue_ms=${payToQueueMs}`);
  console.log("PASSED");
} catch (e) {
  if (!process.exitCode) {
    console.error("FAILED: " + (e?.stack ?? e));
    process.exitCode = 1;
  }
  if (sessionId) {
    const page = await run(
      "return location.href + '\\n' + document.body.innerText.slice(0, 1500) + '\\n' + document.body.innerText.slice(0, 1500) + '\\nerrors: ' + JSON.stringify(window.__tillErrors || [])",
    ).catch(() => "(page unreadable)");
    console.error("page at failure: " + page);
  }
} finally {
  if (sessionId) await fetch(`${driverUrl}/session/${sessionId}`, { method: "DELETE", signal: AbortSignal.timeout(10_000) }).catch(() => undefined);
  stopAll();
  const running = (c) => c.exitCode === null && c.signalCode === null;
  await Promise.race([Promise.all(children.filter(running).map((c) => new Promise((r) => c.once("exit", r)))), sleep(3000)]);
  for (const c of children) if (running(c)) c.kill("SIGKILL");
  // WebKit's helper processes may still be writing their caches here; a leftover temp folder is no failure.
  try {
    rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  } catch {}
  // The result is known: helpers the children started can keep their output pipes
  // (and so this process) alive, so end here rather than wait for them.
  process.exit();
}
