// Document totals of the editor with the per-rate tax breakdown, and the
// per-line tax breakdown of printed documents. Tax is rounded to the fil per
// line whether or not the document has a discount, so the preview always
// equals the saved document.
import { fils, fromFils, isBlank, round3, toAmount } from "./money";
import { discountResult, documentDiscountFils, validDiscount, type Discount, type DiscountFils, type DiscountResult } from "./discounts";
import { formatMoney } from "./money-format";

export type TaxCategory = "standard" | "zero" | "exempt";

/** The editor line fields the totals read. */
export interface EditorLine {
  description?: string | null;
  product_id?: string | null;
  quantity?: unknown;
  unit_price?: unknown;
  tax_rate?: unknown;
  disc_type?: string | null;
  disc_value?: unknown;
  /** `zero_rated` or `exempt` for a 0 % line. */
  tax_category?: string | null;
  zero_rated?: boolean;
  /** Purchases: the line's discount percent. */
  discount_percent?: unknown;
}

export type TotalsMode = "sales" | "purchases";

export interface TotalsOptions {
  isExport?: boolean;
  registered?: boolean;
  invoiceDiscount?: unknown;
}

export interface RateRow {
  key: string;
  category: TaxCategory;
  rate: number;
  label: string;
  base: number;
  tax: number;
}

export interface TotalsLine {
  /** Position of the line in the editor's list. */
  index: number;
  net: number;
  discount: number;
  tax: number;
}

export interface DocumentTotals {
  lines: TotalsLine[];
  gross: number;
  discount: number;
  subtotal: number;
  tax: number;
  total: number;
  /** The discount engine's result when any discount exists. */
  disc: DiscountResult | null;
  breakdown: RateRow[];
}

function counts(line: EditorLine): boolean {
  return (typeof line.description === "string" && line.description.trim() !== "") || !!line.product_id;
}

/** The line discount of an editor line in the engine's shape; type defaults to percent. */
export function editorLineDiscount(line: EditorLine): { type: string; value: unknown } | null {
  if (line.disc_value === undefined || line.disc_value === null) return null;
  return { type: line.disc_type || "percent", value: line.disc_value };
}

/** The lines the editor checks with `validateDiscounts`: absent quantity 0, empty price 0, percent by default. */
export function discountCheckLines(lines: readonly EditorLine[]): Array<{ quantity: unknown; unit_price: unknown; tax_rate: unknown; discount: unknown }> {
  return lines.map((l) => ({
    quantity: l.quantity ?? 0,
    unit_price: l.unit_price === undefined || l.unit_price === null || l.unit_price === "" ? 0 : l.unit_price,
    tax_rate: l.tax_rate,
    discount: editorLineDiscount(l),
  }));
}

/** The valid line discount of an editor line, read without building an object for an empty one. */
function editorDiscount(line: EditorLine): Discount | null {
  const v = line.disc_value;
  if (v === undefined || v === null || v === "") return null;
  return validDiscount({ type: line.disc_type || "percent", value: v });
}

export function taxCategory(line: EditorLine, rate: number, isExport: boolean): TaxCategory {
  if (rate > 0) return "standard";
  if (isExport || line.zero_rated === true || line.tax_category === "zero_rated") return "zero";
  return "exempt";
}

export function rateLabel(category: TaxCategory, rate: number): string {
  if (category === "standard") return `الضريبة العامة على المبيعات ${rate}%`;
  return category === "zero" ? "نسبة صفرية 0%" : "معفاة 0%";
}

function purchasePercent(line: EditorLine): number {
  if (line.discount_percent !== undefined) return toAmount(line.discount_percent);
  return (line.disc_type ?? "percent") === "percent" ? toAmount(line.disc_value) : 0;
}

