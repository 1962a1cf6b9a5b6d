#!/usr/bin/env node
// What a cashier meets at the start of the day: the real shell launched on a
// machine where the session is already in the vault, up to the till taking
// its first scan, with 20 000 products in the catalogue. Each run starts the
// program afresh (WebKit's WebDriver launches it), moves to the till as soon
// as the page answers, types the barcode of one of the last products with
// Enter as a scanner does, and stops the clock when its line is in the cart.
// Each run also prints when the program answered, when the signed-in frame
// showed, when the till's search box appeared and, after the scan, when the
// catalogue's cards were on screen (the till takes scans before that, from
// the server's product search), and a line of what the page itself recorded:
// when its navigation began, when its scripts had run, the start-up's
// "kestrim:" marks, the sign-in's user request, when the till was opened
// (the moment the frame showed), the till's bootstrap, the scanner's keys as
// the page received them and the product search. The waits run inside the
// page, so the harness adds no WebDriver round trips to what is measured. The
// server's bootstrap of the till is timed on its own, with and without the
// catalogue.
//
//   node bench/start-of-day.mjs <kestrim binary> <kestrim-server binary> [runs]
//
// Needs a display, a D-Bus session with an unlocked Secret Service (the
// vault), WebKitWebDriver, the sqlite3 tool and the loopback port the
// embedded UI talks to (127.0.0.1:8787). Prints figures only; exits 77 when
// something it needs is missing.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, existsSync, rmSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [kestrimBin, serverBin, runsArg] = process.argv.slice(2);
const RUNS = Number(runsArg ?? 5);
const PRODUCTS = 20_000;
const API = "http://127.0.0.1:8787";
const DRIVER = "/usr/bin/WebKitWebDriver";
const EMAIL = "demo@kestrim.local";
const PASSWORD = "start-of-day-Passw0rd!";
// Run i scans product PRODUCTS - 1 - i: its name is in no other run's line.
const barcodeOf = (n) => String(6250000000000 + n);

