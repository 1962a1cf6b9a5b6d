import { describe, expect, it } from "vitest";
import { DEFAULT_STOCK_FILTERS, filterStock, stockRows, stockSheetWorkbook, stockTotals } from "./stock-sheet";

const V = [
  { product: { id: "a", code: "10", name_ar: "زيت", unit: "علبة", category: "مواد", barcode: "" }, quantity: 4, value: 10 },
  { product: { id: "b", code: "9", name_ar: "سكر", unit: "كغ", category: "مواد" }, quantity: 0, value: 0 },
  { product: { id: "c", code: "", name_ar: "أرز", unit: "كغ", category: "حبوب" }, quantity: -2, value: -3 },
  { product: { id: "d", code: "11", name_ar: "قديم", is_active: false }, quantity: 0, value: 0 },
];

describe("stock sheet", () => {
  const rows = stockRows(V);

  it("drops inactive products without stock and sorts codes numerically, uncoded last", () => {
    expect(filterStock(rows, DEFAULT_STOCK_FILTERS).map((r) => r.id)).toEqual(["b", "a", "c"]);
    expect(filterStock(rows, { ...DEFAULT_STOCK_FILTERS, sort: "value" }).map((r) => r.id)).toEqual(["a", "b", "c"]);
    expect(filterStock(rows, { ...DEFAULT_STOCK_FILTERS, includeZero: false, category: "مواد" }).map((r) => r.id)).toEqual(["a"]);
    expect(stockTotals(rows)).toEqual({ value: 7, items: 3, negatives: 1, zeros: 1 });
  });

  it("has no barcode column when no row has one; the total sits under the code and value columns", () => {
    const [sheet, summary] = stockSheetWorkbook(filterStock(rows, DEFAULT_STOCK_FILTERS), { warehouse: "كل المستودعات", asOf: "31/12/2026 10:00", filters: { ...DEFAULT_STOCK_FILTERS, search: "ز" } });
    expect(sheet.rows[0]).toEqual(["#", "الرمز", "المنتج", "الوحدة", "الكمية بالنظام", "تكلفة الوحدة", "القيمة", "الكمية الفعلية", "الفرق"]);
    expect(sheet.rows.at(-1)).toEqual([null, "المجموع", null, null, null, null, 7, null, null]);
    expect(sheet.moneyCols).toEqual([5, 6]);
    expect(summary.rows).toContainEqual(["بحث: ز", ""]);
    const withBarcode = stockSheetWorkbook(stockRows([{ product: { code: "1", name_ar: "ماء", barcode: "6251" }, quantity: 1, value: 1 }]), { warehouse: "", asOf: "", filters: DEFAULT_STOCK_FILTERS })[0];
    expect(withBarcode.rows[0][2]).toBe("الباركود");
  });
});
