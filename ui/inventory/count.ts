// Stock counts and transfers: count-sheet rows and the printed sheet,
// differences and their cost effect, the count request, transfer checks.
import { a4Context, a4Page, headerHtml, type Party } from "../printing/a4";
import { registerRenderer, type PrintDocument } from "../printing/document";
import { esc } from "../printing/escape";
import { normalizeArabic } from "../lib/search";
import { formatDate } from "../lib/dates";
import { round3, toAmount } from "../sales/money";

export type InvProduct = {
  id: string;
  name?: string | null;
  name_ar?: string | null;
  code?: string | null;
  barcode?: string | null;
  unit?: string | null;
  category?: string | null;
  cost_price?: number | null;
  stock_qty?: number | null;
  track_stock?: boolean | null;
  type?: string | null;
  is_active?: boolean | null;
  price?: unknown;
  price_gross?: unknown;
  tax_rate?: unknown;
};

export type StockLevel = { product_id: string; product_name?: string; product_name_ar?: string; product_code?: string; quantity: number };
export type Warehouse = { id: string; name: string; is_active: boolean; is_default: boolean };

export const MAIN_WAREHOUSE_AR = "المستودع الرئيسي";

export function isCountedStock(p: InvProduct): boolean {
  return p.track_stock === true && p.type !== "service";
}

export function displayName(p: { name?: string | null; name_ar?: string | null }): string {
  return (p.name_ar ?? "").trim() || (p.name ?? "").trim();
}

/** 3 decimals at most: 2.5, 7, 0.125. */
export function qtyText(x: unknown): string {
  const r = round3(toAmount(x));
  if (Number.isInteger(r)) return String(r);
  return r.toFixed(3).replace(/0+$/, "").replace(/\.$/, "");
}

export function roundQty(x: number): number {
  return Math.round(x * 1000) / 1000;
}

const collator = new Intl.Collator("ar", { numeric: true, sensitivity: "base" });

export function categoriesOf(products: readonly InvProduct[]): string[] {
  const set = new Set<string>();
  for (const p of products) if (isCountedStock(p) && p.category?.trim()) set.add(p.category.trim());
  return [...set].sort(collator.compare);
}

export type SheetRow = { product_id: string; code: string | null; name: string; unit: string | null; category: string | null; system_qty: number };

/** Quantities per product: a warehouse's stock levels, or the products' own with one warehouse. */
export function quantitiesOf(products: readonly InvProduct[], levels: readonly StockLevel[] | null): Map<string, number> {
  const m = new Map<string, number>();
  if (levels) for (const l of levels) m.set(l.product_id, toAmount(l.quantity));
  else for (const p of products) m.set(p.id, toAmount(p.stock_qty));
  return m;
}

export function sheetRows(
  products: readonly InvProduct[],
  quantities: Map<string, number>,
  opts: { category?: string | null; onlyInStock?: boolean } = {},
): SheetRow[] {
  const rows: SheetRow[] = [];
  for (const p of products) {
    if (!isCountedStock(p)) continue;
    const qty = round3(quantities.get(p.id) ?? 0);
    if (p.is_active === false && qty === 0) continue;
    if (opts.category && (p.category ?? "").trim() !== opts.category.trim()) continue;
    if (opts.onlyInStock && !(qty > 0)) continue;
    rows.push({
      product_id: p.id,
      code: p.code?.trim() || null,
      name: displayName(p),
      unit: p.unit?.trim() || null,
      category: p.category?.trim() || null,
      system_qty: qty,
    });
  }
  return rows.sort((a, b) => collator.compare(a.name, b.name));
}

// ---------------------------------------------------------------------------
// The printed count sheet

export type CountSheetData = {
  warehouse_name: string | null;
  category: string | null;
  blind: boolean;
  only_in_stock: boolean;
  date: string;
  company?: Party | null;
  rows: Array<{ code: string | null; name: string; unit: string | null; system_qty: number }>;
  footer_note?: string;
};

const SHEET_CSS = [
  `table.sheet{width:100%;border-collapse:collapse;margin-top:12px;font-size:12px}`,
  `table.sheet thead{display:table-header-group}`,
  `table.sheet tr{break-inside:avoid;page-break-inside:avoid;height:36px}`,
  `table.sheet th,table.sheet td{border:1px solid #d1d5db;padding:4px 6px;text-align:start}`,
  `table.sheet th{background:#f3f4f6}`,
  `td.nm{font-weight:700;width:34%}td.blank{width:19%}td.n{text-align:end;white-space:nowrap}`,
  `.meta-line{font-size:13px;margin-top:4px}.blind-note{margin-top:6px;font-weight:700}`,
  `.sig3{display:grid;grid-template-columns:repeat(3,1fr);gap:24px;margin-top:48px}.sig3 div{border-top:1px solid #6b7280;padding-top:6px;text-align:center;font-size:12px}`,
].join("\n");

