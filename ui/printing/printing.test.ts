import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const device = vi.hoisted(() => ({ settings: null as null | Record<string, unknown>, fail: false }));
vi.mock("../device/device-settings", () => ({
  getDeviceSettings: async () => {
    if (device.fail) throw new Error("io: unreadable");
    return device.settings;
  },
}));

import {
  A4_PRINTER_NOT_FOUND_AR,
  BUSY_RETRY_MS,
  DRAWER_FAILED_AR,
  DRAWER_RAW_REFUSED_AR,
  DevicePrintError,
  NO_A4_PRINTER_AR,
  NO_PRINTER_AR,
  PRINTER_NOT_FOUND_AR,
  PRINT_FAILED_AR,
  TOO_LARGE_AR,
  BAD_PAPER_AR,
  kickDrawer,
  listPrinters,
  mapPrintError,
  printHtmlSilently,
  shellErrorCode,
} from "./printing";

const invoke = vi.fn();

beforeEach(() => {
  invoke.mockReset();
  window.__KESTRIM_BRIDGE__ = { invoke };
  device.settings = { receipt_printer: "TM-T20", a4_printer: null };
  device.fail = false;
});
afterEach(() => {
  delete window.__KESTRIM_BRIDGE__;
  vi.useRealTimers();
});

const req = { html: "<p>x</p>", paperMm: 80, heightMm: 120 };

describe("printHtmlSilently", () => {
  it("sends the html, the paper and the receipt printer", async () => {
    invoke.mockResolvedValue(null);
    await printHtmlSilently(req);
    expect(invoke).toHaveBeenCalledWith("print_html_driver", {
      html: "<p>x</p>",
      paper: { width_mm: 80, height_mm: 120, margin_mm: 0 },
      printer: "TM-T20",
    });
  });

  it("retries a busy printer once after BUSY_RETRY_MS", async () => {
    vi.useFakeTimers();
    invoke.mockRejectedValueOnce({ code: "busy" }).mockResolvedValueOnce(null);
    const done = printHtmlSilently(req);
    await vi.advanceTimersByTimeAsync(BUSY_RETRY_MS - 1);
    expect(invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("fails with PRINT_FAILED_AR when the retry is busy too", async () => {
    vi.useFakeTimers();
    invoke.mockRejectedValue('{"code":"busy"}');
    const done = printHtmlSilently(req).catch((e) => e);
    await vi.advanceTimersByTimeAsync(BUSY_RETRY_MS);
    const err = await done;
    expect(err).toBeInstanceOf(DevicePrintError);
    expect(err).toMatchObject({ code: "busy", message: PRINT_FAILED_AR, needsSetup: false });
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("does not retry other failures", async () => {
    invoke.mockRejectedValue({ code: "bad_paper", detail: "width" });
    await expect(printHtmlSilently(req)).rejects.toMatchObject({ code: "bad_paper", needsSetup: true });
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["receipt, nothing set", "receipt", { receipt_printer: null }, null, "no_printer", NO_PRINTER_AR],
    ["a4, nothing set", "a4", { receipt_printer: null, a4_printer: null }, null, "no_printer", NO_A4_PRINTER_AR],
    ["a4 falls back to the receipt printer, which is gone", "a4", { receipt_printer: "R" }, "printer_not_found", "printer_not_found", PRINTER_NOT_FOUND_AR],
    ["chosen a4 printer is gone", "a4", { receipt_printer: "R", a4_printer: "A" }, "printer_not_found", "printer_not_found", A4_PRINTER_NOT_FOUND_AR],
  ] as const)("%s", async (_n, kind, settings, shellError, code, message) => {
    device.settings = settings;
    if (shellError) invoke.mockRejectedValue(shellError);
    await expect(printHtmlSilently({ ...req, kind })).rejects.toMatchObject({ code, message });
  });

  it("counts unreadable device settings as no printer", async () => {
    device.fail = true;
    await expect(printHtmlSilently(req)).rejects.toMatchObject({ code: "no_printer", needsSetup: true });
    expect(invoke).not.toHaveBeenCalled();
  });

  it("lets an explicit printer win", async () => {
    invoke.mockResolvedValue(null);
    await printHtmlSilently({ ...req, kind: "a4", printer: "Office" });
    expect(invoke.mock.calls[0][1].printer).toBe("Office");
  });
});

describe("error mapping", () => {
  it.each([
    ["printer_not_found", "printer_not_found", PRINTER_NOT_FOUND_AR],
    ['{"code":"too_large","detail":"3 MB"}', "too_large", TOO_LARGE_AR],
    [{ code: "bad_paper" }, "bad_paper", BAD_PAPER_AR],
    [{ message: "spooler: timeout" }, "failed", PRINT_FAILED_AR],
    [new Error("boom"), "failed", PRINT_FAILED_AR],
    [42, "failed", PRINT_FAILED_AR],
  ])("%j", (shell, code, message) => {
    expect(mapPrintError(shell)).toMatchObject({ code, message });
  });

  it("reads the shell's error forms", () => {
    expect(shellErrorCode("io: disk")).toEqual({ code: "io: disk" });
    expect(shellErrorCode('{"code":"busy","detail":"job 3"}')).toEqual({ code: "busy", detail: "job 3" });
    expect(shellErrorCode('"quoted"')).toEqual({ code: '"quoted"' });
    expect(shellErrorCode(null)).toEqual({ code: "print_failed" });
  });
});

describe("kickDrawer", () => {
  it("kicks through the receipt printer", async () => {
    invoke.mockResolvedValue(null);
    await kickDrawer("pin2");
    expect(invoke).toHaveBeenCalledWith("kick_drawer", { printer: "TM-T20", pin: "pin2" });
  });

  it.each([
    ["printer_not_found", "printer_not_found", PRINTER_NOT_FOUND_AR],
    ["raw_refused: filter", "failed", DRAWER_RAW_REFUSED_AR],
    ["spooler: timeout", "failed", DRAWER_FAILED_AR],
  ])("%s", async (shell, code, message) => {
    invoke.mockRejectedValue(shell);
    await expect(kickDrawer("pin5", "X")).rejects.toMatchObject({ code, message });
  });

  it("needs a printer", async () => {
    device.settings = { receipt_printer: null };
    await expect(kickDrawer("pin2")).rejects.toMatchObject({ code: "no_printer", message: NO_PRINTER_AR });
  });
});

describe("listPrinters", () => {
  it("puts the default first, then sorts by display name", async () => {
    invoke.mockResolvedValue([
      { name: "z", display_name: "Zebra", is_default: false },
      { name: "b", display_name: "Brother", is_default: false },
      { name: "e", display_name: "Epson", is_default: true },
    ]);
    expect((await listPrinters()).map((p) => p.name)).toEqual(["e", "b", "z"]);
  });

  it("counts a non-list as empty", async () => {
    invoke.mockResolvedValue({ oops: true });
    expect(await listPrinters()).toEqual([]);
  });
});
