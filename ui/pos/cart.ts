// Cart lines and cart figures of the till. The server records the sale from
// ids, quantities and discounts; these figures are what the cashier sees.
import { fils, fromFils, round3, toAmount } from "../sales/money";
import { lineFromGross, productGrossPrice } from "../sales/line-unit";
import { normalizeArabic } from "../lib/search";
import { parseNumericInput, QUANTITY_FIELD, QUANTITY_ZERO_AR } from "../lib/numeric-input";

export type PosProduct = {
  id: string;
  name: string;
  name_ar?: string | null;
  code?: string | null;
  barcode?: string | null;
  category?: string | null;
  price: number;
  price_gross?: number | string | null;
  tax_rate?: number | null;
  track_stock?: boolean;
  warehouse_qty?: number | null;
  stock_qty?: number | null;
  /** Sales unit ("kg", "م", …); measured units sell in fractions. */
  unit?: string | null;
  allow_fractional_qty?: boolean;
};

export type CartLine = { product: PosProduct; qty: number; discount: number | null };

export type PricingMode = { registered: boolean; grossPricing: boolean };

export function pricingMode(company: { is_sales_tax_registered?: boolean; gross_pricing?: boolean } | null | undefined): PricingMode {
  const registered = company?.is_sales_tax_registered !== false;
  return { registered, grossPricing: registered && company?.gross_pricing === true };
}

export function hasStoredGross(p: PosProduct): boolean {
  const g = p.price_gross;
  if (g === null || g === undefined) return false;
  if (typeof g === "string" && g.trim() === "") return false;
  return Number.isFinite(typeof g === "number" ? g : Number(g));
}

export function isGrossLine(line: CartLine, mode: PricingMode): boolean {
  return mode.grossPricing && hasStoredGross(line.product);
}

export function lineRate(p: PosProduct, mode: PricingMode): number {
  return mode.registered ? toAmount(p.tax_rate) : 0;
}

export type LineFigures = { gross: number; discount: number; lineTotal: number; tax: number; shown: number; grossLine: boolean };

export function lineFigures(line: CartLine, mode: PricingMode): LineFigures {
  const rate = lineRate(line.product, mode);
  const wanted = line.discount !== null && line.discount > 0 ? line.discount : 0;
  let gross: number, discount: number, lineTotal: number, tax: number;
  const grossLine = isGrossLine(line, mode);
  if (grossLine) {
    const unit = productGrossPrice(line.product);
    const inclusiveDiscount = Math.min(Math.max(wanted, 0), round3(unit * line.qty));
    const g = lineFromGross({ grossUnit: unit, qty: line.qty, discountGross: inclusiveDiscount, rate });
    discount = g.discount;
    lineTotal = g.line_total;
    tax = g.tax_amount;
    gross = round3(lineTotal + discount);
  } else {
    gross = round3(toAmount(line.product.price) * line.qty);
    discount = round3(Math.min(wanted, gross));
    lineTotal = round3(gross - discount);
    tax = round3((lineTotal * rate) / 100);
  }
  const shown = mode.grossPricing ? round3(lineTotal + tax) : lineTotal;
  return { gross, discount, lineTotal, tax, shown, grossLine };
}

export type CartFigures = { subtotal: number; discount: number; tax: number; total: number; count: number };

export function cartFigures(lines: readonly CartLine[], mode: PricingMode): CartFigures {
  let subtotal = 0;
  let discount = 0;
  let tax = 0;
  let net = 0;
  let count = 0;
  for (const line of lines) {
    const f = lineFigures(line, mode);
    subtotal += fils(f.gross);
    discount += fils(f.discount);
    tax += fils(f.tax);
    net += fils(f.lineTotal);
    count += line.qty;
  }
  return { subtotal: fromFils(subtotal), discount: fromFils(discount), tax: fromFils(tax), total: fromFils(net + tax), count };
}

export function unitShown(p: PosProduct, mode: PricingMode): number {
  return mode.grossPricing ? productGrossPrice(p) : toAmount(p.price);
}

export function discountTooLarge(line: CartLine, mode: PricingMode): boolean {
  if (line.discount === null || !(line.discount > 0)) return false;
  const value = isGrossLine(line, mode)
    ? round3(productGrossPrice(line.product) * line.qty)
    : toAmount(line.product.price) * line.qty;
  return line.discount > value + 0.0005;
}

