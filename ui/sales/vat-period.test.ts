import { describe, expect, it } from "vitest";
import { vatDeadline, vatPeriod } from "./vat-period";

describe("VAT return periods", () => {
  it.each([
    ["2026-01-15", 0, "odd", "2026-01-01", "2026-02-28"],
    ["2026-01-15", 0, "even", "2025-12-01", "2026-01-31"],
    ["2026-01-15", 1, "even", "2025-10-01", "2025-11-30"],
    ["2026-12-31", 0, "even", "2026-12-01", "2027-01-31"],
    ["2024-02-10", 0, "odd", "2024-01-01", "2024-02-29"],
    ["2026-03-01", 2, "odd", "2025-11-01", "2025-12-31"],
  ] as const)("%s back %s %s is %s..%s", (date, back, group, from, to) => {
    expect(vatPeriod(date, back, group)).toEqual({ from, to });
  });

  it("has its deadline at the end of the following month", () => {
    expect(vatDeadline("2026-02-28")).toBe("2026-03-31");
    expect(vatDeadline("2026-01-31")).toBe("2026-02-28");
    expect(vatDeadline("2027-12-31")).toBe("2028-01-31");
  });

  it("gives nothing for an unreadable date", () => {
    expect(vatPeriod("2026-02-30")).toBeNull();
    expect(vatDeadline("")).toBe("");
  });
});
