import { describe, expect, it, vi } from "vitest";
import { createDrawerKicker, DRAWER_TOAST_AR, shouldOpenDrawer, type SaleTender } from "./drawer";

const set = (drawer_kick: string, extra: Record<string, unknown> = {}) => ({
  drawer_pin: "pin2",
  receipt_printer: "TM",
  drawer_kick,
  ...extra,
});

describe("shouldOpenDrawer", () => {
  const cash: SaleTender = { method: "cash", total: 10 };
  const card: SaleTender = { method: "card", total: 10 };
  const cliq: SaleTender = { method: "cliq", total: 10 };
  const mixedAllCard: SaleTender = { method: "mixed", total: 10, card: 10, cliq: 0 };
  const mixedSomeCash: SaleTender = { method: "mixed", total: 10, card: 9.9, cliq: 0 };
  const mixedOneFil: SaleTender = { method: "mixed", total: 10, card: 6, cliq: 3.999 };
  it.each([
    ["cash policy, cash sale", set("cash"), cash, true],
    ["cash policy, card sale", set("cash"), card, false],
    ["cash policy, cliq sale", set("cash"), cliq, false],
    ["cash policy, mixed all card", set("cash"), mixedAllCard, false],
    ["cash policy, mixed 9.9 card", set("cash"), mixedSomeCash, true],
    ["cash policy, mixed one fil cash", set("cash"), mixedOneFil, true],
    ["any policy, card sale", set("any"), card, true],
    ["manual policy, cash sale", set("manual"), cash, false],
    ["no pin", set("any", { drawer_pin: null }), cash, false],
    ["no printer", set("any", { receipt_printer: null }), cash, false],
  ] as const)("%s", (_n, settings, sale, open) => {
    expect(shouldOpenDrawer(settings, sale)).toBe(open);
  });
});

describe("kickForSale", () => {
  function setup(over: Partial<Parameters<typeof createDrawerKicker>[0]> = {}) {
    const deps = {
      isDesktop: () => true,
      getDeviceSettings: vi.fn(async () => set("cash")),
      kickDrawer: vi.fn(async () => undefined),
      notifyFailure: vi.fn(),
      ...over,
    };
    return { deps, kick: createDrawerKicker(deps) };
  }

  it("opens once per sale id", async () => {
    const { deps, kick } = setup();
    expect(await kick("s1", { method: "cash", total: 5 })).toBe("opened");
    expect(await kick("s1", { method: "cash", total: 5 })).toBe("skipped");
    expect(deps.kickDrawer).toHaveBeenCalledTimes(1);
    expect(deps.kickDrawer).toHaveBeenCalledWith("pin2", "TM");
  });

  it("turns any failure into a notice and 'failed'", async () => {
    const { deps, kick } = setup({ kickDrawer: vi.fn(async () => Promise.reject(new Error("x"))) });
    expect(await kick("s2", { method: "cash", total: 5 })).toBe("failed");
    expect(deps.notifyFailure).toHaveBeenCalledWith(DRAWER_TOAST_AR);
  });

  it("does nothing outside the shell", async () => {
    const { deps, kick } = setup({ isDesktop: () => false });
    expect(await kick("s3", { method: "cash", total: 5 })).toBe("skipped");
    expect(deps.getDeviceSettings).not.toHaveBeenCalled();
  });
});
