import { appInfo, DesktopBridgeError, forgetAppInfoForTests, invoke, isDesktop } from "./bridge";
import { cleanClientField, clientHeaderValue, clientHeaders } from "./client-headers";

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
  forgetAppInfoForTests();
});

describe("bridge", () => {
  it("rejects with DesktopBridgeError naming the command when there is no shell", async () => {
    expect(isDesktop()).toBe(false);
    const err = (await invoke("app_info").catch((e: unknown) => e)) as DesktopBridgeError;
    expect(err).toBeInstanceOf(DesktopBridgeError);
    expect(err.name).toBe("DesktopBridgeError");
    expect(err.cmd).toBe("app_info");
    expect(err.message).toBe("desktop bridge unavailable (app_info)");
  });

  it("passes the shell's error value through untouched", async () => {
    const coded = { code: "printer_not_found", detail: "x" };
    window.__KESTRIM_BRIDGE__ = { invoke: () => Promise.reject(coded) };
    await expect(invoke("print_html_driver", { a: 1 })).rejects.toBe(coded);
  });

  it("shares one app_info call and drops it after a failure", async () => {
    const calls: string[] = [];
    let fail = true;
    window.__KESTRIM_BRIDGE__ = {
      invoke: (cmd: string) => {
        calls.push(cmd);
        return fail ? Promise.reject("io: no") : Promise.resolve({ shell_version: "1.4.2", os: "macos", arch: "x86_64" });
      },
    };
    await expect(Promise.all([appInfo(), appInfo()])).rejects.toBe("io: no");
    expect(calls).toHaveLength(1);
    expect(clientHeaders()["X-Client"]).toBe("desktop/unknown+ui.20261128.1.0 (unknown-unknown)");
    fail = false;
    await appInfo();
    await appInfo();
    expect(calls).toHaveLength(2);
    expect(clientHeaders()["X-Client"]).toBe("desktop/1.4.2+ui.20261128.1.0 (macos-x86_64)");
  });
});

describe("X-Client", () => {
  const cases: [unknown, string][] = [
    ["1.4.2 beta/7", "1.4.2beta7"],
    ["", "unknown"],
    [42, "unknown"],
    ["  ", "unknown"],
    ["ا٣b_c-d.e", "b_c-d.e"],
    ["x".repeat(60), "x".repeat(40)],
  ];
  it.each(cases)("cleans %j to %j", (input, out) => {
    expect(cleanClientField(input, "unknown")).toBe(out);
  });

  it("builds both forms and falls back to dev for an empty UI version", () => {
    expect(clientHeaderValue({ shell_version: "1.4.2", os: "", arch: "a".repeat(60) }, "20261128.1.0")).toBe(
      "desktop/1.4.2+ui.20261128.1.0 (unknown-" + "a".repeat(40) + ")",
    );
    expect(clientHeaderValue(null, "")).toBe("desktop/unknown+ui.dev (unknown-unknown)");
  });
});
