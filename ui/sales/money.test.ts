import { describe, expect, it } from "vitest";
import { amountsEqual, fils, round3, sumAmounts, toAmount, LOOSE_AMOUNT_TOLERANCE } from "./money";
import {
  fittedFontSize,
  formatCompact,
  formatMoney,
  formatPercentChange,
  formatQuantity,
  formatSignedText,
  formatWhole,
  moneyText,
  moneyWidthEm,
} from "./money-format";
import { currencyName, formatForeignAmount } from "./currency";

describe("round3", () => {
  it.each([
    [1.0005, 1.001],
    [-1.0005, -1.001],
    [2.675, 2.675],
    [1.0004999, 1.0],
    [0.0005, 0.001],
    [-0.0004, 0],
    [1234567.8915, 1234567.892],
    [0.1 + 0.2, 0.3],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("round3(%s) = %s", (x, want) => {
    expect(round3(x)).toBe(want);
  });

  it("agrees with the plain 13-digit reduction everywhere, including right at half a fil", () => {
    const reference = (x: number) => {
      const r = Math.round(Number((Math.abs(x) * 1000).toPrecision(13))) / 1000;
      return r === 0 ? 0 : Math.sign(x) * r;
    };
    let seed = 7;
    const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    const mismatches: number[] = [];
    for (let i = 0; i < 20000; i++) {
      const fils = Math.floor(rnd() * 1e9);
      const scale = [1, 1e3, 1e6][i % 3];
      const candidates = [(fils + 0.5) / 1000, (fils + 0.4999999) / 1000, fils / 1000 + 1e-13, (rnd() - 0.5) * scale, (fils * 7) / 3000];
      for (const x of candidates) if (round3(x) !== reference(x)) mismatches.push(x);
    }
    expect(mismatches).toEqual([]);
  });

  it("never gives negative zero", () => {
    expect(Object.is(round3(-0.0001), 0)).toBe(true);
    expect(Object.is(fils(-0.0001), 0)).toBe(true);
  });
});

describe("amounts", () => {
  it.each([
    [undefined, 0],
    [null, 0],
    ["", 0],
    ["  12.5 ", 12.5],
    ["abc", 0],
    [Number.NaN, 0],
    [7, 7],
  ])("toAmount(%s) = %s", (v, want) => expect(toAmount(v)).toBe(want));

  it("compares with 0.0005 by default and the looser tolerance on request", () => {
    expect(amountsEqual(1.0004, 1)).toBe(true);
    expect(amountsEqual(1.0006, 1)).toBe(false);
    expect(amountsEqual("1.004", 1, LOOSE_AMOUNT_TOLERANCE)).toBe(true);
    expect(amountsEqual(1.006, 1, LOOSE_AMOUNT_TOLERANCE)).toBe(false);
  });

  it("sums to the fil without drift", () => {
    expect(sumAmounts(Array(10).fill(0.1))).toBe(1);
    expect(sumAmounts(["0.335", 0.665, undefined])).toBe(1);
  });
});

describe("money display", () => {
  it.each([
    [1234.5, "1,234.500"],
    [-0.25, "\u22120.250"],
    [0, "0.000"],
    [-0.0001, "0.000"],
    ["1000000", "1,000,000.000"],
    [undefined, "0.000"],
  ])("formatMoney(%s) = %s", (x, want) => expect(formatMoney(x)).toBe(want));

  it("isolates the amount left to right in plain text, followed by the currency", () => {
    expect(moneyText(-5)).toBe("\u2066\u22125.000\u2069 د.أ");
  });

  it.each([
    [formatWhole(-1234.6), "\u22121,235"],
    [formatSignedText("-12.000"), "\u221212.000"],
    [formatSignedText(""), "—"],
    [formatPercentChange(12.34), "+12.3%"],
    [formatPercentChange(-3), "\u22123.0%"],
    [formatPercentChange(0), "0.0%"],
    [formatCompact(0), "0"],
    [formatCompact(950.4), "950"],
    [formatCompact(12500), "12.5 ألف"],
    [formatCompact(2_000_000), "2 مليون"],
    [formatCompact(-1_250_000), "\u22121.3 مليون"],
    [formatQuantity(3), "3"],
    [formatQuantity(2.5), "2.5"],
    [formatQuantity(1.23456), "1.235"],
  ])("%s is %s", (got, want) => expect(got).toBe(want));

  it("estimates the width of the size-fitting display", () => {
    // 7 digits, 1 comma, sign, currency: 4.2 + 0.3 + 0.4 + 1.5 + 1.6 + 0.1
    expect(moneyWidthEm("\u22121,234.500", true)).toBeCloseTo(8.1);
    expect(fittedFontSize("12,345.678", false)).toBe("min(24px, 14.925cqi)");
  });

  it("names currencies and shows the dinar equivalent of a foreign amount", () => {
    expect(currencyName("")).toBe("د.أ");
    expect(currencyName("JD")).toBe("د.أ");
    expect(currencyName("usd")).toBe("دولار أمريكي");
    expect(currencyName(" XYZ ")).toBe("XYZ");
    expect(formatForeignAmount(10, "USD", 7.09)).toBe("\u206610.000\u2069 دولار أمريكي ≈ \u20667.090\u2069 د.أ");
    expect(formatForeignAmount(10, "JOD", 10)).toBe("\u206610.000\u2069 د.أ");
  });
});
