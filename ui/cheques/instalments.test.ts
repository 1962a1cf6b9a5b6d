import { describe, expect, it } from "vitest";
import { instalmentAmounts, instalmentDue, instalmentNumber } from "./instalments";
import { fils } from "../sales/money";

describe("instalments in fils", () => {
  it.each([
    [100, 3, [33.333, 33.333, 33.334]],
    [0.3, 3, [0.1, 0.1, 0.1]],
    [1000.001, 4, [250, 250, 250, 250.001]],
    [0.002, 3, [0, 0, 0.002]],
    [10, 0, [10]],
    [0, 3, []],
  ])("%d in %d", (total, count, want) => {
    const got = instalmentAmounts(total, count);
    expect(got).toEqual(want);
    if (got.length) expect(got.reduce((s, a) => s + fils(a), 0)).toBe(fils(total));
  });

  it("every split of random totals adds up exactly", () => {
    for (let k = 1; k < 2000; k++) {
      const total = (k * 7919) / 1000;
      const n = 1 + (k % 24);
      expect(instalmentAmounts(total, n).reduce((s, a) => s + fils(a), 0)).toBe(fils(total));
    }
  });

  it("due dates keep the day and clamp to shorter months; numbers count on", () => {
    expect([0, 1, 2, 3].map((i) => instalmentDue("2026-01-31", i, "month"))).toEqual(["2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30"]);
    expect(instalmentDue("2026-11-30", 1, "two_months")).toBe("2027-01-30");
    expect(instalmentDue("2026-12-28", 1, "week")).toBe("2027-01-04");
    expect([0, 1, 2].map((i) => instalmentNumber("CH0098", i))).toEqual(["CH0098", "CH0099", "CH0100"]);
    expect([0, 1].map((i) => instalmentNumber("ABC", i))).toEqual(["ABC", ""]);
  });
});
