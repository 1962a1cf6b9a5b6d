import { describe, expect, it } from "vitest";
import { batchProblems, generateRows, type BatchRow } from "./ChequeBatchPage";

describe("instalment schedule rows", () => {
  it("splits in fils, counts the numbers on and steps the months", () => {
    expect(generateRows(1000, 3, "2026-01-31", "month", "A-0098")).toEqual([
      { cheque_number: "A-0098", amount: "333.333", due_date: "2026-01-31" },
      { cheque_number: "A-0099", amount: "333.333", due_date: "2026-02-28" },
      { cheque_number: "A-0100", amount: "333.334", due_date: "2026-03-31" },
    ]);
  });
  it.each([
    [500, 120],
    [0, 1],
  ])("a count of %s gives %s cheques", (count, n) => expect(generateRows(10, count, "2026-01-01", "week", "1")).toHaveLength(n));
  it("leaves the amounts empty without a positive total", () => expect(generateRows(0, 2, "2026-01-01", "week", "ABC").map((r) => [r.cheque_number, r.amount])).toEqual([["ABC", ""], ["", ""]]));
});

describe("what stops a schedule", () => {
  const rows: BatchRow[] = [
    { cheque_number: "1", amount: "60", due_date: "2026-04-01" },
    { cheque_number: "2", amount: "40", due_date: "2026-05-01" },
  ];
  const base: Parameters<typeof batchProblems>[0] = { direction: "in", party: "c1", invoice: "i1", account: "", rows, paymentDate: "2026-03-10", left: 100 };
  it.each<[Partial<typeof base>, string[]]>([
    [{}, []],
    [{ party: "", rows: [] }, ["أكمل: العميل، الشيكات"]],
    [{ direction: "out", party: "", account: "" }, ["أكمل: المورد، الحساب البنكي"]],
    [{ rows: [rows[0], { ...rows[1], cheque_number: " 1 " }] }, ["أكمل: أرقام مكررة"]],
    [{ rows: [rows[0], { ...rows[1], amount: "" }] }, ["أكمل: رقم ومبلغ واستحقاق كل شيك"]],
    [{ left: 99.999 }, ["أكمل: المجموع أكبر من المتبقي"]],
    [{ left: null }, []],
    [{ paymentDate: "2026-03-11" }, ["أكمل: التاريخ في المستقبل"]],
  ])("%o", (change, want) => expect(batchProblems({ ...base, ...change }, "2026-03-10")).toEqual(want));
});
