// The document test page, built once per test run and shared by the test
// files that use it (their workers run side by side, and two Vite builds of
// one project at a time refuse each other).
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const PREFIX = "kestrim-docs-harness-";

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Pages of earlier runs whose runner has ended.
function removeStale(): void {
  for (const name of readdirSync(tmpdir())) {
    const pid = Number(name.slice(PREFIX.length).split(".")[0]);
    if (name.startsWith(PREFIX) && pid && !alive(pid)) rmSync(join(tmpdir(), name), { recursive: true, force: true });
  }
}

/** The folder of the built page; the workers of one run share the runner's process as parent. */
export async function documentTestPage(): Promise<string> {
  const out = join(tmpdir(), PREFIX + process.ppid);
  const done = join(out, ".done");
  const lock = out + ".lock";
  const deadline = Date.now() + 150_000;
  while (!existsSync(done)) {
    if (Date.now() > deadline) throw new Error("document test page: timed out waiting for its build");
    try {
      mkdirSync(lock);
    } catch {
      await new Promise((r) => setTimeout(r, 200));
      continue;
    }
    try {
      if (existsSync(done)) break;
      removeStale();
      const r = spawnSync(process.execPath, [join(uiDir, "node_modules", "vite", "bin", "vite.js"), "build", "--config", "e2e/documents/vite.config.ts"], {
        cwd: uiDir,
        env: { ...process.env, KESTRIM_DOCS_OUT_DIR: out },
        encoding: "utf8",
      });
      if (r.status !== 0) throw new Error("document test page build failed:\n" + r.stdout + r.stderr);
      writeFileSync(done, "");
    } finally {
      rmSync(lock, { recursive: true, force: true });
    }
  }
  return out;
}
