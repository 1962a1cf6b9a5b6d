import { forgetAppInfoForTests, recordedAppInfo } from "../bridge/bridge";
import { BOOT_WAIT_MS, bootDesktop, SESSION_WAIT_MS } from "./boot";
import { hasStoredSession, resetVaultForTests } from "../auth/vault-storage";
import { buildConfig } from "./config";
import { effectiveDark } from "./theme";

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
  forgetAppInfoForTests();
  resetVaultForTests();
  vi.useRealTimers();
});

describe("bootDesktop", () => {
  it("does nothing outside the shell", async () => {
    await expect(bootDesktop()).resolves.toBeUndefined();
  });

  it("waits at most 3 s for the vault and 400 ms for app_info, and takes late answers", async () => {
    vi.useFakeTimers();
    const answers: Record<string, (v: unknown) => void> = {};
    window.__KESTRIM_BRIDGE__ = { invoke: (cmd: string) => new Promise((r) => (answers[cmd] = r)) };
    let done = false;
    void bootDesktop().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(BOOT_WAIT_MS);
    answers.app_info({ shell_version: "1.0.0", os: "linux", arch: "x86_64" });
    await vi.advanceTimersByTimeAsync(SESSION_WAIT_MS - BOOT_WAIT_MS - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(recordedAppInfo()).toMatchObject({ os: "linux" });
    answers.secure_session_get('{"access_token":"a"}');
    await vi.advanceTimersByTimeAsync(0);
    expect(hasStoredSession()).toBe(true);
  });

  it("finishes as soon as both answer, even with failures", async () => {
    window.__KESTRIM_BRIDGE__ = { invoke: () => Promise.reject("keystore: locked") };
    const t0 = Date.now();
    await bootDesktop();
    expect(Date.now() - t0).toBeLessThan(BOOT_WAIT_MS);
    expect(hasStoredSession()).toBe(false);
  });
});

describe("configuration and theme", () => {
  it("derives AppConfig from the build values", () => {
    expect(buildConfig({ VITE_API_URL: "https://api.kestrim.jo///", VITE_API_MOCK: "0", MODE: "prod" })).toMatchObject({
      apiUrl: "https://api.kestrim.jo",
      mock: false,
      newReports: false,
      desktop: true,
      uiVersion: "20261128.1.0",
      testLogin: null,
    });
    expect(buildConfig({ VITE_API_URL: "/", VITE_API_MOCK: "true", MODE: "test" })).toMatchObject({
      apiUrl: "http://127.0.0.1:8787",
      mock: true,
      newReports: true,
    });
  });

  it.each([
    ["dark", false, true],
    ["light", true, false],
    ["system", true, true],
    ["system", false, false],
  ] as const)("%s with a dark system %s is dark: %s", (choice, sys, dark) => {
    expect(effectiveDark(choice, sys)).toBe(dark);
  });
});
