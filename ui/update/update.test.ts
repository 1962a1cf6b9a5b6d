import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { compareVersions, requiredUpdate, type AppConfig } from "./version";
import { checkForUpdate, getUpdateState, installUpdate, resetUpdateStore, toUpdateError } from "./update";

describe("compareVersions", () => {
  it.each([
    ["1.10.0", "1.9.9", 1],
    ["v2.0.0-beta", "2.0.0", 0],
    ["2.0.0+build.7", "2.0.1", -1],
    ["2.0", "1.0.0", 0],
    ["1.0.0.0", "0.0.1", 0],
    ["1234567890.0.0", "1.0.0", 0],
  ])("%s vs %s", (a, b, want) => expect(compareVersions(a, b)).toBe(want));
});

describe("requiredUpdate", () => {
  const config: AppConfig = { desktop: { linux: { min_shell_version: "1.2.0", download_url: "http://insecure.example/dl" } } };
  const cases: Array<[string, string, boolean, AppConfig?]> = [
    ["older shell", "1.1.9", true],
    ["same version", "1.2.0", false],
    ["uncomparable minimum", "1.1.9", false, { desktop: { linux: { min_shell_version: "1.2" } } }],
  ];
  it.each(cases)("%s", (_n, current, required, cfg = config) => {
    const r = requiredUpdate(cfg, { os: "linux", shell_version: current });
    expect(r.required).toBe(required);
    expect(r.downloadUrl).toBe("https://kestrim.jo/download");
  });
});

describe("update store", () => {
  const invoke = vi.fn();
  beforeEach(() => {
    resetUpdateStore();
    invoke.mockReset();
    window.__KESTRIM_BRIDGE__ = { invoke };
  });
  afterEach(() => {
    delete window.__KESTRIM_BRIDGE__;
  });

  it("shares one check between concurrent callers", async () => {
    invoke.mockResolvedValue({ version: " 1.3.0 ", notes: "n" });
    const [a, b] = await Promise.all([checkForUpdate(), checkForUpdate()]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(a).toEqual({ version: "1.3.0", notes: "n" });
    expect(b).toBe(a);
    expect(getUpdateState()).toMatchObject({ checked: true, checking: false, checkFailed: null });
  });

  it("keeps the known version when a check fails", async () => {
    invoke.mockResolvedValueOnce({ version: "1.3.0" }).mockRejectedValueOnce('{"code":"check_failed","detail":"dns"}');
    await checkForUpdate();
    await expect(checkForUpdate()).rejects.toMatchObject({ code: "check_failed", message: "check_failed: dns" });
    expect(getUpdateState().available?.version).toBe("1.3.0");
  });

  it("checks again before installing after a failed install", async () => {
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "update_check") return { version: "1.3.0" };
      throw { code: "install_failed", detail: "disk full" };
    });
    await checkForUpdate();
    await expect(installUpdate()).rejects.toMatchObject({ code: "install_failed" });
    expect(getUpdateState()).toMatchObject({ installing: false });
    await expect(installUpdate()).rejects.toMatchObject({ code: "install_failed" });
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(["update_check", "update_install", "update_check", "update_install"]);
  });

  it("reports no_update when the check finds nothing", async () => {
    invoke.mockResolvedValue(null);
    await expect(installUpdate()).rejects.toMatchObject({ code: "no_update" });
  });

  it("a packaged program never installs: the check's package_managed stands, quietly", async () => {
    invoke.mockRejectedValue({ code: "package_managed" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(installUpdate()).rejects.toMatchObject({ code: "package_managed" });
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(["update_check"]);
    expect(getUpdateState().installError?.code).toBe("package_managed");
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it("fails silently as unavailable outside the shell", async () => {
    delete window.__KESTRIM_BRIDGE__;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(checkForUpdate()).rejects.toMatchObject({ code: "unavailable" });
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it("reads the shell's error forms", () => {
    expect(toUpdateError({ code: "weird", message: "m" }, "check_failed")).toMatchObject({ code: "check_failed", detail: "m" });
    expect(toUpdateError("plain text", "install_failed")).toMatchObject({ code: "install_failed", detail: "plain text" });
  });
});
