// The printed inventory documents: the stock sheet for counting at weighted
// average cost, and the inventory report (valuation or counts and
// adjustments). Builders are pure; every cell text goes through esc().
import { a4Context, a4Page, footerBarHtml, headerHtml, moneyCur, num, type Party } from "../../printing/a4";
import { registerRenderer, type PrintDocument } from "../../printing/document";
import { esc } from "../../printing/escape";
import { formatDate } from "../../lib/dates";
import { qtyText } from "../../inventory/count";
import { fils, fromFils, toAmount } from "../../sales/money";
import { formatMoney } from "../../sales/money-format";
import { stockTotals, type StockFilters, type StockRow } from "./stock-sheet";

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export const COST_BASIS_AR = "بمتوسط التكلفة المرجّح للمنتج";
export const STOCK_SHEET_SIGNATURES = ["أمين المستودع", "المحاسب", "المدير"] as const;

// ---------------------------------------------------------------------------
// Stock sheet

export type StockSheetDocData = {
  title: string;
  warehouse_name: string;
  as_of: string;
  cost_basis: string;
  filters: string[];
  currency: string;
  rows: Array<{ code: string; barcode: string; name: string; unit: string; category: string; quantity: number; unit_cost: number; value: number }>;
  totals: { value: number; items: number; negatives: number; zeros: number };
  company?: Party | null;
};

/** The filters in force, as the summary sheet names them. */
export function activeFilters(f: StockFilters): string[] {
  return [...(f.category ? [`الفئة: ${f.category}`] : []), ...(f.search.trim() ? [`بحث: ${f.search.trim()}`] : []), ...(!f.includeZero ? ["دون المنتجات بكمية صفر"] : [])];
}

export function stockSheetDocData(
  rows: readonly StockRow[],
  ctx: { warehouse: string; asOf: string; filters: StockFilters; currency: string; company?: Party | null },
): StockSheetDocData {
  return {
    title: "كشف الجرد اللحظي",
    warehouse_name: ctx.warehouse,
    as_of: ctx.asOf,
    cost_basis: COST_BASIS_AR,
    filters: activeFilters(ctx.filters),
    currency: ctx.currency,
    rows: rows.map((r) => ({ code: r.code, barcode: r.barcode, name: r.name, unit: r.unit, category: r.category, quantity: r.quantity, unit_cost: r.unitCost, value: r.value })),
    totals: stockTotals(rows),
    company: ctx.company ?? null,
  };
}

const SHEET_CSS = [
  `.meta-line{font-size:12px;margin-top:4px}`,
  `table.inv{width:100%;border-collapse:collapse;margin-top:12px;font-size:11px}`,
  `table.inv thead{display:table-header-group}`,
  `table.inv tr{break-inside:avoid;page-break-inside:avoid}`,
  `table.inv th,table.inv td{border:1px solid #d1d5db;padding:4px 6px;text-align:start;overflow-wrap:anywhere}`,
  `table.inv th{background:#f3f4f6}`,
  `table.inv td.n,table.inv th.n{text-align:end;white-space:nowrap}`,
  `table.inv td.blank{width:11%}`,
  `table.inv tfoot td{background:#f3f4f6;font-weight:700}`,
  `.sig3{display:grid;grid-template-columns:repeat(3,1fr);gap:24px;margin-top:48px}.sig3 div{border-top:1px solid #6b7280;padding-top:6px;text-align:center;font-size:12px}`,
].join("\n");

const amountCell = (x: unknown) => `<td class="n">${num(formatMoney(toAmount(x)))}</td>`;
const qtyCell = (x: unknown) => `<td class="n">${num(qtyText(x))}</td>`;

function table(head: Array<[string, boolean]>, body: string[], foot = ""): string {
  const rows = body.length ? body.join("") : `<tr><td colspan="${head.length}" style="text-align:center">لا توجد بيانات</td></tr>`;
  return (
    `<table class="inv"><thead><tr>${head.map(([h, n]) => `<th${n ? ' class="n"' : ""}>${esc(h)}</th>`).join("")}</tr></thead>` +
    `<tbody>${rows}</tbody>${foot ? `<tfoot>${foot}</tfoot>` : ""}</table>`
  );
}