export function computeDocumentTotals(lines: readonly EditorLine[], mode: TotalsMode, options: TotalsOptions = {}): DocumentTotals {
  const registered = options.registered ?? true;
  const isExport = options.isExport ?? false;
  const counted: EditorLine[] = [];
  const indexes: number[] = [];
  for (let i = 0; i < lines.length; i++) {
    if (counts(lines[i])) {
      counted.push(lines[i]);
      indexes.push(i);
    }
  }
  const k = counted.length;
  let grossF: number[], netF: number[], taxF: number[];
  let engine: DiscountFils | null = null;
  if (mode === "sales") {
    const r = documentDiscountFils(counted, options.invoiceDiscount, editorDiscount);
    engine = r.any ? r : null;
    grossF = r.gross;
    netF = r.net;
    taxF = r.tax;
  } else {
    grossF = new Array<number>(k);
    netF = new Array<number>(k);
    taxF = new Array<number>(k);
    for (let i = 0; i < k; i++) {
      const line = counted[i];
      grossF[i] = fils(toAmount(line.quantity) * round3(toAmount(line.unit_price)));
      netF[i] = fils((grossF[i] / 1000) * (1 - purchasePercent(line) / 100));
      taxF[i] = fils(((netF[i] / 1000) * toAmount(line.tax_rate)) / 100);
    }
  }

  let sumGross = 0, sumNet = 0, sumTax = 0;
  const outLines = new Array<TotalsLine>(k);
  type Bucket = { category: TaxCategory; rate: number; baseF: number; taxF: number };
  const byRate = new Map<number, Partial<Record<TaxCategory, Bucket>>>();
  for (let i = 0; i < k; i++) {
    sumGross += grossF[i];
    sumNet += netF[i];
    sumTax += taxF[i];
    outLines[i] = { index: indexes[i], net: netF[i] / 1000, discount: (grossF[i] - netF[i]) / 1000, tax: taxF[i] / 1000 };
    if (!registered) continue;
    const rate = toAmount(counted[i].tax_rate);
    const category = taxCategory(counted[i], rate, isExport);
    let perCategory = byRate.get(rate);
    if (!perCategory) byRate.set(rate, (perCategory = {}));
    const entry = (perCategory[category] ??= { category, rate, baseF: 0, taxF: 0 });
    entry.baseF += netF[i];
    entry.taxF += taxF[i];
  }
  const buckets = [...byRate.values()].flatMap((per) => Object.values(per) as Bucket[]);
  const breakdown = buckets
    .map((e) => ({ key: e.category + ":" + e.rate, category: e.category, rate: e.rate, label: rateLabel(e.category, e.rate), base: fromFils(e.baseF), tax: fromFils(e.taxF) }))
    .sort((a, b) => b.rate - a.rate || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));

  const totals: DocumentTotals = {
    lines: outLines,
    gross: fromFils(sumGross),
    discount: fromFils(sumGross - sumNet),
    subtotal: fromFils(sumNet),
    tax: fromFils(sumTax),
    total: fromFils(sumNet + sumTax),
    disc: null,
    breakdown,
  };
  if (engine) {
    // The engine's per-line amounts in dinars are built on first use: the
    // editor recomputes on every keystroke but reads them far less often.
    const fromEngine = engine;
    let built: DiscountResult | null = null;
    Object.defineProperty(totals, "disc", { enumerable: true, get: () => (built ??= discountResult(fromEngine)) });
  }
  return totals;
}

export interface SummaryRow {
  label: string;
  /** Amount to show; null for a text-only row. */
  amount: number | null;
  kind: "gross" | "discount" | "subtotal" | "tax" | "note" | "total";
}

export const NOT_REGISTERED_NOTE_AR = "الشركة غير مسجّلة بضريبة المبيعات — لا ضريبة على البنود.";

/** The rows of the totals summary under the editor. */
export function summaryRows(totals: DocumentTotals, registered: boolean, totalLabel = "الإجمالي"): SummaryRow[] {
  const rows: SummaryRow[] = [];
  if (totals.disc) {
    rows.push({ label: "الإجمالي قبل الخصم", amount: totals.disc.gross, kind: "gross" });
    rows.push({ label: "الخصم", amount: -totals.disc.discount, kind: "discount" });
    rows.push({ label: "الصافي قبل الضريبة", amount: totals.subtotal, kind: "subtotal" });
  } else {
    rows.push({ label: "المجموع قبل الضريبة", amount: totals.subtotal, kind: "subtotal" });
  }
  if (!registered) {
    rows.push({ label: NOT_REGISTERED_NOTE_AR, amount: null, kind: "note" });
  } else if (totals.breakdown.length === 0) {
    rows.push({ label: "الضريبة", amount: 0, kind: "tax" });
  } else {
    for (const r of totals.breakdown) {
      const sep = r.rate > 0 ? " على " : " · ";
      rows.push({ label: `${r.label}${sep}${formatMoney(r.base)}`, amount: r.tax, kind: "tax" });
    }
  }
  rows.push({ label: totalLabel, amount: totals.total, kind: "total" });
  return rows;
}

/** The document discount of a saved record, restored only when its lines really carry a discount. */
export function restoredDocumentDiscount(record: {
  discount_type?: unknown;
  discount_value?: unknown;
  lines?: ReadonlyArray<{ discount_amount?: unknown }>;
}): { type: string; value: unknown } | null {
  const total = (record.lines ?? []).reduce((a, l) => a + Math.max(0, fils(toAmount(l.discount_amount))), 0);
  if (total <= 0) return null;
  return { type: String(record.discount_type ?? "percent"), value: record.discount_value };
}

export interface PrintedLine {
  quantity?: unknown;
  unit_price?: unknown;
  tax_rate?: unknown;
  line_total?: unknown;
  tax_amount?: unknown;
}

export interface LineBreakdown {
  unitNet: number;
  rate: number;
  tax: number;
  unitGross: number;
  gross: number;
}

function finite(v: unknown): number | null {
  if (isBlank(v)) return null;
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : null;
}

/**
 * Per-line tax breakdown for printed documents. With stored amounts the line
 * total is after its discount, so both unit prices are taken from the line's
 * amounts: unit before tax and unit after tax are then on the same basis.
 */
export function lineTaxBreakdown(line: PrintedLine, stored: boolean): LineBreakdown {
  const q = toAmount(line.quantity);
  const u = toAmount(line.unit_price);
  const r = finite(line.tax_rate) ?? 0;
  const storedNet = stored ? finite(line.line_total) : null;
  const net = storedNet ?? q * u;
  const gross = storedNet !== null ? net + toAmount(line.tax_amount) : net * (1 + r / 100);
  if (q === 0) return { unitNet: u, rate: r, tax: gross - net, unitGross: u * (1 + r / 100), gross };
  return { unitNet: net / q, rate: r, tax: gross - net, unitGross: gross / q, gross };
}
