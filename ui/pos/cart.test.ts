import { describe, expect, it } from "vitest";
import {
  addToCart,
  buildSearchIndex,
  cartFigures,
  discountTooLarge,
  filterProducts,
  lineFigures,
  lowStockText,
  isSoldOut,
  pricingMode,
  readQty,
  setLineQty,
  stockShort,
  type CartLine,
  type PosProduct,
} from "./cart";
import { discountTextError } from "./CartPanel";

const p = (over: Partial<PosProduct>): PosProduct => ({ id: "x", name: "x", price: 1, tax_rate: 16, ...over });

const gross = pricingMode({ is_sales_tax_registered: true, gross_pricing: true });
const net = pricingMode({ is_sales_tax_registered: true, gross_pricing: false });
const unregistered = pricingMode({ is_sales_tax_registered: false, gross_pricing: true });

describe("lineFigures", () => {
  it.each([
    // [name, product, qty, discount, mode, {gross, discount, lineTotal, tax, shown}]
    ["net line, no discount", p({ price: 0.5 }), 3, null, net, { gross: 1.5, discount: 0, lineTotal: 1.5, tax: 0.24, shown: 1.5 }],
    ["net line, discount", p({ price: 2 }), 2, 0.5, net, { gross: 4, discount: 0.5, lineTotal: 3.5, tax: 0.56, shown: 3.5 }],
    ["net line, discount above value is capped", p({ price: 1 }), 1, 3, net, { gross: 1, discount: 1, lineTotal: 0, tax: 0 }],
    // 2 × 1.160 incl. less 0.160 incl.: m = 2.160, l = 1.862, tax 0.298, net discount 0.138
    ["gross line, inclusive discount", p({ price: 1, price_gross: 1.16 }), 2, 0.16, gross, { gross: 2, discount: 0.138, lineTotal: 1.862, tax: 0.298, shown: 2.16 }],
    ["gross pricing, product without gross price", p({ price: 1 }), 1, null, gross, { gross: 1, lineTotal: 1, tax: 0.16, shown: 1.16, grossLine: false }],
    ["unregistered: no tax, no gross lines", p({ price: 1, price_gross: 1.16 }), 1, null, unregistered, { gross: 1, tax: 0, shown: 1, grossLine: false }],
    ["gross price 0.999 × 3 at 16 %", p({ price: 0.861, price_gross: 0.999 }), 3, null, gross, { lineTotal: 2.584, tax: 0.413, shown: 2.997 }],
  ] as const)("%s", (_n, product, qty, discount, mode, want) => {
    expect(lineFigures({ product, qty, discount }, mode)).toMatchObject(want);
  });
});

describe("cartFigures", () => {
  it("sums lines in whole fils", () => {
    const lines: CartLine[] = [
      { product: p({ id: "a", price: 0.1 }), qty: 3, discount: null },
      { product: p({ id: "b", price: 0.2 }), qty: 1, discount: 0.05 },
    ];
    expect(cartFigures(lines, net)).toEqual({ subtotal: 0.5, discount: 0.05, tax: 0.072, total: 0.522, count: 4 });
  });
});

describe("discountTooLarge", () => {
  it.each([
    ["equal to the value", p({ price: 1 }), 2, 2, net, false],
    ["within 0.0005", p({ price: 1 }), 2, 2.0004, net, false],
    ["one fil above", p({ price: 1 }), 2, 2.001, net, true],
    ["gross line against the rounded gross value", p({ price: 1, price_gross: 1.16 }), 2, 2.321, gross, true],
    ["gross line at its value", p({ price: 1, price_gross: 1.16 }), 2, 2.32, gross, false],
  ] as const)("%s", (_n, product, qty, discount, mode, tooLarge) => {
    expect(discountTooLarge({ product, qty, discount }, mode)).toBe(tooLarge);
  });
});

describe("cart edits", () => {
  it("adds, grows and removes lines", () => {
    const a = p({ id: "a" });
    let lines = addToCart([], a);
    lines = addToCart(lines, a);
    expect(lines).toEqual([{ product: a, qty: 2, discount: null }]);
    expect(setLineQty(lines, "a", 0)).toEqual([]);
  });
});

