// Fixtures for every end-to-end spec:
//   shell        – a fake desktop bridge (window.__KESTRIM_BRIDGE__) that records
//                  calls and keeps the vault value across reloads;
//   signedInPage – a page signed in as the demo account through that vault;
//   env          – addresses and the demo account of this run.
// Import `test` and `expect` from here instead of @playwright/test.
import { test as base, expect, type Page } from "@playwright/test";
import { e2eEnv, type E2eEnv } from "./harness/env";

export { expect };

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

type Handler = (args: Record<string, unknown> | undefined, shell: FakeShell) => unknown | Promise<unknown>;

/** What the shell answers; a thrown value becomes the command's rejection. */
export class FakeShell {
  vault: string | null = null;
  readonly calls: ShellCall[] = [];
  private handlers = new Map<string, Handler>();

  constructor() {
    this.on("app_info", () => ({
      shell_version: "1.4.2",
      shell_level: 1,
      os: "linux",
      arch: "x86_64",
      bundle: "com.norvex.kestrim.desktop",
      debug: false,
    }));
    this.on("secure_session_get", (_a, s) => s.vault);
    this.on("secure_session_set", (a, s) => {
      s.vault = String(a?.value ?? "");
      return null;
    });
    this.on("secure_session_clear", (_a, s) => {
      s.vault = null;
      return null;
    });
    this.on("open_external", () => null);
  }

  /** Replaces the answer of one command. */
  on(cmd: string, handler: Handler): void {
    this.handlers.set(cmd, handler);
  }

  callsOf(cmd: string): ShellCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  async handle(cmd: string, args: Record<string, unknown> | undefined): Promise<{ ok: unknown } | { error: unknown }> {
    this.calls.push({ cmd, args });
    const h = this.handlers.get(cmd);
    if (!h) return { error: "unknown_command: " + cmd };
    try {
      return { ok: (await h(args, this)) ?? null };
    } catch (error) {
      return { error };
    }
  }

  async install(page: Page): Promise<void> {
    await page.exposeBinding("__kestrimFakeShell", (_src, cmd: string, args: Record<string, unknown> | undefined) =>
      this.handle(cmd, args),
    );
    await page.addInitScript(() => {
      const call = (window as unknown as { __kestrimFakeShell: (c: string, a: unknown) => Promise<{ ok?: unknown; error?: unknown }> })
        .__kestrimFakeShell;
      (window as unknown as { __KESTRIM_BRIDGE__: unknown }).__KESTRIM_BRIDGE__ = {
        invoke: (cmd: string, args?: Record<string, unknown>) =>
          call(cmd, args).then((r) => ("error" in r ? Promise.reject(r.error) : r.ok)),
      };
    });
  }
}

/** Signs in against the local auth service and returns what the auth client stores. */
export async function passwordSession(env: E2eEnv, email = env.email, password = env.password): Promise<string> {
  const res = await fetch(env.apiUrl + "/auth/v1/token?grant_type=password", {
    method: "POST",
    headers: { "content-type": "application/json", apikey: env.anonKey, authorization: "Bearer " + env.anonKey },
    body: JSON.stringify({ email, password }),
  });
  if (!res.ok) throw new Error("password grant failed: " + res.status + " " + (await res.text()));
  const s = (await res.json()) as Record<string, unknown>;
  if (typeof s.expires_at !== "number") s.expires_at = Math.floor(Date.now() / 1000) + Number(s.expires_in ?? 3600);
  return JSON.stringify(s);
}

interface Fixtures {
  env: E2eEnv;
  shell: FakeShell;
  signedInPage: Page;
}

export const test = base.extend<Fixtures>({
  // Automatic, so that a run without Chromium skips before any page is made.
  env: [
    async ({}, use, testInfo) => {
      const env = e2eEnv();
      testInfo.skip(!!env.skip, env.skip ?? "");
      await use(env);
    },
    { auto: true },
  ],
  baseURL: async ({}, use) => {
    await use(e2eEnv().baseUrl || undefined);
  },
  shell: async ({ page, env }, use) => {
    void env;
    const shell = new FakeShell();
    await shell.install(page);
    await use(shell);
  },
  signedInPage: async ({ page, shell, env }, use) => {
    shell.vault = await passwordSession(env);
    await page.goto("/");
    await expect(page).not.toHaveURL(/\/signin/);
    await use(page);
  },
});