export function countSheetHtml(doc: PrintDocument<CountSheetData>, origin: string): string {
  const ctx = a4Context("inventory_count_sheet", doc.config);
  const d = doc.data;
  const rows = d.rows ?? [];
  const withCode = rows.some((r) => r.code);
  const withUnit = rows.some((r) => r.unit);
  const head = ["#", ...(withCode ? ["الرمز"] : []), "المنتج", ...(withUnit ? ["الوحدة"] : []), ...(d.blind ? [] : ["الكمية الدفترية"]), "الكمية الفعلية", "ملاحظات"];
  const body = rows.length
    ? rows
        .map(
          (r, i) =>
            `<tr><td class="n">${i + 1}</td>${withCode ? `<td><span class="num">${esc(r.code ?? "")}</span></td>` : ""}<td class="nm">${esc(r.name)}</td>` +
            `${withUnit ? `<td>${esc(r.unit ?? "")}</td>` : ""}${d.blind ? "" : `<td class="n"><span class="num">${esc(qtyText(r.system_qty))}</span></td>`}` +
            `<td class="blank"></td><td class="blank"></td></tr>`,
        )
        .join("")
    : `<tr><td colspan="${head.length}" style="text-align:center">لا توجد بيانات</td></tr>`;
  const notes = [
    d.blind ? `<div class="blind-note">جرد أعمى: الكميات الدفترية غير ظاهرة</div>` : "",
    d.only_in_stock ? `<div class="blind-note">المنتجات ذات الرصيد فقط</div>` : "",
  ].join("");
  const content =
    headerHtml(ctx, { company: d.company, titleWord: "قائمة جرد", refLabel: "عدد المنتجات", ref: String(rows.length), dates: [{ label: "تاريخ الجرد", value: formatDate(d.date) }] }) +
    `<div class="meta-line">المستودع: ${esc(d.warehouse_name || "كل المستودعات")}</div><div class="meta-line">الفئة: ${esc(d.category || "-")}</div>${notes}` +
    `<table class="sheet"><thead><tr>${head.map((h) => `<th>${esc(h)}</th>`).join("")}</tr></thead><tbody>${body}</tbody></table>` +
    `<div class="sig3 keep" data-keep><div>تم الجرد بواسطة</div><div>راجعه</div><div>اعتمده</div></div>` +
    (d.footer_note ? `<div class="meta-line" style="margin-top:16px;text-align:center">${esc(d.footer_note)}</div>` : "");
  return a4Page(ctx, { title: "قائمة جرد" + (d.warehouse_name ? " - " + d.warehouse_name : ""), origin, content, css: SHEET_CSS });
}

registerRenderer("inventory_count_sheet", { letterhead: false, render: (doc, origin) => countSheetHtml(doc as PrintDocument<CountSheetData>, origin) });

// ---------------------------------------------------------------------------
// Count entry

export type CountEntry = { product_id: string; name: string; code: string; name_en: string; book: number };

export function difference(counted: number, book: number): number {
  return roundQty(counted - book);
}

export function parseCount(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t.replace(/[٠-٩]/g, (c) => String(c.charCodeAt(0) - 0x660)));
  return Number.isFinite(n) && n >= 0 ? n : null;
}

export function matchesEntry(e: CountEntry, query: string): boolean {
  const q = normalizeArabic(query);
  if (!q) return true;
  return normalizeArabic([e.name, e.name_en, e.code].join(" ")).includes(q);
}

export type CountSummary = { counted: number; withDifference: number; costEffect: number };

export function countSummary(entries: readonly CountEntry[], counts: ReadonlyMap<string, number>, costs: ReadonlyMap<string, number>): CountSummary {
  let counted = 0;
  let withDifference = 0;
  let cost = 0;
  for (const e of entries) {
    const c = counts.get(e.product_id);
    if (c === undefined) continue;
    counted++;
    const d = difference(c, e.book);
    if (d !== 0) {
      withDifference++;
      cost += d * (costs.get(e.product_id) ?? 0);
    }
  }
  return { counted, withDifference, costEffect: round3(cost) };
}

/** Every counted product, with the book quantity it was compared with. */
export function countRequest(id: string, warehouseId: string, entries: readonly CountEntry[], counts: ReadonlyMap<string, number>, notes: string) {
  const lines = entries
    .filter((e) => counts.has(e.product_id))
    .map((e) => ({ product_id: e.product_id, counted: counts.get(e.product_id)!, book_qty: e.book }));
  return { id, warehouse_id: warehouseId, lines, ...(notes.trim() ? { notes: notes.trim() } : {}) };
}

export function countPostedText(adjusted: number): string {
  if (adjusted === 0) return "الجرد مطابق — لا فروقات";
  return "رُحّل الجرد: تغيّرت كمية " + (adjusted === 1 ? "منتج واحد" : adjusted + " منتجات");
}

// ---------------------------------------------------------------------------
// Transfers

export type TransferLine = { key: string; product: InvProduct | null; quantity: string };

export function transferProblem(from: string, to: string, lines: readonly TransferLine[]): string | null {
  if (!from || !to) return "اختر المستودعين";
  if (from === to) return "اختر مستودعين مختلفين";
  const chosen = lines.filter((l) => l.product);
  if (!chosen.length) return "أضف منتجاً";
  if (chosen.some((l) => !(Number(l.quantity) > 0))) return "أدخل الكميات";
  const ids = chosen.map((l) => l.product!.id);
  if (new Set(ids).size !== ids.length) return "منتج مكرر — اجمع كميته في سطر واحد";
  return null;
}

export function overStockWarning(line: TransferLine, available: number | undefined): string | null {
  if (!line.product || available === undefined) return null;
  const q = Number(line.quantity);
  if (!(q > available)) return null;
  return "الكمية من «" + displayName(line.product) + "» أكبر من المتوفر في المستودع المصدر؛ يُرفض التحويل إلا إذا كان البيع بالسالب مسموحاً.";
}
