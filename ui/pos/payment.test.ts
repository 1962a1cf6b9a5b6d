import { describe, expect, it } from "vitest";
import { canCompleteSale, cashState, mixedState, quickAmounts, tenderAmounts } from "./payment";

describe("quickAmounts", () => {
  it.each([
    [12.35, [13, 15, 20]],
    [20, [20]],
    [0.001, [1, 5, 10, 20]],
    [41, [41, 45, 50, 60]],
  ])("%s", (total, amounts) => expect(quickAmounts(total)).toEqual(amounts));
});

describe("tenders", () => {
  it.each([
    ["cash exact", 12.35, { method: "cash", cash: 12.35, card: 0, cliq: 0 }, true],
    ["cash one fil short is refused", 12.35, { method: "cash", cash: 12.349, card: 0, cliq: 0 }, false],
    ["card", 5, { method: "card", cash: 0, card: 0, cliq: 0 }, true],
    ["nothing to pay", 0, { method: "card", cash: 0, card: 0, cliq: 0 }, false],
    ["mixed covered", 10, { method: "mixed", cash: 3, card: 4, cliq: 3 }, true],
    ["mixed one fil short", 10, { method: "mixed", cash: 2.999, card: 4, cliq: 3 }, false],
    ["mixed card and cliq over", 10, { method: "mixed", cash: 0, card: 7, cliq: 4 }, false],
    ["mixed card and cliq one fil over", 10, { method: "mixed", cash: 0, card: 4, cliq: 6.001 }, false],
    ["mixed card and cliq exact", 10, { method: "mixed", cash: 0, card: 4, cliq: 6 }, true],
  ] as const)("%s", (_n, total, tender, ok) => expect(canCompleteSale(total, tender)).toBe(ok));

  it("gives change and shortfall", () => {
    expect(cashState(12.35, 20)).toEqual({ change: 7.65, short: 0 });
    expect(cashState(12.35, 12)).toEqual({ change: 0, short: 0.35 });
    expect(mixedState(10, 5, 4, 0)).toEqual({ cashDue: 6, remaining: 1, change: 0, over: false });
    expect(mixedState(10, 8, 4, 0)).toEqual({ cashDue: 6, remaining: 0, change: 2, over: false });
  });

  it("sends the cash part only for cash and mixed", () => {
    expect(tenderAmounts({ method: "card", cash: 9, card: 9, cliq: 1 })).toEqual({ cash_received: 0, card_amount: 0, cliq_amount: 0 });
    expect(tenderAmounts({ method: "mixed", cash: 1, card: 2, cliq: 3 })).toEqual({ cash_received: 1, card_amount: 2, cliq_amount: 3 });
  });
});
