import { describe, expect, it } from "vitest";
import { autoAllocate, manualAllocation, partsFor, pendingParts, progressText, recordParts, splitParts, ALLOCATION_ABOVE_AMOUNT_AR, type OpenInvoice } from "./receipt-parts";

const INV: OpenInvoice[] = [
  { id: "b", reference: "INV-2", due_date: "2026-03-01", remaining: 40 },
  { id: "a", reference: "INV-1", due_date: "2026-02-01", remaining: 25.5 },
  { id: "c", reference: "INV-3", issue_date: "2026-04-01", remaining: 10 },
  { id: "z", reference: "INV-0", due_date: "2026-01-01", remaining: 0 },
];

describe("allocation", () => {
  it.each([
    ["oldest first", 50, false, [["a", 25.5], ["b", 24.5]]],
    ["more than is open: the rest stays unallocated", 100, false, [["a", 25.5], ["b", 40], ["c", 10]]],
    ["a cheque settles the first invoice only", 50, true, [["a", 25.5]]],
    ["nothing", 0, false, []],
  ] as const)("%s", (_n, amount, cheque, want) => {
    expect(autoAllocate(amount, INV, cheque).map((a) => [a.invoice_id, a.amount])).toEqual(want);
  });

  it("manual entries are capped at the remaining and may not pass the amount", () => {
    expect(manualAllocation(30, { a: 100, b: 4.5 }, INV)).toEqual({ allocations: [{ invoice_id: "b", amount: 4.5 }, { invoice_id: "a", amount: 25.5 }], problem: null });
    expect(manualAllocation(20, { a: 25.5 }, INV).problem).toBe(ALLOCATION_ABOVE_AMOUNT_AR);
  });

  it("a part per allocation and one for the rest, never a negative balance", () => {
    let n = 0;
    const parts = splitParts(100, autoAllocate(100, INV), () => "p" + ++n);
    expect(parts.map((p) => [p.invoice_id, p.amount])).toEqual([["a", 25.5], ["b", 40], ["c", 10], [null, 24.5]]);
  });
});

describe("recording parts", () => {
  const build = () => [
    { id: "p1", invoice_id: "a", amount: 1 },
    { id: "p2", invoice_id: "b", amount: 2 },
    { id: "p3", invoice_id: null, amount: 3 },
  ];

  it("a retry after the second of three parts failed records parts 2 and 3, once each", async () => {
    const server: string[] = [];
    let fail = "p2";
    const send = async (p: { id: string }) => {
      if (p.id === fail) throw new Error("cut");
      if (!server.includes(p.id)) server.push(p.id);
    };
    const first = await recordParts(partsFor(null, "sig", build), send);
    expect(first.error).toBeTruthy();
    expect(progressText(first.run)).toBe("سُجّل 1 من 3 سندات.");
    expect(pendingParts(first.run).map((p) => p.id)).toEqual(["p2", "p3"]);
    fail = "";
    const again = await recordParts(partsFor(first.run, "sig", build), send);
    expect(again.error).toBeNull();
    expect(server).toEqual(["p1", "p2", "p3"]);
  });

  it("same inputs keep the ids; other inputs make a new set unless a part is recorded", () => {
    let k = 0;
    const fresh = () => [{ id: "n" + ++k, invoice_id: null, amount: 1 }];
    const a = partsFor(null, "s1", fresh);
    expect(partsFor(a, "s1", fresh)).toBe(a);
    expect(partsFor(a, "s2", fresh).parts[0].id).not.toBe(a.parts[0].id);
    const recorded = { ...a, recorded: new Set([a.parts[0].id]) };
    expect(partsFor(recorded, "s2", fresh)).toBe(recorded);
  });
});
