// The stock sheet at weighted average cost: rows from the valuation answer,
// filters, sort, totals, and its two-sheet workbook for counting.
import { normalizeArabic } from "../../lib/search";
import { fils, fromFils, toAmount } from "../../sales/money";
import type { Cell, Sheet } from "../xlsx";

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export interface StockRow {
  id: string;
  code: string;
  barcode: string;
  name: string;
  unit: string;
  category: string;
  quantity: number;
  unitCost: number;
  value: number;
}

export type StockSort = "code" | "name" | "value";
export interface StockFilters {
  category: string;
  search: string;
  includeZero: boolean;
  sort: StockSort;
}
export const DEFAULT_STOCK_FILTERS: StockFilters = { category: "", search: "", includeZero: true, sort: "code" };

/** Active products, and inactive ones that still hold stock. */
export function stockRows(valuationRows: readonly unknown[]): StockRow[] {
  const out: StockRow[] = [];
  for (const raw of valuationRows) {
    const r = obj(raw);
    const p = obj(r.product);
    const quantity = toAmount(r.quantity);
    if (p.is_active === false && quantity === 0) continue;
    const value = toAmount(r.value);
    out.push({
      id: str(p.id ?? r.product_id),
      code: str(p.code),
      barcode: str(p.barcode),
      name: str(p.name_ar) || str(p.name),
      unit: str(p.unit),
      category: str(p.category_name ?? p.category),
      quantity,
      unitCost: r.cost !== undefined ? toAmount(r.cost) : quantity ? value / quantity : toAmount(p.cost),
      value,
    });
  }
  return out;
}

const collator = new Intl.Collator("ar", { numeric: true });

export function stockCategories(rows: readonly StockRow[]): string[] {
  return [...new Set(rows.map((r) => r.category).filter(Boolean))].sort(collator.compare);
}

export function filterStock(rows: readonly StockRow[], f: StockFilters): StockRow[] {
  const q = normalizeArabic(f.search);
  const kept = rows.filter(
    (r) =>
      (!f.category || r.category === f.category) &&
      (f.includeZero || r.quantity !== 0) &&
      (!q || [r.name, r.code, r.barcode].some((t) => normalizeArabic(t).includes(q))),
  );
  const byName = (a: StockRow, b: StockRow) => collator.compare(a.name, b.name);
  if (f.sort === "name") return kept.sort(byName);
  if (f.sort === "value") return kept.sort((a, b) => b.value - a.value || byName(a, b));
  return kept.sort((a, b) => {
    if (!!a.code !== !!b.code) return a.code ? -1 : 1;
    return (a.code && b.code ? collator.compare(a.code, b.code) : 0) || byName(a, b);
  });
}

export function stockTotals(rows: readonly StockRow[]) {
  return {
    value: fromFils(rows.reduce((t, r) => t + fils(r.value), 0)),
    items: rows.length,
    negatives: rows.filter((r) => r.quantity < 0).length,
    zeros: rows.filter((r) => r.quantity === 0).length,
  };
}

export interface StockSheetContext {
  warehouse: string;
  asOf: string;
  filters: StockFilters;
  /** Value per warehouse, for all warehouses when there are several. */
  byWarehouse?: Array<{ name: string; value: number }>;
}

/** The workbook: "كشف الجرد" for counting (barcode column only when some row has one), then "الملخص". */
export function stockSheetWorkbook(rows: readonly StockRow[], ctx: StockSheetContext): Sheet[] {
  const barcodes = rows.some((r) => r.barcode);
  const head = ["#", "الرمز", ...(barcodes ? ["الباركود"] : []), "المنتج", "الوحدة", "الكمية بالنظام", "تكلفة الوحدة", "القيمة", "الكمية الفعلية", "الفرق"];
  const at = (h: string) => head.indexOf(h);
  const body: Cell[][] = rows.map((r, i) => [i + 1, r.code, ...(barcodes ? [r.barcode] : []), r.name, r.unit, r.quantity, r.unitCost, r.value, null, null]);
  const totals = stockTotals(rows);
  const total: Cell[] = head.map(() => null);
  total[at("الرمز")] = "المجموع";
  total[at("القيمة")] = totals.value;
  const f = ctx.filters;
  const summary: Cell[][] = [
    ["البند", "القيمة"],
    ["التقرير", "كشف الجرد اللحظي"],
    ["المستودع", ctx.warehouse],
    ["كما في", ctx.asOf],
    ["أساس التكلفة", "بمتوسط التكلفة المرجّح للمنتج"],
    ...(f.category ? [[`الفئة: ${f.category}`, ""]] : []),
    ...(f.search ? [[`بحث: ${f.search}`, ""]] : []),
    ...(!f.includeZero ? [["دون المنتجات بكمية صفر", ""]] : []),
    ["قيمة المخزون", totals.value],
    ["عدد المنتجات", totals.items],
    ["بكمية سالبة", totals.negatives],
    ["بكمية صفر", totals.zeros],
    ...((ctx.byWarehouse ?? []).length > 1 ? ctx.byWarehouse!.map((w) => [`قيمة ${w.name}`, w.value] as Cell[]) : []),
  ];
  return [
    { name: "كشف الجرد", rows: [head, ...body, total], boldRows: [body.length + 1], moneyCols: [at("تكلفة الوحدة"), at("القيمة")] },
    { name: "الملخص", rows: summary },
  ];
}
