import { describe, expect, it } from "vitest";
import type { Cheque } from "../treasury/treasury-api";
import { narrowSchedule, presetRange, scheduleRange } from "./ChequesSchedulePage";

describe("due schedule period", () => {
  it.each([
    ["متأخرة", { from: "2025-03-09", to: "2026-03-09" }],
    ["7 أيام", { from: "2026-03-10", to: "2026-03-16" }],
    ["30 يوماً", { from: "2026-03-10", to: "2026-04-08" }],
    ["90 يوماً", { from: "2026-03-10", to: "2026-06-07" }],
    ["حتى آخر الشهر", { from: "2026-03-10", to: "2026-03-31" }],
  ] as const)("%s", (preset, want) => expect(presetRange(preset, "2026-03-10")).toEqual(want));

  it.each([
    ["2026-01-01", "2026-02-01", { from: "2026-01-01", to: "2026-02-01" }],
    ["2026-02-01", "2026-01-01", { from: "2026-03-10", to: "2026-04-08" }], // reversed: the default
    ["2026-1-01", "2026-02-01", { from: "2026-03-10", to: "2026-04-08" }], // not year-month-day
    [null, "2026-02-01", { from: "2026-03-10", to: "2026-04-08" }],
  ])("from %s to %s", (from, to, want) => expect(scheduleRange(from, to, null, "2026-03-10")).toEqual(want));
});

describe("narrowing the schedule", () => {
  const c = (id: string, status: string, amount: number) => ({ id, status, amount, direction: "in", cheque_number: id, due_date: "" }) as Cheque;
  const groups = [
    { due_date: "2026-03-11", cheques: [c("1", "in_hand", 0.1), c("2", "deposited", 0.2)], count: 2, amount: 0.3 },
    { due_date: "2026-03-12", cheques: [c("3", "deposited", 5)], count: 1, amount: 5 },
  ];
  it("keeps one status, recounts in fils and drops empty groups", () => {
    const inHand = narrowSchedule(groups, "in_hand");
    expect(inHand.groups.map((g) => [g.due_date, g.count, g.amount])).toEqual([["2026-03-11", 1, 0.1]]);
    expect(narrowSchedule(groups, "deposited")).toMatchObject({ count: 2, amount: 5.2 });
    expect(narrowSchedule(groups, "")).toMatchObject({ count: 3, amount: 5.3 });
  });
});