export function discountLabel(line: CartLine, mode: PricingMode): string {
  if (isGrossLine(line, mode)) return "خصم شامل الضريبة (د.أ)";
  if (mode.grossPricing) return "خصم قبل الضريبة (د.أ)";
  return "خصم (د.أ)";
}

export function addToCart(lines: readonly CartLine[], product: PosProduct): CartLine[] {
  const at = lines.findIndex((l) => l.product.id === product.id);
  if (at < 0) return [...lines, { product, qty: 1, discount: null }];
  return lines.map((l, i) => (i === at ? { ...l, qty: l.qty + 1 } : l));
}

// Units that are measured rather than counted: their quantities may have
// up to 3 decimals. Everything else sells in whole pieces.
const MEASURED_UNITS = new Set(["kg", "g", "l", "ml", "m", "cm", "كغ", "كغم", "كيلو", "غم", "غرام", "لتر", "مل", "م", "متر", "سم"]);

export function allowsFractionalQty(p: PosProduct): boolean {
  if (p.allow_fractional_qty === true) return true;
  return typeof p.unit === "string" && MEASURED_UNITS.has(p.unit.trim().toLowerCase());
}

export const QTY_WHOLE_AR = "هذا المنتج يُباع بالقطعة — اكتب عدداً صحيحاً.";
export const QTY_MAX = 1_000_000;

/** A typed quantity: Arabic-Indic digits and decimals where the unit allows them. */
export function readQty(text: string, p: PosProduct): { qty: number; error: null } | { qty: null; error: string } {
  // Above the limit is refused with the limit, not quietly cut down to it.
  const read = parseNumericInput(text, { ...QUANTITY_FIELD, max: QTY_MAX });
  if (read.message) return { qty: null, error: read.message };
  if (read.value === null || !(read.value > 0)) return { qty: null, error: QUANTITY_ZERO_AR };
  if (!allowsFractionalQty(p) && !Number.isInteger(read.value)) return { qty: null, error: QTY_WHOLE_AR };
  return { qty: read.value, error: null };
}

/** The stock left when a tracked line asks for more than there is, else null. */
export function stockShort(line: CartLine): number | null {
  if (line.product.track_stock !== true) return null;
  const left = stockQty(line.product);
  return line.qty > left ? Math.max(0, left) : null;
}

export function stockShortText(left: number): string {
  return left > 0 ? "المتوفر " + left + " فقط" : "نفد من المخزون";
}

export function setLineQty(lines: readonly CartLine[], productId: string, qty: number): CartLine[] {
  const line = lines.find((l) => l.product.id === productId);
  const q = line && allowsFractionalQty(line.product) ? Math.round(qty * 1000) / 1000 : Math.floor(qty);
  if (!(q > 0) || !Number.isFinite(q)) return lines.filter((l) => l.product.id !== productId);
  return lines.map((l) => (l.product.id === productId ? { ...l, qty: q } : l));
}

export function setLineDiscount(lines: readonly CartLine[], productId: string, discount: number | null): CartLine[] {
  return lines.map((l) => (l.product.id === productId ? { ...l, discount } : l));
}

// ---------------------------------------------------------------------------
// Stock marks and the product grid search

export function stockQty(p: PosProduct): number {
  return toAmount(p.warehouse_qty ?? p.stock_qty ?? 0);
}

export function isSoldOut(p: PosProduct): boolean {
  return p.track_stock === true && stockQty(p) <= 0;
}

export function lowStockText(p: PosProduct): string | null {
  if (p.track_stock !== true || isSoldOut(p)) return null;
  if (p.warehouse_qty === null || p.warehouse_qty === undefined) return null;
  const q = toAmount(p.warehouse_qty);
  return q <= 5 ? "بقي " + q : null;
}

export type SearchEntry = { product: PosProduct; hay: string };

// Normalised once per bootstrap so each keystroke is a plain substring scan.
export function buildSearchIndex(products: readonly PosProduct[]): SearchEntry[] {
  return products.map((product) => ({
    product,
    hay: normalizeArabic([product.name_ar, product.name, product.code, product.barcode].filter(Boolean).join(" ")),
  }));
}

export const ALL_CATEGORIES = "";

export function filterProducts(index: readonly SearchEntry[], query: string, category: string): PosProduct[] {
  const q = normalizeArabic(query);
  const out: PosProduct[] = [];
  for (const e of index) {
    if (category && e.product.category !== category) continue;
    if (q && !e.hay.includes(q)) continue;
    out.push(e.product);
  }
  return out;
}

export const GRID_PAGE = 120;
