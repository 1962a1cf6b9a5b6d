import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DesktopBridgeError } from "../bridge/bridge";
import {
  DEFAULT_DEVICE_SETTINGS,
  PAPER_MM_MAX,
  PAPER_MM_MIN,
  getDeviceIdHash,
  getDeviceSettings,
  normalizeDeviceSettings,
  resetDeviceCache,
  saveDeviceSettings,
  supportCodeOf,
} from "./device-settings";

const FULL = {
  receipt_printer: "EPSON_TM_T20",
  a4_printer: "HP_LaserJet",
  paper_width_mm: 79.5,
  print_method: "dialog",
  drawer_pin: "pin5",
  drawer_kick: "manual",
  sign_out_on_close: true,
} as const;

let shellInvoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  resetDeviceCache();
  shellInvoke = vi.fn();
  window.__KESTRIM_BRIDGE__ = { invoke: shellInvoke as (c: string, a?: Record<string, unknown>) => Promise<unknown> };
});

afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
});

describe("normalizeDeviceSettings", () => {
  it("keeps a complete valid record as it is", () => {
    expect(normalizeDeviceSettings(FULL)).toEqual(FULL);
  });

  it.each([undefined, null, 42, "settings", [1, 2], {}])("turns %j into the defaults", (input) => {
    expect(normalizeDeviceSettings(input)).toEqual(DEFAULT_DEVICE_SETTINGS);
  });

  it.each([
    ["receipt_printer", "", null],
    ["receipt_printer", 5, null],
    ["a4_printer", "", null],
    ["a4_printer", " ", " "],
    ["paper_width_mm", PAPER_MM_MIN, 30],
    ["paper_width_mm", PAPER_MM_MAX, 110],
    ["paper_width_mm", 29.9, null],
    ["paper_width_mm", 110.1, null],
    ["paper_width_mm", "80", null],
    ["paper_width_mm", Number.NaN, null],
    ["paper_width_mm", Number.POSITIVE_INFINITY, null],
    ["print_method", "Dialog", "driver"],
    ["print_method", null, "driver"],
    ["drawer_pin", "pin3", null],
    ["drawer_pin", "pin2", "pin2"],
    ["drawer_kick", "any", "any"],
    ["drawer_kick", "never", "cash"],
    ["sign_out_on_close", "true", false],
    ["sign_out_on_close", 1, false],
  ])("%s = %j becomes %j", (member, input, expected) => {
    const result = normalizeDeviceSettings({ ...FULL, [member]: input });
    expect(result).toEqual({ ...FULL, [member]: expected });
  });

  it("drops members it does not know", () => {
    expect(Object.keys(normalizeDeviceSettings({ ...FULL, extra: 1 }))).toEqual(Object.keys(DEFAULT_DEVICE_SETTINGS));
  });
});

describe("getDeviceSettings", () => {
  it("asks the shell once and shares the normalised record", async () => {
    shellInvoke.mockResolvedValue({ ...FULL, drawer_kick: "bogus" });
    const [a, b] = await Promise.all([getDeviceSettings(), getDeviceSettings()]);
    expect(await getDeviceSettings()).toBe(a);
    expect(b).toBe(a);
    expect(a.drawer_kick).toBe("cash");
    expect(shellInvoke).toHaveBeenCalledTimes(1);
    expect(shellInvoke).toHaveBeenCalledWith("device_settings_get", undefined);
  });

  it("passes a failure on and asks again next time", async () => {
    shellInvoke.mockRejectedValueOnce("lock").mockResolvedValueOnce(FULL);
    await expect(getDeviceSettings()).rejects.toBe("lock");
    expect(await getDeviceSettings()).toEqual(FULL);
    expect(shellInvoke).toHaveBeenCalledTimes(2);
  });

  it("rejects with DesktopBridgeError outside the shell", async () => {
    delete window.__KESTRIM_BRIDGE__;
    await expect(getDeviceSettings()).rejects.toBeInstanceOf(DesktopBridgeError);
  });
});

describe("saveDeviceSettings", () => {
  it("sends the normalised record, resolves with it and drops the cache", async () => {
    shellInvoke.mockResolvedValueOnce(DEFAULT_DEVICE_SETTINGS);
    await getDeviceSettings();

    shellInvoke.mockResolvedValueOnce(null);
    const saved = await saveDeviceSettings({ ...FULL, a4_printer: "", paper_width_mm: 200 });
    const sent = { ...FULL, a4_printer: null, paper_width_mm: null };
    expect(saved).toEqual(sent);
    expect(shellInvoke).toHaveBeenLastCalledWith("device_settings_set", { settings: sent });

    shellInvoke.mockResolvedValueOnce(sent);
    expect(await getDeviceSettings()).toEqual(sent);
    expect(shellInvoke).toHaveBeenCalledTimes(3);
  });

  it("rejects with the shell's error unchanged and still drops the cache", async () => {
    shellInvoke.mockResolvedValueOnce(FULL);
    await getDeviceSettings();

    let finishSave!: (reason: unknown) => void;
    shellInvoke.mockReturnValueOnce(new Promise((_, reject) => (finishSave = reject)));
    const saving = saveDeviceSettings(FULL);
    // A read while the save runs must come from the shell, then be dropped by the failure.
    shellInvoke.mockResolvedValueOnce(FULL);
    await getDeviceSettings();
    finishSave("io: No space left on device");
    await expect(saving).rejects.toBe("io: No space left on device");

    shellInvoke.mockResolvedValueOnce(DEFAULT_DEVICE_SETTINGS);
    expect(await getDeviceSettings()).toEqual(DEFAULT_DEVICE_SETTINGS);
    expect(shellInvoke).toHaveBeenCalledTimes(4);
  });
});

describe("device identity", () => {
  it("reads the hash from the shell and shows its first 8 characters", async () => {
    const hash = "cd6c1f7d1dc6717d6371d2647910ca71ba3bf0b611083d322466b8843b4285b6";
    shellInvoke.mockResolvedValueOnce(hash);
    expect(await getDeviceIdHash()).toBe(hash);
    expect(shellInvoke).toHaveBeenCalledWith("device_id_hash", undefined);
    expect(supportCodeOf(hash)).toBe("cd6c1f7d");
  });
});
