// Starts what the end-to-end tests need: the local server on a free loopback
// port with a fresh data file and the e2e fixture, the UI built against it,
// and a static server for that build. Returns the teardown.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromiumPath } from "./harness/chromium";
import { startStaticServer } from "./harness/static-server";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");

function skip(reason: string): () => Promise<void> {
  console.log("[e2e] skipped: " + reason);
  process.env.KESTRIM_E2E_SKIP = reason;
  return async () => undefined;
}

function waitForListening(child: ChildProcess, ms: number): Promise<string> {
  return new Promise((resolve, reject) => {
    let out = "";
    let err = "";
    const t = setTimeout(() => reject(new Error("kestrim-server did not start in " + ms + " ms:\n" + out + err)), ms);
    child.stdout!.on("data", (d: Buffer) => {
      out += d.toString();
      const m = /listening on (http:\/\/[^\s]+)/.exec(out);
      if (m) {
        clearTimeout(t);
        resolve(m[1].replace(/\/+$/, ""));
      }
    });
    child.stderr!.on("data", (d: Buffer) => (err += d.toString()));
    child.once("exit", (code) => {
      clearTimeout(t);
      reject(new Error("kestrim-server exited with " + code + ":\n" + out + err));
    });
  });
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  if (!chromiumPath()) return skip("no chromium on PATH (install the Debian package chromium)");
  const buildDir = resolve(uiDir, process.env.KESTRIM_BUILD_DIR ?? "../build");
  const serverBin = join(buildDir, "server", "kestrim-server");
  if (!existsSync(serverBin)) {
    throw new Error("[e2e] " + serverBin + " is missing: build it first (cmake --build " + buildDir + " --target kestrim-server)");
  }

  const work = mkdtempSync(join(tmpdir(), "kestrim-e2e-"));
  const dataFile = join(work, "server.sqlite3");
  const email = "demo@kestrim.local";
  // Made per run: the test accounts share no password with anything else.
  const password = "E2e-" + randomBytes(12).toString("base64url");
  const anonKey = "e2e-anon-" + randomBytes(8).toString("hex");
  const uiOut = join(work, "ui");

  const statics = await startStaticServer(() => uiOut);
  const serverEnv = {
    ...process.env,
    XDG_DATA_HOME: join(work, "xdg"),
    KESTRIM_SERVER_DATA: dataFile,
    KESTRIM_DEMO_EMAIL: email,
    KESTRIM_DEMO_PASSWORD: password,
    KESTRIM_E2E_PASSWORD: password,
    KESTRIM_CORS_ORIGINS: statics.origin,
    KESTRIM_AUTH_KEY: anonKey,
    // Tests run in parallel with the same accounts; none may end another's session.
    KESTRIM_SESSION_CLAIM_REPLACES: "0",
    KESTRIM_OUTBOX: join(work, "outbox.jsonl"),
    // Every parallel test signs in from the one loopback address; the attempt
    // limits have their own server tests.
    KESTRIM_RATE_LIMITS: "0",
  };
  const seed = spawnSync(serverBin, ["seed", "--fixture", "e2e", "--data", dataFile], { env: serverEnv, encoding: "utf8" });
  if (seed.status !== 0) throw new Error("[e2e] seed failed:\n" + seed.stdout + seed.stderr);

  const server = spawn(serverBin, ["serve", "--listen", "127.0.0.1:0", "--data", dataFile], {
    env: serverEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const apiUrl = await waitForListening(server, 15_000);
  // What the server says on standard error (a request that failed inside it)
  // is shown at the end of the run, so a failure in CI can be read afterwards.
  // The first lines are kept too: the request that failed first tells most.
  let serverErrHead = "";
  let serverErr = "";
  let serverErrTotal = 0;
  server.stderr!.on("data", (d: Buffer) => {
    const text = d.toString();
    if (serverErrHead.length < 8_192) serverErrHead = (serverErrHead + text).slice(0, 8_192);
    serverErrTotal += text.length;
    serverErr = (serverErr + text).slice(-16_384);
  });

  const vite = spawnSync(process.execPath, [join(uiDir, "node_modules", "vite", "bin", "vite.js"), "build", "--logLevel", "warn"], {
    cwd: uiDir,
    env: {
      ...process.env,
      KESTRIM_UI_OUT_DIR: uiOut,
      VITE_API_URL: apiUrl,
      VITE_SUPABASE_URL: apiUrl,
      VITE_SUPABASE_ANON_KEY: anonKey,
      VITE_LEGACY_URL: "https://legacy.kestrim.test",
    },
    encoding: "utf8",
  });
  if (vite.status !== 0) {
    server.kill("SIGTERM");
    throw new Error("[e2e] UI build failed:\n" + vite.stdout + vite.stderr);
  }

  Object.assign(process.env, {
    KESTRIM_E2E_BASE_URL: statics.origin,
    KESTRIM_E2E_API_URL: apiUrl,
    KESTRIM_E2E_ANON_KEY: anonKey,
    KESTRIM_E2E_EMAIL: email,
    KESTRIM_E2E_PASSWORD: password,
    KESTRIM_E2E_DATA: dataFile,
    KESTRIM_E2E_SERVER_BIN: serverBin,
    KESTRIM_E2E_OUTBOX: serverEnv.KESTRIM_OUTBOX,
  });
  console.log("[e2e] UI " + statics.origin + " · server " + apiUrl);

  return async () => {
    server.kill("SIGTERM");
    await new Promise((r) => (server.exitCode !== null ? r(null) : server.once("exit", r)));
    if (serverErrTotal > serverErr.length) {
      console.log("[e2e] kestrim-server standard error (first 8 KiB):\n" + serverErrHead);
      console.log("[e2e] kestrim-server standard error (last 16 KiB):\n" + serverErr);
    } else if (serverErr.trim()) {
      console.log("[e2e] kestrim-server standard error:\n" + serverErr);
    }
    await statics.close();
    rmSync(work, { recursive: true, force: true });
  };
}
