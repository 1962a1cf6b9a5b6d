// Line arithmetic from a tax-inclusive price (cashier lines and their
// refunds), and the note shown under an inclusive line in the editor.
import { isBlank, round3, toAmount } from "./money";
import { grossFromNet } from "./price-incl-tax";

export interface GrossLineInput {
  grossUnit: number;
  qty: number;
  /** Discount on the line, tax-inclusive. */
  discountGross?: number;
  rate: number;
}

export interface GrossLine {
  unit_price: number;
  line_total: number;
  tax_amount: number;
  gross_total: number;
  discount: number;
}

/** The tax is derived from the gross total, so line_total + tax_amount equals gross_total exactly. */
export function lineFromGross(input: GrossLineInput): GrossLine {
  // Unreadable inputs count as 0 (a text rate is read as a number), so one
  // bad field never turns the whole price into tax or the figures into NaN.
  const a = toAmount(input.grossUnit);
  const q = toAmount(input.qty);
  const c = toAmount(input.rate);
  const r = round3(toAmount(input.discountGross ?? 0));
  const m = round3(round3(a * q) - r);
  const l = c === 0 ? m : round3((m * 100) / (100 + c));
  const tax = round3(m - l);
  const netDiscount = c === 0 ? r : round3((r * 100) / (100 + c));
  const unit = q > 0 ? round3((l + netDiscount) / q) : round3(c === 0 ? a : (a * 100) / (100 + c));
  return { unit_price: unit, line_total: l, tax_amount: tax, gross_total: m, discount: netDiscount };
}

export interface PricedProduct {
  price?: unknown;
  price_gross?: unknown;
  tax_rate?: unknown;
}

function isFiniteValue(v: unknown): boolean {
  if (isBlank(v)) return false;
  return Number.isFinite(typeof v === "number" ? v : Number(v));
}

/** The tax-inclusive shelf price of a product. */
export function productGrossPrice(p: PricedProduct): number {
  if (isFiniteValue(p.price_gross)) return round3(toAmount(p.price_gross));
  return grossFromNet(toAmount(p.price), toAmount(p.tax_rate));
}

/**
 * The note under a line in inclusive mode: B the unit net, T the line tax,
 * A the unit gross, each with 3 decimals and no grouping. "" without a price.
 */
export function inclusiveLineNote(quantity: number, unitNet: number | null, rate: number, hasDiscount: boolean): string {
  if (unitNet === null || !Number.isFinite(unitNet)) return "";
  const b = round3(unitNet).toFixed(3);
  const t = round3((quantity * unitNet * rate) / 100).toFixed(3);
  const a = grossFromNet(unitNet, rate).toFixed(3);
  if (quantity === 1) return `قبل الضريبة ${b} · الضريبة ${t} · بعد الضريبة ${a}`;
  const unit = `للوحدة: قبل الضريبة ${b} · بعد الضريبة ${a}`;
  return hasDiscount ? unit : `${unit} · ضريبة البند ${t}`;
}
