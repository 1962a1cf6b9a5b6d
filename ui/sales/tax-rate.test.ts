import { describe, expect, it } from "vitest";
import { autoTaxRate, companyDefaultRate, defaultRateAfterRegistration, isRegistered, purchaseDefaultRate, rateChoices, rateOptions } from "./tax-rate";

describe("tax rates of a line", () => {
  it.each([
    [{ registered: false, isExport: false, productRate: 16, companyDefault: 16 }, 0],
    [{ registered: true, isExport: true, productRate: 16, companyDefault: 16 }, 0],
    [{ registered: true, isExport: false, productRate: 4, companyDefault: 16 }, 4],
    [{ registered: true, isExport: false, productRate: null, companyDefault: 10 }, 10],
    [{ registered: true, isExport: false, productRate: "x", companyDefault: 16 }, 16],
  ])("autoTaxRate(%o) = %s", (opts, want) => expect(autoTaxRate(opts)).toBe(want));

  it("reads registration and the company defaults", () => {
    expect(isRegistered({ is_sales_tax_registered: false }, {})).toBe(false);
    expect(isRegistered(null, { is_sales_tax_registered: false })).toBe(false);
    expect(isRegistered(undefined, {})).toBe(true);
    expect(companyDefaultRate(false, { default_tax_rate: 16 })).toBe(0);
    expect(companyDefaultRate(true, { default_tax_rate: 8 })).toBe(8);
    expect(companyDefaultRate(true, { default_tax_rate: 8 }, 4)).toBe(4);
    expect(companyDefaultRate(true, null)).toBe(16);
    expect(purchaseDefaultRate(true, { default_tax_rate: 120 })).toBe(16);
    expect(purchaseDefaultRate(true, { default_tax_rate: 5 })).toBe(5);
    expect([defaultRateAfterRegistration(false, 8), defaultRateAfterRegistration(true, 8), defaultRateAfterRegistration(true, 0)]).toEqual([0, 8, 16]);
  });

  it("offers the standard rates with the company's, the product's and the line's own", () => {
    expect(rateChoices({ registered: true, companyDefault: 1, currentRate: 7, productRate: 150 })).toEqual([0, 1, 4, 5, 7, 8, 10, 16]);
    expect(rateChoices({ registered: false, companyDefault: 16, currentRate: 16 })).toEqual([0]);
  });

  it("labels the selector entries", () => {
    const opts = rateOptions({ registered: true, isExport: true, autoRate: 0, choices: [0, 16] });
    expect(opts.map((o) => o.label)).toEqual(["تلقائي · نسبة صفرية 0%", "معفى 0%", "نسبة صفرية 0%", "ضريبة 16%"]);
    expect(rateOptions({ registered: false, isExport: false, autoRate: 0, choices: [0] }).map((o) => o.label)).toEqual(["تلقائي · معفى 0%", "معفى 0%"]);
    expect(rateOptions({ registered: true, isExport: false, autoRate: 16, choices: [16] })[0].label).toBe("تلقائي · ض.م 16%");
  });
});