export function stockSheetHtml(doc: PrintDocument<StockSheetDocData>, origin: string): string {
  const ctx = a4Context("inventory_stock_sheet", doc.config);
  const d = doc.data;
  const rows = d.rows ?? [];
  const barcodes = rows.some((r) => r.barcode);
  const head: Array<[string, boolean]> = [
    ["#", true], ["الرمز", false], ...(barcodes ? ([["الباركود", false]] as Array<[string, boolean]>) : []), ["المنتج", false], ["الوحدة", false],
    ["الكمية بالنظام", true], ["تكلفة الوحدة", true], ["القيمة", true], ["الكمية الفعلية", false], ["الفرق", false],
  ];
  const body = rows.map(
    (r, i) =>
      `<tr><td class="n">${i + 1}</td><td>${num(r.code)}</td>${barcodes ? `<td>${num(r.barcode)}</td>` : ""}<td>${esc(r.name)}</td><td>${esc(r.unit)}</td>` +
      `${qtyCell(r.quantity)}${amountCell(r.unit_cost)}${amountCell(r.value)}<td class="blank"></td><td class="blank"></td></tr>`,
  );
  const valueAt = head.findIndex(([h]) => h === "القيمة");
  const foot = rows.length
    ? `<tr><td colspan="${valueAt}">المجموع</td>${amountCell(d.totals.value)}<td colspan="${head.length - valueAt - 1}"></td></tr>`
    : "";
  const t = d.totals;
  const content =
    headerHtml(ctx, { company: d.company, titleWord: d.title, refLabel: "المستودع", ref: d.warehouse_name, dates: [{ label: "كما في", value: d.as_of }] }) +
    `<div class="meta-line">${esc(d.cost_basis)} · العملة: ${esc(d.currency)}</div>` +
    (d.filters.length ? `<div class="meta-line">${d.filters.map(esc).join(" · ")}</div>` : "") +
    `<div class="meta-line">قيمة المخزون ${moneyCur(t.value, d.currency)} · عدد المنتجات ${num(String(t.items))} · بكمية سالبة ${num(String(t.negatives))} · بكمية صفر ${num(String(t.zeros))}</div>` +
    table(head, body, foot) +
    `<div class="sig3 keep">${STOCK_SHEET_SIGNATURES.map((s) => `<div>${esc(s)}</div>`).join("")}</div>` +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: d.title + " - " + d.warehouse_name, origin, content, css: SHEET_CSS });
}

// ---------------------------------------------------------------------------
// Inventory report

export type InventoryReportData = {
  sections: Array<"valuation" | "counts">;
  warehouse_name: string;
  date: string;
  from_date: string | null;
  to_date: string | null;
  currency: string;
  valuation?: { rows: Array<{ code: string; name: string; unit: string; qty: number; cost: number; value: number }>; total_qty: number; total_value: number };
  counts?: {
    rows: Array<{ date: string; product: string; warehouse: string; kind: string; quantity: number; value: number }>;
    several_warehouses: boolean;
    surplus: number;
    shortage: number;
    net: number;
  };
  company?: Party | null;
};

type ReportCtx = { warehouse: string; date: string; currency: string; company?: Party | null };

/** Products holding a quantity, the most valuable first; totals summed in fils. */
export function valuationReportData(answer: unknown, ctx: ReportCtx): InventoryReportData {
  const rows = (Array.isArray(obj(answer).rows) ? (obj(answer).rows as unknown[]) : [])
    .map((raw) => {
      const r = obj(raw);
      const p = obj(r.product);
      return { code: str(p.code), name: str(p.name_ar) || str(p.name), unit: str(p.unit), qty: toAmount(r.quantity), cost: toAmount(r.cost), value: toAmount(r.value) };
    })
    .filter((r) => r.qty !== 0)
    .sort((a, b) => b.value - a.value || a.name.localeCompare(b.name, "ar"));
  const totalQty = Math.round(rows.reduce((t, r) => t + r.qty * 1000, 0)) / 1000;
  const totalValue = fromFils(rows.reduce((t, r) => t + fils(r.value), 0));
  return {
    sections: ["valuation"],
    warehouse_name: ctx.warehouse,
    date: ctx.date,
    from_date: null,
    to_date: null,
    currency: ctx.currency,
    valuation: { rows, total_qty: totalQty, total_value: totalValue },
    company: ctx.company ?? null,
  };
}

