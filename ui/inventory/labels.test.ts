import { describe, expect, it } from "vitest";
import {
  DEFAULT_LABEL_SETTINGS,
  SHEET_PRESETS,
  clampCopies,
  copiesFromStock,
  expandLabels,
  labelItem,
  labelSettingsFrom,
  labelsHtml,
  pageCount,
  priceText,
  sheetGeometry,
  type LabelSettings,
} from "./labels";

const A4 = { pageW: 210, pageH: 297 };

describe("A4 sheet presets", () => {
  it.each(SHEET_PRESETS.filter((p) => !p.name.includes("مخصص")).map((p) => [p.name, p] as const))("%s fits its count on the page", (name, p) => {
    const g = sheetGeometry({ ...A4, ...p });
    expect(g.perPage).toBe(Number(/(\d+) ملصق/.exec(name)![1]));
    // The last row and column end inside the sheet.
    expect(p.mt + g.rows * p.h + (g.rows - 1) * p.gy).toBeLessThanOrEqual(297 + 0.01);
    expect(p.ml + g.columns * p.w + (g.columns - 1) * p.gx).toBeLessThanOrEqual(210 + 0.01);
  });

  it("the 65-label sheet is 5 columns by 13 rows; skipping 3 of 100 labels needs 2 pages with the first three places empty", () => {
    const p = SHEET_PRESETS[0];
    const s: LabelSettings = { ...DEFAULT_LABEL_SETTINGS, mode: "sheet", ...A4, ...p, skip: 3 };
    expect(sheetGeometry(s)).toEqual({ columns: 5, rows: 13, perPage: 65 });
    expect(pageCount(100, s)).toBe(2);
    const items = expandLabels([{ product: { id: "1", name_ar: "قلم", barcode: "4006381333931", price: 1 }, copies: 100 }]).items;
    const doc = new DOMParser().parseFromString(labelsHtml(items, s), "text/html");
    const pages = doc.querySelectorAll(".pg");
    expect(pages).toHaveLength(2);
    const first = pages[0].querySelectorAll<HTMLElement>(".lb");
    expect(first).toHaveLength(62);
    // Position 3 is the fourth column of the first row.
    expect(first[0].style.left).toBe("126.5mm");
    expect(first[0].style.top).toBe("10.7mm");
    expect(pages[1].querySelectorAll(".lb")).toHaveLength(38);
  });
});

describe("copies", () => {
  it.each([
    [0, 1],
    [1000, 999],
    [5, 5],
    [2.5, 1],
    ["x", 1],
    [-3, 1],
  ])("%j copies become %i", (input, expected) => {
    expect(clampCopies(input)).toBe(expected);
  });

  it("a stock quantity of 12.6 gives 13 copies", () => {
    expect(copiesFromStock(12.6)).toBe(13);
  });

  it("prints at most 2000 labels", () => {
    const r = expandLabels([
      { product: { id: "a" }, copies: 999 },
      { product: { id: "b" }, copies: 999 },
      { product: { id: "c" }, copies: 999 },
    ]);
    expect(r.items).toHaveLength(2000);
    expect(r.cut).toBe(true);
  });
});

describe("label texts", () => {
  it.each([
    ["JOD", { price: 1.2345, tax_rate: 16 }, true, "1.432"],
    ["KWD", { price: 10, tax_rate: 0 }, true, "10.000"],
    ["USD", { price: 10, tax_rate: 16 }, true, "11.60"],
    ["JOD", { price: 10, tax_rate: 16, price_gross: 11.5 }, true, "11.500"],
    ["JOD", { price: 10, tax_rate: 16, price_gross: 11.5 }, false, "10.000"],
    // The gross price is rounded to the fil once: 0.0045 × 1.16 = 0.00522 → 0.005.
    ["JOD", { price: 0.0045, tax_rate: 16 }, true, "0.005"],
  ])("%s %j with tax %s prints %s", (currency, p, withTax, text) => {
    expect(priceText(labelItem({ id: "x", ...p }), withTax as boolean, currency)).toBe(text);
  });

  it("escapes every text and attribute, and gives an Arabic value no barcode", () => {
    const hostile = `<img src=x onerror=alert(1)>"`;
    const items = expandLabels([{ product: { id: "1", name_ar: hostile, code: hostile, barcode: "قلم", price: 1 }, copies: 1 }]).items;
    const html = labelsHtml(items, { ...DEFAULT_LABEL_SETTINGS, showCode: true, currency: true }, `"><script>`);
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelectorAll("img, script")).toHaveLength(0);
    expect(doc.querySelector(".nm")!.textContent).toBe(hostile);
    expect(doc.querySelector(".bc")).toBeNull();
    expect(doc.querySelector(".pr")!.textContent).toBe(`1.00"><script>`);
  });

  it("a roll prints one page of the label's size per label", () => {
    const items = expandLabels([{ product: { id: "1", name_ar: "قلم", barcode: "96385074", price: 1 }, copies: 3 }]).items;
    const html = labelsHtml(items, { ...DEFAULT_LABEL_SETTINGS, code: "BOTH" });
    expect(html).toContain("@page{size:50mm 30mm;margin:0}");
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelectorAll(".pg")).toHaveLength(3);
    expect(doc.querySelector(".bc svg")!.getAttribute("aria-label")).toBe("96385074");
    expect(doc.querySelector(".qr svg")).not.toBeNull();
  });

  it("stored settings keep valid members and drop the rest", () => {
    expect(labelSettingsFrom({ mode: "sheet", w: "x", code: "PDF417", fontPt: 10 })).toEqual({ ...DEFAULT_LABEL_SETTINGS, mode: "sheet", fontPt: 10 });
  });
});
