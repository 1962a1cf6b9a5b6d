import { describe, expect, it } from "vitest";
import { changeRate, grossFromNet, lineAmounts, netFromGross, shownGross, toggleInclusive, typeGross, typeNet } from "./price-incl-tax";
import { inclusiveLineNote, lineFromGross, productGrossPrice } from "./line-unit";

describe("tax-inclusive and exclusive prices", () => {
  it.each([
    [netFromGross(1.16, 16), 1],
    [grossFromNet(1, 16), 1.16],
    [netFromGross(10, 16), 8.621],
    [grossFromNet(8.621, 16), 10.0],
    [netFromGross(5, 0), 5],
  ])("%s = %s", (got, want) => expect(got).toBe(want));

  it("gives unrounded line amounts", () => {
    const want = { netUnit: 0.333, lineNet: 0.999, lineTax: 0.15984, lineGross: 1.15884, unitGross: 0.38628 };
    const got = lineAmounts(3, 0.333, 16);
    for (const [k, v] of Object.entries(want)) expect(got[k as keyof typeof got]).toBeCloseTo(v, 12);
  });
});

describe("editor lines typed tax-inclusive", () => {
  const base = { unit_price: 10 as number | string, tax_rate: 16 };

  it("shows the typed gross, else the gross of the net, else nothing", () => {
    expect(shownGross({ ...base, gross_unit: "11.5" })).toBe("11.5");
    expect(shownGross(base)).toBe("11.600");
    expect(shownGross({ unit_price: "", tax_rate: 16 })).toBe("");
  });

  it("derives the net from a typed gross and keeps unreadable text", () => {
    expect(typeGross(base, "11.6")).toMatchObject({ gross_unit: "11.6", unit_price: 10, price_typed: true });
    expect(typeGross(base, "abc")).toMatchObject({ gross_unit: "abc", unit_price: "" });
    expect(typeNet({ ...base, gross_unit: "11.6" }, "9")).not.toHaveProperty("gross_unit");
  });

  it("keeps the gross when the rate changes in inclusive mode", () => {
    expect(changeRate({ ...base, gross_unit: "11.6" }, 0, true)).toMatchObject({ tax_rate: 0, gross_unit: "11.6", unit_price: 11.6 });
    expect(changeRate(base, 0, false)).toEqual({ unit_price: 10, tax_rate: 0 });
  });

  it("keeps a typed number across the switch and a product price's net", () => {
    const lines = [
      { unit_price: 10, tax_rate: 16, price_typed: true },
      { unit_price: 10, tax_rate: 16 },
    ];
    const on = toggleInclusive(lines, true);
    expect(on[0]).toMatchObject({ unit_price: 8.621, gross_unit: "10" });
    expect(on[1]).toEqual({ unit_price: 10, tax_rate: 16 });
    const off = toggleInclusive(on, false);
    expect(off[0]).toEqual({ unit_price: 10, tax_rate: 16, price_typed: true });
    expect(off[1]).toEqual({ unit_price: 10, tax_rate: 16 });
  });

  it.each([
    [1, 10, 16, false, "قبل الضريبة 10.000 · الضريبة 1.600 · بعد الضريبة 11.600"],
    [3, 10, 16, false, "للوحدة: قبل الضريبة 10.000 · بعد الضريبة 11.600 · ضريبة البند 4.800"],
    [3, 10, 16, true, "للوحدة: قبل الضريبة 10.000 · بعد الضريبة 11.600"],
    [1, null, 16, false, ""],
  ])("note for %s × %s at %s%% (discount %s)", (q, u, r, d, want) => {
    expect(inclusiveLineNote(q, u, r, d)).toBe(want);
  });
});

describe("cashier lines from a tax-inclusive price", () => {
  it.each([
    { input: { grossUnit: 1.16, qty: 1, rate: 16 }, want: { unit_price: 1, line_total: 1, tax_amount: 0.16, gross_total: 1.16, discount: 0 } },
    { input: { grossUnit: 0.5, qty: 3, rate: 16 }, want: { unit_price: 0.431, line_total: 1.293, tax_amount: 0.207, gross_total: 1.5, discount: 0 } },
    { input: { grossUnit: 2, qty: 5, rate: 0, discountGross: 1 }, want: { unit_price: 2, line_total: 9, tax_amount: 0, gross_total: 9, discount: 1 } },
    { input: { grossUnit: 11.6, qty: 2, rate: 16, discountGross: 1.16 }, want: { unit_price: 10, line_total: 19, tax_amount: 3.04, gross_total: 22.04, discount: 1 } },
    { input: { grossUnit: 11.6, qty: 0, rate: 16 }, want: { unit_price: 10, line_total: 0, tax_amount: 0, gross_total: 0, discount: 0 } },
  ])("$input", ({ input, want }) => {
    expect(lineFromGross(input)).toEqual(want);
  });

  it.each([
    [{ price_gross: "2.3456", price: 1, tax_rate: 16 }, 2.346],
    [{ price_gross: "", price: 1, tax_rate: 16 }, 1.16],
    [{ price_gross: null, price: "10", tax_rate: 0 }, 10],
    [{ price: 3 }, 3],
  ])("productGrossPrice(%o) = %s", (p, want) => expect(productGrossPrice(p)).toBe(want));
});