/** Count and adjustment movements of a period; surplus, shortage and net from the rounded values. */
export function countsReportData(answer: unknown, ctx: ReportCtx & { from: string; to: string }): InventoryReportData {
  const raw = Array.isArray(obj(answer).rows) ? (obj(answer).rows as unknown[]) : [];
  const rows = raw.map((x) => {
    const r = obj(x);
    return {
      date: str(r.date),
      product: str(r.product) || "منتج محذوف",
      warehouse: str(r.warehouse),
      kind: r.kind === "count" ? "جرد مستودع" : "تعديل رصيد",
      quantity: toAmount(r.quantity),
      value: toAmount(r.value),
    };
  });
  let surplus = 0;
  let shortage = 0;
  for (const r of rows) {
    const v = fils(r.value);
    if (v > 0) surplus += v;
    else shortage -= v;
  }
  return {
    sections: ["counts"],
    warehouse_name: ctx.warehouse,
    date: ctx.date,
    from_date: ctx.from,
    to_date: ctx.to,
    currency: ctx.currency,
    counts: { rows, several_warehouses: new Set(rows.map((r) => r.warehouse)).size > 1, surplus: fromFils(surplus), shortage: fromFils(shortage), net: fromFils(surplus - shortage) },
    company: ctx.company ?? null,
  };
}

export function inventoryReportHtml(doc: PrintDocument<InventoryReportData>, origin: string): string {
  const ctx = a4Context("inventory_report", doc.config);
  const d = doc.data;
  const parts: string[] = [];
  if (d.sections.includes("valuation") && d.valuation) {
    const v = d.valuation;
    const body = v.rows.map((r) => `<tr><td>${num(r.code)}</td><td>${esc(r.name)}</td><td>${esc(r.unit)}</td>${qtyCell(r.qty)}${amountCell(r.cost)}${amountCell(r.value)}</tr>`);
    const foot = v.rows.length ? `<tr><td colspan="3">المجموع</td>${qtyCell(v.total_qty)}<td></td>${amountCell(v.total_value)}</tr>` : "";
    parts.push(`<h3>تقييم المخزون</h3>` + table([["الرمز", false], ["المنتج", false], ["الوحدة", false], ["الكمية", true], ["التكلفة", true], ["القيمة", true]], body, foot));
  }
  if (d.sections.includes("counts") && d.counts) {
    const c = d.counts;
    const head: Array<[string, boolean]> = [["التاريخ", false], ["المنتج", false], ...(c.several_warehouses ? ([["المستودع", false]] as Array<[string, boolean]>) : []), ["النوع", false], ["الكمية", true], ["القيمة", true]];
    const body = c.rows.map(
      (r) => `<tr><td>${num(formatDate(r.date))}</td><td>${esc(r.product)}</td>${c.several_warehouses ? `<td>${esc(r.warehouse)}</td>` : ""}<td>${esc(r.kind)}</td>${qtyCell(r.quantity)}${amountCell(r.value)}</tr>`,
    );
    parts.push(
      `<h3>الجرد والتسويات</h3>` +
        `<div class="meta-line">الزيادة ${moneyCur(c.surplus, d.currency)} · العجز ${moneyCur(c.shortage, d.currency)} · الصافي ${moneyCur(c.net, d.currency)}</div>` +
        table(head, body),
    );
  }
  const title = d.sections.includes("counts") ? "الجرد والتسويات" : "تقييم المخزون";
  const period = d.from_date && d.to_date ? formatDate(d.from_date) + " → " + formatDate(d.to_date) : "";
  const content =
    headerHtml(ctx, {
      company: d.company,
      titleWord: title,
      refLabel: "المستودع",
      ref: d.warehouse_name,
      dates: [...(period ? [{ label: "الفترة", value: period }] : []), { label: "تاريخ التقرير", value: formatDate(d.date) }],
    }) +
    `<div class="meta-line">العملة: ${esc(d.currency)}</div>` +
    parts.join("") +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: title + " - " + d.warehouse_name, origin, content, css: SHEET_CSS });
}

registerRenderer("inventory_stock_sheet", { letterhead: false, render: (doc, origin) => stockSheetHtml(doc as PrintDocument<StockSheetDocData>, origin) });
registerRenderer("inventory_report", { letterhead: false, render: (doc, origin) => inventoryReportHtml(doc as PrintDocument<InventoryReportData>, origin) });