const skip = (why) => {
  console.log("SKIPPED: " + why);
  process.exit(77);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const portTaken = (port) =>
  new Promise((resolve) => {
    const s = connect({ host: "127.0.0.1", port }, () => (s.destroy(), resolve(true)));
    s.on("error", () => resolve(false));
  });
const freePort = () =>
  new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

if (!process.env.DISPLAY) skip("no DISPLAY");
if (!process.env.DBUS_SESSION_BUS_ADDRESS) skip("no D-Bus session for the vault");
if (!existsSync(DRIVER)) skip(DRIVER + " missing (webkit2gtk-driver)");
for (const bin of [kestrimBin, serverBin]) if (!bin || !existsSync(bin)) skip("binary missing: " + bin);
try {
  execFileSync("sqlite3", ["-version"], { stdio: "ignore" });
} catch {
  skip("the sqlite3 tool is missing (Debian package sqlite3)");
}
if (await portTaken(8787)) skip("127.0.0.1:8787 is taken");

const work = mkdtempSync(join(tmpdir(), "kestrim-start-of-day-"));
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
const start = (cmd, args, extra = {}, { readOut = false } = {}) => {
  const child = spawn(cmd, args, { env: { ...env, ...extra }, stdio: ["ignore", readOut ? "pipe" : "ignore", "ignore"] });
  children.push(child);
  return child;
};

async function http(method, url, body, headers = {}) {
  const res = await fetch(url, {
    method,
    signal: AbortSignal.timeout(60_000),
    headers: { "content-type": "application/json", ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${url} -> ${res.status} ${text.slice(0, 200)}`);
  return text ? JSON.parse(text) : null;
}

async function until(what, fn, ms = 30_000, step = 10) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = await fn().catch(() => null);
    if (v) return v;
    await sleep(step);
  }
  throw new Error("timed out waiting for " + what);
}

const db = join(work, "server.sqlite3");
const serverEnv = { KESTRIM_SERVER_DATA: db, KESTRIM_DEMO_EMAIL: EMAIL, KESTRIM_DEMO_PASSWORD: PASSWORD };
let driverUrl;

// One launch of the program through the driver; the session ends it.
// marks.up is when the driver had the program running.
async function withShell(fn, marks = {}) {
  const { value } = await http("POST", driverUrl + "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: kestrimBin, args: ["--automation"] } } },
  });
  marks.up = Date.now();
  const base = `${driverUrl}/session/${value.sessionId}`;
  const wd = async (method, path, body) => (await http(method, base + path, body))?.value;
  try {
    return await fn(wd);
  } finally {
    await fetch(base, { method: "DELETE", signal: AbortSignal.timeout(10_000) }).catch(() => undefined);
    await sleep(500);  // the program has ended before the next launch
  }
}
const run = (wd, script, ...args) => wd("POST", "/execute/sync", { script, args });
// Waits inside the page, checking every 5 ms, rather than with a WebDriver
// round trip per check (tens of milliseconds each on a busy machine), so the
// cashier acts as soon as the page shows what is waited for. `check` is a
// function body over `args`; its first truthy value is the answer (null after
// 25 s).
const waitInPage = (wd, check, ...args) =>
  wd("POST", "/execute/async", {
    script: `const args = Array.prototype.slice.call(arguments, 0, -1), done = arguments[arguments.length - 1];
      const check = () => { ${check} };
      const end = Date.now() + 25000;
      const tick = () => {
        let v = null;
        try { v = check(); } catch {}
        if (v || Date.now() > end) return done(v || null);
        setTimeout(tick, 5);
      };
      tick();`,
    args,
  });

// The page's own record, read after the scan, in milliseconds from its time origin.
const PAGE_TIMES = `const first = (re) => performance.getEntriesByType("resource").find((r) => re.test(r.name));
  const span = (r) => r && [Math.round(r.startTime), Math.round(r.responseEnd)];
  const nav = performance.getEntriesByType("navigation")[0];
  const keys = window.__benchKeys || [];
  const enter = keys.find(([k]) => k === "Enter");
  return {
    origin: performance.timeOrigin,
    scripts: nav && Math.round(nav.domContentLoadedEventEnd),
    tillOpened: window.__benchTillAt,
    marks: performance.getEntriesByType("mark").filter((m) => m.name.startsWith("kestrim:")).map((m) => [m.name.slice(8), Math.round(m.startTime)]),
    me: span(first(/\\/v1\\/me$/)),
    head: span(first(/pos-bootstrap\\?products=none/)),
    keys: keys.length ? [Math.round(keys[0][1]), enter && Math.round(enter[1])] : null,
    search: span(first(/\\/products\\?/)),
  };`;

// One line of the page's phases, in milliseconds from the launch.
function pagePhases(page, offset) {
  const at = (t) => (t == null ? "?" : String(Math.round(t + offset)));
  const span = (s) => (s ? `${at(s[0])}-${at(s[1])}` : "none");
  return [
    `navigation ${at(0)}`,
    `scripts run ${at(page.scripts)}`,
    ...page.marks.map(([name, t]) => `${name} ${at(t)}`),
    `/v1/me ${span(page.me)}`,
    `till opened ${at(page.tillOpened)}`,
    `till bootstrap ${span(page.head)}`,
    `scanner keys ${page.keys ? `${at(page.keys[0])}, Enter ${at(page.keys[1])}` : "none"}`,
    `product search ${span(page.search)}`,
  ].join(", ");
}

try {
  execFileSync(serverBin, ["seed"], { env: { ...env, ...serverEnv }, stdio: "ignore" });
  // Its own "listening" line, or its exit: another program may have taken the
  // port since the check above, and would then answer in its place.
  const server = start(serverBin, ["serve"], serverEnv, { readOut: true });
  const listening = await new Promise((resolve) => {
    let out = "";
    server.stdout.on("data", (b) => {
      if (out.length < 4096) out += b;
      if (out.includes("listening on")) resolve(true);
    });
    server.on("exit", () => resolve(false));
  });
  if (!listening) skip("127.0.0.1:8787 was taken while the benchmark started");
  await until("the local server", async () => (await fetch(API + "/v1/meta/app-config")).status < 500, 20_000, 100);
  const token = await http("POST", API + "/auth/v1/token?grant_type=password", { email: EMAIL, password: PASSWORD });
  if (typeof token.expires_at !== "number") token.expires_at = Math.floor(Date.now() / 1000) + Number(token.expires_in ?? 3600);
  const me = await http("GET", API + "/v1/me", undefined, { authorization: "Bearer " + token.access_token });
  const company = me.companies.find((c) => /كسترم/.test(c.name_ar ?? c.name)) ?? me.companies[0];
  execFileSync("sqlite3", [
    db,
    `PRAGMA busy_timeout = 10000;
     WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < ${PRODUCTS - 1})
     INSERT INTO products (id, company_id, name, name_ar, code, barcode, category, price, price_gross, tax_rate,
                           track_stock, stock_qty, created_at)
     SELECT printf('00000000-0000-4000-8000-%012d', i), '${company.id}', 'Item ' || i, 'منتج تجريبي رقم ' || i,
            'SKU-' || i, CAST(6250000000000 + i AS TEXT), 'مشروبات', 0.5 + (i % 50) / 10.0, NULL, 16, 0, 0,
            '2026-01-01T00:00:00Z' FROM seq;`,
  ]);

  for (const [what, query] of [["pos-bootstrap", ""], ["pos-bootstrap without the catalogue", "?products=none"]]) {
    const times = [];
    let size = 0;
    for (let k = 0; k < 3; k++) {
      const t = Date.now();
      const r = await fetch(`${API}/v1/companies/${company.id}/screens/pos-bootstrap${query}`, {
        headers: { authorization: "Bearer " + token.access_token },
      });
      size = (await r.text()).length;
      times.push(Date.now() - t);
    }
    const shown = size > 1e5 ? `${(size / 1e6).toFixed(1)} MB` : `${size} bytes`;
    console.log(`[bench] ${what} with ${PRODUCTS} products: ${times.sort((a, b) => a - b)[1]} ms (median of 3), ${shown}`);
  }

  const port = await freePort();
  driverUrl = `http://127.0.0.1:${port}`;
  start(DRIVER, [`--port=${port}`]);
  await until("WebKitWebDriver", async () => (await fetch(driverUrl + "/status")).ok, 10_000, 50);

  // Yesterday: the cashier signed in on this machine; the session is in the vault.
  await withShell(async (wd) => {
    await until("the bridge", () => run(wd, "return !!window.__KESTRIM_BRIDGE__"));
    const done = await wd("POST", "/execute/async", {
      script: `const [session, done] = arguments;
        window.__KESTRIM_BRIDGE__.invoke("secure_session_set", { value: session }).then(() => done("ok"), (e) => done(JSON.stringify(e)));`,
      args: [JSON.stringify(token)],
    });
    if (done !== "ok") throw new Error("vault: " + done);
  });

  const tillPath = `/c/${company.id}/pos`;
  const figures = [];
  for (let i = 0; i < RUNS; i++) {
    const started = Date.now();
    const marks = {};
    const ms = await withShell(async (wd) => {
      // The cashier opens the till as soon as the program shows.
      // Tried again while the page is still loading (a navigation ends the wait's script).
      await until("the signed-in page", () =>
        waitInPage(wd, `if (!window.__benchKeys) {
                   window.__benchKeys = [];
                   addEventListener("keydown", (e) => __benchKeys.push([e.key, performance.now()]), true);
                 }
                 // textContent, unlike innerText, forces no layout on each check.
                 if (location.pathname.startsWith("/signin") || !document.body.textContent.trim()) return false;
                 if (location.pathname !== args[0]) {
                   window.__benchTillAt = performance.now();
                   history.pushState({}, "", args[0]);
                   dispatchEvent(new PopStateEvent("popstate"));
                 }
                 return true;`, tillPath),
      );
      marks.frame = Date.now();
      const search = await until("the till's search box", async () => {
        const found = await waitInPage(wd, `return document.querySelector('input[type="search"]');`);
        return found && Object.values(found)[0];
      });
      marks.till = Date.now();
      const n = PRODUCTS - 1 - i;
      await wd("POST", `/element/${search}/value`, { text: barcodeOf(n) + "\uE007" });
      marks.typed = Date.now();
      await until("the scanned line", () =>
        waitInPage(wd, `const cart = document.querySelector('[aria-label="بنود السلة"]'); return !!cart && cart.textContent.includes(args[0]);`, "رقم " + n),
      );
      const took = Date.now() - started;
      await until("the catalogue's cards", () => run(wd, `return !!document.querySelector(".pos-products li")`));
      marks.cards = Date.now();
      marks.page = await run(wd, PAGE_TIMES);
      // Tomorrow's till starts with an empty cart again.
      await run(wd, `for (const k of Object.keys(localStorage)) if (k.startsWith("kestrim.pos.cart.")) localStorage.removeItem(k);`);
      return took;
    }, marks);
    figures.push(ms);
    const at = (t) => t - started;
    console.log(
      `[bench] start of day run ${i + 1}: ${ms} ms (program up ${at(marks.up)}, signed-in frame ${at(marks.frame)}, till search box ${at(marks.till)}; catalogue on screen ${at(marks.cards)})`,
    );
    console.log(`[bench]   run ${i + 1} in the page: ${pagePhases(marks.page, marks.page.origin - started)}; typing returned ${at(marks.typed)}`);
  }
  const sorted = [...figures].sort((a, b) => a - b);
  console.log(
    `[bench] start of day (launch, signed in from the vault, till scans with ${PRODUCTS} products): ` +
      `median ${sorted[Math.floor(sorted.length / 2)]} ms, min ${sorted[0]} ms, max ${sorted[sorted.length - 1]} ms over ${RUNS} runs`,
  );
} catch (e) {
  console.error("FAILED: " + (e?.stack ?? e));
  process.exitCode = 1;
} finally {
  for (const c of children.reverse()) if (c.exitCode === null) c.kill("SIGTERM");
  await sleep(500);
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
  rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  process.exit();
}
