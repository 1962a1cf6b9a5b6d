import { describe, expect, it } from "vitest";
import { computeDocumentTotals, discountCheckLines, lineTaxBreakdown, restoredDocumentDiscount, summaryRows } from "./tax-breakdown";
import { validateDiscounts } from "./discounts";

const l = (quantity: unknown, unit_price: unknown, tax_rate: unknown, extra: object = {}) => ({ description: "x", quantity, unit_price, tax_rate, ...extra });

describe("computeDocumentTotals", () => {
  it("rounds tax per line to the fil without a discount, as the saved document does", () => {
    // Three lines of 0.333 at 16 %: unrounded taxes add up to 0.15984, per-line fils to 3 × 0.053.
    const t = computeDocumentTotals([l(1, 0.333, 16), l(1, 0.333, 16), l(1, 0.333, 16)], "sales");
    expect(t).toMatchObject({ subtotal: 0.999, tax: 0.159, total: 1.158, disc: null });
    expect(t.lines.map((x) => x.tax)).toEqual([0.053, 0.053, 0.053]);
  });

  it("gives the same per-line taxes with and without a discount engine pass", () => {
    const lines = [l(3, 1.111, 16), l(7, 0.143, 8)];
    const plain = computeDocumentTotals(lines, "sales");
    const zeroDoc = computeDocumentTotals(lines, "sales", { invoiceDiscount: { type: "amount", value: "" } });
    expect(zeroDoc.lines).toEqual(plain.lines);
  });

  it("counts only lines with a description or a product", () => {
    const t = computeDocumentTotals([l(1, 5, 16), { description: " ", quantity: 1, unit_price: 100, tax_rate: 16 }, { product_id: "p", quantity: 1, unit_price: 1, tax_rate: 0 }], "sales");
    expect(t.subtotal).toBe(6);
    expect(t.lines.map((x) => x.index)).toEqual([0, 2]);
  });

  it("uses the discount engine and keeps its result when any discount exists", () => {
    const t = computeDocumentTotals([l(1, 1, 16), l(1, 1, 16), l(1, 1, 16)], "sales", { invoiceDiscount: { type: "amount", value: 0.01 } });
    expect(t).toMatchObject({ gross: 3, discount: 0.01, subtotal: 2.99, tax: 0.479, total: 3.469 });
    expect(t.disc?.invoiceDiscount).toBe(0.01);
  });

  it("reads a line discount typed in the editor, percent by default", () => {
    const t = computeDocumentTotals([l(2, 5, 0, { disc_type: "", disc_value: "10" })], "sales");
    expect(t).toMatchObject({ gross: 10, discount: 1, subtotal: 9, total: 9 });
  });

  it("applies the purchase discount percent", () => {
    const t = computeDocumentTotals([l(4, 2.5, 16, { discount_percent: 12.5 })], "purchases");
    expect(t).toMatchObject({ gross: 10, discount: 1.25, subtotal: 8.75, tax: 1.4, total: 10.15 });
  });

  it("breaks tax down per category and rate, highest rate first", () => {
    const t = computeDocumentTotals(
      [l(1, 10, 16), l(1, 5, 0, { tax_category: "zero_rated" }), l(1, 2, 0), l(1, 4, 4), l(1, 10, 16)],
      "sales",
    );
    expect(t.breakdown.map((r) => [r.key, r.label, r.base, r.tax])).toEqual([
      ["standard:16", "الضريبة العامة على المبيعات 16%", 20, 3.2],
      ["standard:4", "الضريبة العامة على المبيعات 4%", 4, 0.16],
      ["exempt:0", "معفاة 0%", 2, 0],
      ["zero:0", "نسبة صفرية 0%", 5, 0],
    ]);
    expect(computeDocumentTotals([l(1, 2, 0)], "sales", { isExport: true }).breakdown[0].key).toBe("zero:0");
    expect(computeDocumentTotals([l(1, 2, 0)], "sales", { registered: false }).breakdown).toEqual([]);
  });

  it("lays out the summary rows", () => {
    const withDisc = computeDocumentTotals([l(1, 10, 16), l(1, 5, 0)], "sales", { invoiceDiscount: { type: "percent", value: 10 } });
    expect(summaryRows(withDisc, true).map((r) => [r.label, r.amount])).toEqual([
      ["الإجمالي قبل الخصم", 15],
      ["الخصم", -1.5],
      ["الصافي قبل الضريبة", 13.5],
      ["الضريبة العامة على المبيعات 16% على 9.000", 1.44],
      ["معفاة 0% · 4.500", 0],
      ["الإجمالي", 14.94],
    ]);
    const plain = computeDocumentTotals([l(1, 10, 0)], "sales", { registered: false });
    expect(summaryRows(plain, false, "إجمالي الإشعار").map((r) => r.label)).toEqual([
      "المجموع قبل الضريبة",
      "الشركة غير مسجّلة بضريبة المبيعات — لا ضريبة على البنود.",
      "إجمالي الإشعار",
    ]);
  });

  it("checks editor lines with absent quantities and empty prices as 0", () => {
    const lines = [{ description: "x", unit_price: "", tax_rate: 16, disc_value: "5" }];
    expect(validateDiscounts(discountCheckLines(lines), null)).toBe("البند 1: الكمية يجب أن تكون أكبر من صفر في مستند عليه خصم");
    expect(validateDiscounts(discountCheckLines([{ ...lines[0], quantity: 2, disc_type: "amount", disc_value: "0.001" }]), null)).toBe(
      "البند 1: الخصم (0.001) أكبر من قيمة البند (0.000)",
    );
  });

  it("restores a saved document discount only when its lines carry one", () => {
    const rec = { discount_type: "amount", discount_value: 2 };
    expect(restoredDocumentDiscount({ ...rec, lines: [{ discount_amount: 0 }, { discount_amount: -1 }] })).toBeNull();
    expect(restoredDocumentDiscount({ ...rec, lines: [{ discount_amount: "0.001" }] })).toEqual({ type: "amount", value: 2 });
  });
});

describe("lineTaxBreakdown", () => {
  it("puts both unit prices after the line discount when stored amounts are used", () => {
    // 2 × 10 with a discount of 2: stored line total 18, tax 2.88.
    const b = lineTaxBreakdown({ quantity: 2, unit_price: 10, tax_rate: 16, line_total: 18, tax_amount: 2.88 }, true);
    expect(b.unitNet).toBe(9);
    expect(b.unitGross).toBeCloseTo(10.44, 10);
    expect(b.unitGross / b.unitNet).toBeCloseTo(1.16, 10);
    expect(b.tax).toBeCloseTo(2.88, 10);
  });

  it.each([
    [{ quantity: 2, unit_price: 10, tax_rate: 16, line_total: 18, tax_amount: 2.88 }, false, { unitNet: 10, rate: 16, gross: 23.2 }],
    [{ quantity: 0, unit_price: 10, tax_rate: "x" }, true, { unitNet: 10, rate: 0, unitGross: 10, gross: 0 }],
    [{ quantity: 1, unit_price: 5, tax_rate: 16, line_total: "" }, true, { unitNet: 5, gross: 5.8 }],
  ])("%o stored=%s", (line, stored, want) => {
    const b = lineTaxBreakdown(line, stored);
    for (const [k, v] of Object.entries(want)) expect(b[k as keyof typeof b]).toBeCloseTo(v as number, 10);
  });
});
