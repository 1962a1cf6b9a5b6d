// Money and date functions are total: unreadable input gives 0, null or an
// empty result, never a throw or NaN.
import { allocateLargestRemainder } from "./discounts";
import { lineFromGross } from "./line-unit";
import { grossFromNet, lineAmounts, netFromGross } from "./price-incl-tax";
import { vatPeriod } from "./vat-period";
import { addDays, daysBetween, makeDate, parseDate } from "../lib/dates";

const bad = Number.NaN;
const allFinite = (o: object) => Object.values(o).every((v) => typeof v === "number" && Number.isFinite(v));

describe("allocateLargestRemainder", () => {
  it.each([
    ["NaN total", bad, [1, 2], [0, 0]],
    ["infinite total", Infinity, [1, 2], [0, 0]],
    ["NaN base", 10, [bad, 5], [0, 10]],
    ["infinite base", 10, [Infinity, 5], [0, 10]],
    ["negative base", 10, [-5, 5], [0, 10]],
  ])("%s", (_n, total, bases, shares) => {
    expect(allocateLargestRemainder(total as number, bases as number[])).toEqual(shares);
  });
});

describe("line arithmetic with unreadable input", () => {
  it.each([
    ["NaN rate", { grossUnit: 1.16, qty: 1, rate: bad }, { line_total: 1.16, tax_amount: 0 }],
    ["text rate", { grossUnit: 1.16, qty: 1, rate: "16" as unknown as number }, { line_total: 1, tax_amount: 0.16 }],
    ["NaN quantity", { grossUnit: 1.16, qty: bad, rate: 16 }, { line_total: 0, tax_amount: 0 }],
    ["NaN discount", { grossUnit: 2, qty: 1, discountGross: bad, rate: 0 }, { line_total: 2, discount: 0 }],
  ])("lineFromGross: %s", (_n, input, expected) => {
    const out = lineFromGross(input);
    expect(out).toMatchObject(expected);
    expect(allFinite(out)).toBe(true);
  });

  it.each([
    [bad, 2, 16],
    [1, bad, 16],
    [1, 2, bad],
    [Infinity, 2, 16],
  ])("lineAmounts(%s, %s, %s) is finite", (q, u, r) => expect(allFinite(lineAmounts(q, u, r))).toBe(true));

  it("converts prices with an unreadable rate as rate 0", () => {
    expect(netFromGross(1.16, bad)).toBe(1.16);
    expect(grossFromNet(1, bad)).toBe(1);
    expect(grossFromNet(bad, 16)).toBe(0);
  });
});

describe("dates and periods", () => {
  it.each([
    ["NaN", bad, { from: "2026-01-01", to: "2026-02-28" }],
    ["infinite", Infinity, { from: "2026-01-01", to: "2026-02-28" }],
    ["one back", 1, { from: "2025-11-01", to: "2025-12-31" }],
  ])("vatPeriod with %s periods back", (_n, back, expected) => {
    expect(vatPeriod("2026-01-15", back as number, "odd")).toEqual(expected);
  });

  it.each([
    ["0001-01-01", { y: 1, m: 1, d: 1 }],
    ["0099-12-31", { y: 99, m: 12, d: 31 }],
    ["0000-02-29", { y: 0, m: 2, d: 29 }],
    ["0099-02-29", null],
  ])("parseDate(%s)", (text, expected) => expect(parseDate(text)).toEqual(expected));

  it("does day arithmetic in the first century", () => {
    expect(makeDate(50, 13, 1)).toBe("0051-01-01");
    expect(addDays("0099-12-31", 1)).toBe("0100-01-01");
    expect(daysBetween("0001-01-01", "0001-03-01")).toBe(59);
  });
});