describe("typed quantity", () => {
  const piece = p({});
  const kg = p({ unit: "كغ" });
  it.each([
    ["Arabic-Indic digits", "١٢", piece, 12, null],
    ["Eastern Arabic digits", "۵", piece, 5, null],
    ["a decimal where the unit is measured", "٠٫٧٥", kg, 0.75, null],
    ["a decimal on a counted product", "1.5", piece, null, "هذا المنتج يُباع بالقطعة — اكتب عدداً صحيحاً."],
    ["letters", "3x", piece, null, "أدخل أرقاماً فقط — الأحرف غير مقبولة"],
    ["zero", "0", piece, null, "الكمية يجب أن تكون أكبر من صفر"],
    ["empty", "", piece, null, "الكمية يجب أن تكون أكبر من صفر"],
    ["negative", "-2", piece, null, "لا يمكن إدخال قيمة سالبة"],
    ["above the limit is refused, not cut down", "2000000", piece, null, "الحد الأقصى 1,000,000"],
  ])("%s", (_n, text, product, qty, error) => {
    expect(readQty(text, product)).toEqual({ qty, error });
  });

  it("keeps a measured line's decimals and floors a counted one", () => {
    const lines: CartLine[] = [{ product: kg, qty: 1, discount: null }];
    expect(setLineQty(lines, "x", 0.3333)[0].qty).toBe(0.333);
    expect(setLineQty([{ product: piece, qty: 1, discount: null }], "x", 2.7)[0].qty).toBe(2);
  });
});

describe("discount text", () => {
  it.each([
    ["empty is no discount", "", null],
    ["Arabic-Indic with the Arabic decimal sign", "٠٫٥", null],
    ["negative says why", "-1", "الخصم لا يكون سالباً — اكتب مبلغاً موجباً أو اتركه فارغاً."],
    ["letters", "abc", "أدخل أرقاماً فقط — الأحرف غير مقبولة"],
  ])("%s", (_n, text, error) => {
    expect(discountTextError(text)).toBe(error);
  });
});

describe("stock left beside a line", () => {
  it.each([
    ["asks for more than there is", p({ track_stock: true, warehouse_qty: 2 }), 3, 2],
    ["nothing left", p({ track_stock: true, warehouse_qty: -1 }), 1, 0],
    ["enough", p({ track_stock: true, warehouse_qty: 3 }), 3, null],
    ["untracked", p({ track_stock: false, warehouse_qty: 0 }), 5, null],
  ])("%s", (_n, product, qty, left) => {
    expect(stockShort({ product, qty, discount: null })).toBe(left);
  });
});

describe("stock marks", () => {
  it.each([
    [p({ track_stock: true, warehouse_qty: 0 }), true, null],
    [p({ track_stock: true, warehouse_qty: null, stock_qty: 3 }), false, null],
    [p({ track_stock: true, warehouse_qty: 4 }), false, "بقي 4"],
    [p({ track_stock: false, warehouse_qty: 0 }), false, null],
  ])("%#", (product, soldOut, low) => {
    expect(isSoldOut(product)).toBe(soldOut);
    expect(lowStockText(product)).toBe(low);
  });
});

describe("filterProducts", () => {
  const products = [
    p({ id: "1", name: "Juice", name_ar: "عصير برتقال", code: "J-1", category: "مشروبات" }),
    p({ id: "2", name: "Tea", name_ar: "شاي أخضر", barcode: "6251234", category: "مشروبات" }),
    p({ id: "3", name: "Bread", name_ar: "خبز مدوّر", category: "مخبوزات" }),
  ];
  const index = buildSearchIndex(products);
  it.each([
    ["Arabic with alef form", "اخضر", "", ["2"]],
    ["diacritics in query", "عَصِير", "", ["1"]],
    ["Arabic-Indic digits hit the barcode", "٦٢٥١", "", ["2"]],
    ["code, case-insensitive", "j-1", "", ["1"]],
    ["category", "", "مشروبات", ["1", "2"]],
    ["category and search", "خبز", "مشروبات", []],
  ])("%s", (_n, q, cat, ids) => {
    expect(filterProducts(index, q, cat).map((x) => x.id)).toEqual(ids);
  });
});
