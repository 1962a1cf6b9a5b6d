// Display texts of amounts and quantities. Latin digits with comma grouping;
// negatives use the minus sign U+2212, never the hyphen.
import { roundDisplay, toAmount } from "./money";

export const MINUS = "\u2212";
export const CURRENCY_JOD_AR = "د.أ";
export const EMPTY_TEXT = "—";
const LRI = "\u2066";
const PDI = "\u2069";

const money3 = new Intl.NumberFormat("en-US", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
const whole = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

function signed(negative: boolean, text: string): string {
  return negative ? MINUS + text : text;
}

/** "1,234.500", "−0.250": grouped, exactly three decimals. */
export function formatMoney(x: unknown): string {
  const y = roundDisplay(toAmount(x));
  return signed(y < 0, money3.format(Math.abs(y)));
}

/**
 * Money for plain-text places (titles, toasts, messages): the amount isolated
 * left-to-right so the sign stays with the digits inside Arabic text, then
 * the currency sign.
 */
export function moneyText(x: unknown, currency: string = CURRENCY_JOD_AR): string {
  const amount = LRI + formatMoney(x) + PDI;
  return currency ? `${amount} ${currency}` : amount;
}

/** Whole number with grouping and no decimals. */
export function formatWhole(x: unknown): string {
  const y = Math.round(toAmount(x));
  return signed(y < 0, whole.format(Math.abs(y)));
}

/** A text value as it stands, its leading hyphen turned into "−"; empty shows "—". */
export function formatSignedText(text: string | null | undefined): string {
  const t = (text ?? "").trim();
  if (t === "") return EMPTY_TEXT;
  return t.startsWith("-") ? MINUS + t.slice(1) : t;
}

/** "+12.5%", "−3.0%", "0.0%". */
export function formatPercentChange(x: unknown): string {
  const v = Math.round(toAmount(x) * 10) / 10;
  const sign = v > 0 ? "+" : v < 0 ? MINUS : "";
  return `${sign}${Math.abs(v).toFixed(1)}%`;
}

function oneDecimal(x: number): string {
  return (Math.round(x * 10) / 10).toFixed(1).replace(/\.0$/, "");
}

/** "0", "950", "12.5 ألف", "1.2 مليون". */
export function formatCompact(x: unknown): string {
  const v = toAmount(x);
  const a = Math.abs(v);
  if (a === 0) return "0";
  let text: string;
  if (a >= 1_000_000) text = `${oneDecimal(a / 1_000_000)} مليون`;
  else if (a >= 1_000) text = `${oneDecimal(a / 1_000)} ألف`;
  else text = String(Math.round(a));
  return signed(v < 0 && text !== "0", text);
}

/** Whole quantities as integers, others with up to 3 decimals and no trailing zeros. */
export function formatQuantity(x: unknown): string {
  const v = roundDisplay(toAmount(x));
  const text = String(Math.abs(v));
  return signed(v < 0, text);
}

/** Estimated width in em of a formatted amount, for the size-fitting display. */
export function moneyWidthEm(formatted: string, withCurrency: boolean): number {
  const digits = (formatted.match(/[0-9]/g) ?? []).length;
  const commas = (formatted.match(/,/g) ?? []).length;
  const sign = formatted.startsWith(MINUS) ? 0.4 : 0;
  return 0.6 * digits + 0.3 * commas + sign + 1.5 + (withCurrency ? 1.6 : 0) + 0.1;
}

/** CSS font size of the size-fitting display: the maximum, or less when the container is narrow. */
export function fittedFontSize(formatted: string, withCurrency: boolean, maxPx = 24): string {
  const perCqi = 100 / moneyWidthEm(formatted, withCurrency);
  return `min(${maxPx}px, ${perCqi.toFixed(3)}cqi)`;
}
