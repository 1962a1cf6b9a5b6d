import { describe, expect, it } from "vitest";
import { htmlOf, type PrintDocument } from "../../printing/document";
import { countsReportData, stockSheetDocData, valuationReportData, type InventoryReportData, type StockSheetDocData } from "./inventory-docs";
import { DEFAULT_STOCK_FILTERS, type StockRow } from "./stock-sheet";

const row = (over: Partial<StockRow>): StockRow => ({ id: "p", code: "A1", barcode: "", name: "صنف", unit: "قطعة", category: "", quantity: 2, unitCost: 1.5, value: 3, ...over });
const ctx = { warehouse: "المستودع الرئيسي", date: "2026-03-31", currency: "JOD" };
const sheetHtml = (rows: StockRow[], filters = DEFAULT_STOCK_FILTERS) =>
  htmlOf({ type: "inventory_stock_sheet", config: {}, data: stockSheetDocData(rows, { ...ctx, asOf: "31/03/2026 10:00", filters }) } as PrintDocument<StockSheetDocData>);
const reportHtml = (data: InventoryReportData) => htmlOf({ type: "inventory_report", config: {}, data } as PrintDocument<InventoryReportData>);
const heads = (html: string) => [...new DOMParser().parseFromString(html, "text/html").querySelectorAll("table.inv thead th")].map((th) => th.textContent);

describe("printed stock sheet", () => {
  it.each([
    { rows: [row({}), row({ id: "q", name: "آخر" })], barcode: false },
    { rows: [row({}), row({ id: "q", barcode: "6291041500213" })], barcode: true },
  ])("has a barcode column only when some row has a barcode ($barcode)", ({ rows, barcode }) => {
    const h = heads(sheetHtml(rows));
    expect(h.includes("الباركود")).toBe(barcode);
    expect(h.slice(-2)).toEqual(["الكمية الفعلية", "الفرق"]);
  });

  it("escapes the texts, totals the value and carries the three signature lines and the filters", () => {
    const html = sheetHtml([row({ name: "<img src=x onerror=alert(1)>", value: 0.1 }), row({ id: "q", value: 0.2, quantity: 0 })], { ...DEFAULT_STOCK_FILTERS, category: "مشروبات", includeZero: false });
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelector("table.inv img")).toBeNull();
    expect(doc.querySelector("table.inv tfoot")?.textContent).toContain("0.300");
    expect([...doc.querySelectorAll(".sig3 div")].map((d) => d.textContent)).toEqual(["أمين المستودع", "المحاسب", "المدير"]);
    expect(doc.body.textContent).toContain("الفئة: مشروبات · دون المنتجات بكمية صفر");
    expect(doc.body.textContent).toContain("بمتوسط التكلفة المرجّح للمنتج");
  });
});

describe("inventory report", () => {
  it("prints valuation rows that hold a quantity, most valuable first, with totals summed in fils", () => {
    const answer = {
      rows: [
        { product: { code: "B", name_ar: "ب" }, quantity: 1, cost: 0.1, value: 0.1 },
        { product: { code: "Z", name: "zero" }, quantity: 0, cost: 5, value: 0 },
        { product: { code: "A", name_ar: "أ" }, quantity: 2.5, cost: 0.08, value: 0.2 },
      ],
    };
    const d = valuationReportData(answer, ctx);
    expect(d.valuation!.rows.map((r) => r.code)).toEqual(["A", "B"]);
    expect(d.valuation!.total_value).toBe(0.3);
    expect(d.valuation!.total_qty).toBe(3.5);
    expect(reportHtml(d)).toContain("تقييم المخزون");
  });

  it("sums surplus, shortage and net of counts and shows the warehouse only when there are several", () => {
    const rows = [
      { date: "2026-03-02", product: "شاي", warehouse: "الرئيسي", kind: "count", quantity: 2, value: 1.25 },
      { date: "2026-03-03", product: null, warehouse: "الرئيسي", kind: "adjustment", quantity: -1, value: -0.5 },
      { date: "2026-03-04", product: "سكر", warehouse: "الرئيسي", kind: "count", quantity: -3, value: -2.1 },
    ];
    const d = countsReportData({ rows }, { ...ctx, from: "2026-03-01", to: "2026-03-31" });
    expect(d.counts).toMatchObject({ surplus: 1.25, shortage: 2.6, net: -1.35, several_warehouses: false });
    expect(d.counts!.rows.map((r) => [r.product, r.kind])).toEqual([["شاي", "جرد مستودع"], ["منتج محذوف", "تعديل رصيد"], ["سكر", "جرد مستودع"]]);
    expect(heads(reportHtml(d))).not.toContain("المستودع");
    const two = countsReportData({ rows: [...rows, { ...rows[0], warehouse: "الفرع" }] }, { ...ctx, from: "2026-03-01", to: "2026-03-31" });
    expect(heads(reportHtml(two))).toContain("المستودع");
  });
});
