import { describe, expect, it } from "vitest";
import { allocateLargestRemainder, computeDocumentDiscount, validateDiscounts } from "./discounts";

const line = (quantity: unknown, unit_price: unknown, discount?: unknown, tax_rate = 16) => ({ quantity, unit_price, tax_rate, discount });

describe("allocateLargestRemainder", () => {
  it.each([
    { d: 10, bases: [1000, 1000, 1000], want: [4, 3, 3] },
    { d: 5, bases: [1000, 3000], want: [1, 4] },
    { d: 0, bases: [1000], want: [0] },
    { d: 5, bases: [0, 0], want: [0, 0] },
    { d: 2, bases: [500, 1000, 500], want: [1, 1, 0] }, // equal rems and bases: by position
    { d: 2, bases: [1, 3], want: [0, 2] }, // equal rems: the larger base first
    { d: 7, bases: [1, 1, 1, 1, 1, 1, 1], want: [1, 1, 1, 1, 1, 1, 1] },
  ])("$d over $bases", ({ d, bases, want }) => {
    expect(allocateLargestRemainder(d, bases)).toEqual(want);
  });

  it("matches exact big-integer arithmetic for large documents", () => {
    const reference = (d: number, bases: number[]) => {
      const D = BigInt(d);
      const B = bases.map(BigInt);
      const S = B.reduce((a, x) => a + x, 0n);
      const floors = B.map((x) => (D * x) / S);
      const rems = B.map((x) => (D * x) % S);
      let left = D - floors.reduce((a, x) => a + x, 0n);
      const order = B.map((_, i) => i).sort((i, j) => (rems[i] !== rems[j] ? (rems[i] > rems[j] ? -1 : 1) : B[i] !== B[j] ? (B[i] > B[j] ? -1 : 1) : i - j));
      for (const i of order) if (left > 0n) (floors[i] += 1n), (left -= 1n);
      return floors.map(Number);
    };
    let seed = 11;
    const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let round = 0; round < 60; round++) {
      const bases = Array.from({ length: 1 + Math.floor(rnd() * 300) }, () => Math.floor(rnd() * 10 ** (3 + Math.floor(rnd() * 8))));
      const sum = bases.reduce((a, x) => a + x, 0);
      const d = Math.floor(rnd() * sum);
      expect(allocateLargestRemainder(d, bases)).toEqual(reference(d, bases));
    }
  });

  it("stays exact where plain numbers would overflow", () => {
    const big = 9_000_000_000_000;
    const shares = allocateLargestRemainder(big, [big, big - 1, 3]);
    expect(shares.reduce((a, b) => a + b, 0)).toBe(big);
  });
});

describe("computeDocumentDiscount", () => {
  it("spreads a document discount over the lines in whole fils, tax after the discount", () => {
    const r = computeDocumentDiscount([line(1, 1), line(1, 1), line(1, 1)], { type: "amount", value: 0.01 });
    expect(r.lines.map((l) => l.invoiceShare)).toEqual([0.004, 0.003, 0.003]);
    expect(r.lines.map((l) => l.net)).toEqual([0.996, 0.997, 0.997]);
    expect(r.lines.map((l) => l.tax)).toEqual([0.159, 0.16, 0.16]);
    expect(r).toMatchObject({ gross: 3, invoiceDiscount: 0.01, discount: 0.01, subtotal: 2.99, tax: 0.479, total: 3.469 });
  });

  it("applies own discounts first, caps percentages at 100 and amounts at the line", () => {
    const r = computeDocumentDiscount(
      [line(2, 5, { type: "percent", value: 10 }), line(1, 3, { type: "percent", value: 150 }), line(1, 2, { type: "amount", value: 9 })],
      { type: "percent", value: 50 },
    );
    expect(r.lines.map((l) => l.ownDiscount)).toEqual([1, 3, 2]);
    expect(r.lines.map((l) => l.invoiceShare)).toEqual([4.5, 0, 0]);
    expect(r).toMatchObject({ gross: 15, lineDiscount: 6, invoiceDiscount: 4.5, discount: 10.5, subtotal: 4.5 });
  });

  it.each([
    ["no type", { value: 5 }],
    ["zero value", { type: "amount", value: 0 }],
    ["text value", { type: "percent", value: "abc" }],
    ["unknown type", { type: "fixed", value: 1 }],
  ])("treats a discount with %s as none", (_name, d) => {
    const r = computeDocumentDiscount([line(1, 10, d)], d);
    expect(r.discount).toBe(0);
    expect(r.total).toBe(11.6);
  });
});

describe("validateDiscounts", () => {
  it.each([
    { name: "no discounts at all", lines: [line(0, -1)], doc: null, want: null },
    { name: "amount equal to the line", lines: [line(2, 1.5, { type: "amount", value: 3 })], doc: null, want: null },
    { name: "amount a fil above the line", lines: [line(2, 1.5, { type: "amount", value: 3.001 })], doc: null, want: "البند 1: الخصم (3.001) أكبر من قيمة البند (3.000)" },
    { name: "percent above 100", lines: [line(1, 1, { type: "percent", value: 150 })], doc: null, want: "البند 1: نسبة الخصم بين 0 و100%" },
    { name: "malformed line", lines: [line(1, 1), line(1, 1, "x")], doc: null, want: "البند 2: قيمة الخصم غير مفهومة" },
    { name: "value not a number", lines: [line(1, 1, { type: "percent", value: "1.2.3" })], doc: null, want: "البند 1: قيمة الخصم ليست رقماً صحيحاً" },
    { name: "negative value", lines: [line(1, 1, { type: "percent", value: -1 })], doc: null, want: "البند 1: الخصم لا يكون سالباً" },
    { name: "bad type", lines: [line(1, 1, { type: "x", value: 1 })], doc: null, want: "البند 1: نوع الخصم يجب أن يكون نسبة أو مبلغاً" },
    { name: "empty value is none", lines: [line(1, 1, { type: "percent", value: "" })], doc: null, want: null },
    { name: "malformed document", lines: [line(1, 1)], doc: { type: "amount", value: -2 }, want: "خصم الفاتورة: الخصم لا يكون سالباً" },
    { name: "zero quantity with a discount", lines: [line(0, 1), line(1, 1, { type: "percent", value: 5 })], doc: null, want: "البند 1: الكمية يجب أن تكون أكبر من صفر في مستند عليه خصم" },
    { name: "negative price with a discount", lines: [line(1, -1)], doc: { type: "percent", value: 5 }, want: "البند 1: السعر لا يكون سالباً في مستند عليه خصم" },
    { name: "document percent above 100", lines: [line(1, 1)], doc: { type: "percent", value: 101 }, want: "نسبة خصم الفاتورة بين 0 و100%" },
    { name: "document amount above the net", lines: [line(1, 10, { type: "amount", value: 4 })], doc: { type: "amount", value: 6.001 }, want: "خصم الفاتورة (6.001) أكبر من صافي البنود بعد خصوماتها (6.000)" },
    { name: "document amount equal to the net", lines: [line(1, 10, { type: "amount", value: 4 })], doc: { type: "amount", value: 6 }, want: null },
  ])("$name", ({ lines, doc, want }) => {
    expect(validateDiscounts(lines, doc)).toBe(want);
  });
});
