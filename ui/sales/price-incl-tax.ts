// Conversion between tax-exclusive and tax-inclusive prices, and the
// editor's handling of prices typed tax-inclusive. `unit_price` is always the
// exclusive price that is saved; `gross_unit` is the inclusive price as typed.
import { isBlank, round3, toAmount } from "./money";
import { readNumericText } from "../lib/numeric-input";

export function netFromGross(gross: number, rate: number): number {
  return round3(toAmount(gross) / (1 + toAmount(rate) / 100));
}

export function grossFromNet(net: number, rate: number): number {
  return round3(toAmount(net) * (1 + toAmount(rate) / 100));
}

export interface LineAmounts {
  netUnit: number;
  lineNet: number;
  lineTax: number;
  lineGross: number;
  unitGross: number;
}

/** Unrounded amounts of a line of `quantity` units at the exclusive `unitPrice`. */
export function lineAmounts(quantity: number, unitPrice: number, rate: number): LineAmounts {
  const q = toAmount(quantity);
  const u = toAmount(unitPrice);
  const r = toAmount(rate);
  const lineNet = q * u;
  const lineTax = (lineNet * r) / 100;
  return { netUnit: u, lineNet, lineTax, lineGross: lineNet + lineTax, unitGross: u * (1 + r / 100) };
}

/** The editor fields this module reads and writes. */
export interface PricedLine {
  unit_price: number | string | null | undefined;
  tax_rate: number;
  gross_unit?: string;
  /** The price was typed by the user (not taken from a product). */
  price_typed?: boolean;
}

function readPrice(text: string): number | null {
  return readNumericText(text).value;
}

/** The inclusive price shown for a line. */
export function shownGross(line: PricedLine): string {
  if (line.gross_unit !== undefined) return line.gross_unit;
  if (isBlank(line.unit_price)) return "";
  return grossFromNet(toAmount(line.unit_price), line.tax_rate).toFixed(3);
}

/** The user typed an inclusive price. */
export function typeGross<T extends PricedLine>(line: T, text: string): T {
  const g = readPrice(text);
  if (g === null) return { ...line, gross_unit: text, unit_price: "", price_typed: true };
  return { ...line, gross_unit: text, unit_price: netFromGross(g, line.tax_rate), price_typed: true };
}

/** The user typed an exclusive price. */
export function typeNet<T extends PricedLine>(line: T, text: string): T {
  const { gross_unit: _dropped, ...rest } = line;
  return { ...rest, unit_price: text, price_typed: true } as T;
}

/** A new rate for a line; an inclusive line keeps its gross and recomputes its net. */
export function changeRate<T extends PricedLine>(line: T, rate: number, inclusive: boolean): T {
  if (inclusive) {
    const g = readPrice(shownGross(line));
    if (g !== null) {
      return { ...line, tax_rate: rate, gross_unit: line.gross_unit ?? g.toFixed(3), unit_price: netFromGross(g, rate) };
    }
  }
  return { ...line, tax_rate: rate };
}

/**
 * Toggling "الأسعار شاملة الضريبة": every typed gross is dropped; a price the
 * user typed keeps its number and changes meaning, a product price keeps its net.
 */
export function toggleInclusive<T extends PricedLine>(lines: readonly T[], inclusiveOn: boolean): T[] {
  return lines.map((line) => {
    const typed = inclusiveOn ? line.unit_price : line.gross_unit ?? shownGross(line);
    const { gross_unit: _dropped, ...rest } = line;
    const base = rest as T;
    if (!line.price_typed || isBlank(typed)) return base;
    const n = typeof typed === "number" ? typed : readPrice(String(typed));
    if (n === null) return base;
    // Switching on, the typed number is now the gross: keep it as typed so the field shows it unchanged.
    return inclusiveOn
      ? { ...base, gross_unit: String(typed), unit_price: netFromGross(n, line.tax_rate) }
      : { ...base, unit_price: round3(n) };
  });
}

export const INCLUSIVE_SWITCH_AR = "الأسعار شاملة الضريبة";
export const INCLUSIVE_HINT_AR =
  "اكتب السعر بعد الضريبة؛ يُحسب السعر قبلها تلقائياً بحسب نسبة كل بند، وهو ما يُحفظ ويُرسل.";
