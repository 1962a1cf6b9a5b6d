import { describe, expect, it } from "vitest";
import { allocateRefund, refundSplit } from "./refunds";

const sold = { soldQty: 3, soldNet: 10, soldTax: 1.6, soldDiscount: 0.5 };

describe("refundSplit", () => {
  it("adds up exactly to the sold line over three refunds of one unit", () => {
    const parts = [0, 1, 2].map((k) => refundSplit({ ...sold, refundQty: 1, alreadyRefundedQty: k }));
    expect(parts.map((p) => p.gross)).toEqual([3.867, 3.866, 3.867]);
    const total = (key: "gross" | "line_total" | "tax_amount" | "discount") =>
      Math.round(parts.reduce((a, p) => a + p[key] * 1000, 0));
    expect([total("gross"), total("line_total"), total("tax_amount"), total("discount")]).toEqual([11600, 10000, 1600, 500]);
  });

  it.each([
    { name: "nothing sold", input: { ...sold, soldQty: 0, refundQty: 1, alreadyRefundedQty: 0 }, want: { line_total: 0, tax_amount: 0, gross: 0, discount: 0 } },
    { name: "everything already back", input: { ...sold, refundQty: 1, alreadyRefundedQty: 3 }, want: { line_total: 0, tax_amount: 0, gross: 0, discount: 0 } },
    { name: "more than sold is cut", input: { ...sold, refundQty: 5, alreadyRefundedQty: 0 }, want: { line_total: 10, tax_amount: 1.6, gross: 11.6, discount: 0.5 } },
    { name: "signs of a return record are ignored", input: { soldQty: -2, soldNet: -4, soldTax: -0.64, soldDiscount: 0, refundQty: -1, alreadyRefundedQty: 0 }, want: { line_total: 2, tax_amount: 0.32, gross: 2.32, discount: 0 } },
  ])("$name", ({ input, want }) => expect(refundSplit(input)).toEqual(want));
});

describe("allocateRefund", () => {
  const lines = [
    { id: "b", product_id: "p1", quantity: 2, line_total: 2, tax_amount: 0.32, discount: 0 },
    { id: "a", product_id: "p1", quantity: 1, line_total: 1, tax_amount: 0.16, discount: 0 },
    { id: "c", product_id: "p2", quantity: 1, line_total: 5, tax_amount: 0, discount: 0 },
  ];

  it("refuses a requested line without a product", () => {
    expect(allocateRefund(lines, [], [{ quantity: 1 }])).toEqual({ ok: false, error: "missing_product" });
  });

  it("takes earlier refunds first-come in id order and drops what is beyond the sold quantity", () => {
    const r = allocateRefund(lines, [{ product_id: "p1", quantity: -1.5 }], [{ product_id: "p1", quantity: 1 }, { product_id: "p1", quantity: 5 }]);
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    // "a" (1 unit) is fully refunded already, half of "b" too: 1.5 units remain, all on "b".
    expect(r.lines.map((x) => [x.line.id, x.qty, x.split.line_total])).toEqual([["b", 1.5, 1.5]]);
  });

  it("splits a request over several lines of the same product", () => {
    const r = allocateRefund(lines, [], [{ product_id: "p1", quantity: 2 }, { product_id: "p2", quantity: 1 }]);
    if (!r.ok) throw new Error("refused");
    expect(r.lines.map((x) => [x.line.id, x.qty, x.split.gross])).toEqual([
      ["a", 1, 1.16],
      ["b", 1, 1.16],
      ["c", 1, 5],
    ]);
  });
});
