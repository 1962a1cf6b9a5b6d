import { describe, expect, it } from "vitest";
import { htmlOf } from "../printing/document";
import { templateDefaults } from "../printing/template";
import {
  categoriesOf,
  countPostedText,
  countRequest,
  countSummary,
  difference,
  overStockWarning,
  qtyText,
  quantitiesOf,
  sheetRows,
  transferProblem,
  type CountEntry,
  type InvProduct,
} from "./count";

const P = (id: string, o: Partial<InvProduct> = {}): InvProduct => ({ id, name_ar: "منتج " + id, track_stock: true, type: "product", stock_qty: 1, ...o });

describe("count sheet rows", () => {
  const products = [
    P("a", { name_ar: "قلم 10", category: " قرطاسية ", stock_qty: 3 }),
    P("b", { name_ar: "قلم 2", category: "قرطاسية", stock_qty: 0 }),
    P("c", { name_ar: "توصيل", type: "service", track_stock: true }),
    P("d", { name_ar: "ممحاة", track_stock: false }),
    P("e", { name_ar: "دفتر", is_active: false, stock_qty: 0 }),
    P("f", { name_ar: "مسطرة", is_active: false, stock_qty: 4, unit: " قطعة " }),
  ];
  it("keeps counted stock, active or still holding stock, in Arabic order with numbers in order", () => {
    expect(sheetRows(products, quantitiesOf(products, null)).map((r) => r.product_id)).toEqual(["b", "a", "f"]);
  });
  it("filters by trimmed category and by stock", () => {
    const q = quantitiesOf(products, null);
    expect(sheetRows(products, q, { category: "قرطاسية" }).map((r) => r.product_id)).toEqual(["b", "a"]);
    expect(sheetRows(products, q, { onlyInStock: true }).map((r) => r.product_id)).toEqual(["a", "f"]);
    expect(categoriesOf(products)).toEqual(["قرطاسية"]);
  });
  it("takes a warehouse's quantities when it has levels", () => {
    const rows = sheetRows(products, quantitiesOf(products, [{ product_id: "a", quantity: 7.25 }]));
    expect(rows.find((r) => r.product_id === "a")!.system_qty).toBe(7.25);
    // Inactive and empty in this warehouse: left off.
    expect(rows.find((r) => r.product_id === "f")).toBeUndefined();
  });

  it.each([
    [false, true],
    [true, false],
  ])("blind %s: book-quantity column %s; no unit column without units", (blind, withBook) => {
    const html = htmlOf(
      {
        type: "inventory_count_sheet",
        config: templateDefaults("receipt") as never,
        data: { warehouse_name: "<b>الرئيسي</b>", category: null, blind, only_in_stock: false, date: "2026-03-31", rows: [{ code: null, name: "قلم", unit: null, system_qty: 2.5 }] },
      },
      "http://ui.test",
    );
    const doc = new DOMParser().parseFromString(html, "text/html");
    const heads = [...doc.querySelectorAll("thead th")].map((th) => th.textContent);
    expect(heads.includes("الكمية الدفترية")).toBe(withBook);
    expect(heads).not.toContain("الوحدة");
    expect(heads).not.toContain("الرمز");
    expect(doc.body.textContent!.includes("جرد أعمى: الكميات الدفترية غير ظاهرة")).toBe(blind);
    expect(doc.querySelector("b")).toBeNull();
  });
});

describe("count entry", () => {
  const entries: CountEntry[] = [
    { product_id: "a", name: "قلم", name_en: "Pen", code: "P1", book: 9.5 },
    { product_id: "b", name: "دفتر", name_en: "", code: "", book: 3 },
    { product_id: "c", name: "ممحاة", name_en: "", code: "", book: 1 },
  ];
  it("7 counted against 9.5 is −2.5; at 1.2 a unit the effect is −3", () => {
    expect(difference(7, 9.5)).toBe(-2.5);
    const s = countSummary(entries, new Map([["a", 7], ["b", 3]]), new Map([["a", 1.2]]));
    expect(s).toEqual({ counted: 2, withDifference: 1, costEffect: -3 });
  });
  it("sends every counted product with the book quantity it was compared with", () => {
    expect(countRequest("id-1", "w", entries, new Map([["a", 7], ["b", 3]]), "  ")).toEqual({
      id: "id-1",
      warehouse_id: "w",
      lines: [
        { product_id: "a", counted: 7, book_qty: 9.5 },
        { product_id: "b", counted: 3, book_qty: 3 },
      ],
    });
  });
  it.each([
    [0, "الجرد مطابق — لا فروقات"],
    [1, "رُحّل الجرد: تغيّرت كمية منتج واحد"],
    [4, "رُحّل الجرد: تغيّرت كمية 4 منتجات"],
  ])("%i adjusted lines: %s", (n, text) => expect(countPostedText(n)).toBe(text));
  it.each([
    [2.5, "2.5"],
    [7, "7"],
    [0.1250001, "0.125"],
    [-1.5, "-1.5"],
  ])("quantity %s shows as %s", (x, t) => expect(qtyText(x)).toBe(t));
});

describe("transfer checks", () => {
  const pen = P("a");
  it.each([
    ["", "w2", [{ key: "1", product: pen, quantity: "1" }], "اختر المستودعين"],
    ["w1", "w1", [{ key: "1", product: pen, quantity: "1" }], "اختر مستودعين مختلفين"],
    ["w1", "w2", [{ key: "1", product: null, quantity: "" }], "أضف منتجاً"],
    ["w1", "w2", [{ key: "1", product: pen, quantity: "0" }], "أدخل الكميات"],
    ["w1", "w2", [{ key: "1", product: pen, quantity: "1" }, { key: "2", product: pen, quantity: "2" }], "منتج مكرر — اجمع كميته في سطر واحد"],
    ["w1", "w2", [{ key: "1", product: pen, quantity: "1" }, { key: "2", product: null, quantity: "" }], null],
  ] as const)("%s → %s", (from, to, lines, expected) => {
    expect(transferProblem(from, to, lines as never)).toBe(expected);
  });
  it("warns only when the quantity exceeds the source's stock", () => {
    expect(overStockWarning({ key: "1", product: pen, quantity: "5" }, 4)).toContain("«منتج a»");
    expect(overStockWarning({ key: "1", product: pen, quantity: "4" }, 4)).toBeNull();
  });
});
