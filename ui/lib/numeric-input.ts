// The reader behind every money, quantity and rate field. It accepts the
// digits and separators a Jordanian keyboard or a paste can bring, refuses
// letters with a message, and clamps to the field's limits.
import { toAsciiDigits } from "./search";

export const LETTERS_REFUSED_AR = "أدخل أرقاماً فقط — الأحرف غير مقبولة";
export const NEGATIVE_REFUSED_AR = "لا يمكن إدخال قيمة سالبة";
export const QUANTITY_ZERO_AR = "الكمية يجب أن تكون أكبر من صفر";

export interface NumericField {
  min?: number;
  max?: number;
  /** Decimals kept; money fields also show exactly this many when not edited. */
  decimals: number;
  money?: boolean;
  /** Shown when the value is 0 (for example a quantity). */
  zeroNote?: string;
}

export const QUANTITY_FIELD: NumericField = { min: 0, max: 1_000_000, decimals: 3, zeroNote: QUANTITY_ZERO_AR };
export const PRICE_FIELD: NumericField = { min: 0, max: 1_000_000_000, decimals: 3, money: true };
export const DISCOUNT_FIELD: NumericField = { min: 0, decimals: 3 };
export const PURCHASE_DISCOUNT_PERCENT_FIELD: NumericField = { min: 0, max: 100, decimals: 2 };
export const TAX_RATE_FIELD: NumericField = { min: 0, max: 100, decimals: 3 };

const ACCEPTED_RE = /^[0-9\u0660-\u0669\u06F0-\u06F9.,\u060C\u066B\s\-\u2212\u200E\u200F\u00A0]*$/;

export interface NumericReading {
  value: number | null;
  message: string | null;
}

/** Reads typed or pasted text; null value for empty, refused or malformed text. */
export function readNumericText(text: string): NumericReading {
  if (!ACCEPTED_RE.test(text)) return { value: null, message: LETTERS_REFUSED_AR };
  const cleaned = toAsciiDigits(text)
    .replace(/[\u060C\u066B]/g, ".")
    // The UI writes negatives with U+2212; a pasted amount must keep its sign.
    .replace(/\u2212/g, "-")
    .replace(/[^0-9.\-]/g, "");
  if (cleaned === "" || cleaned === "-" || cleaned === ".") return { value: null, message: null };
  const value = Number(cleaned);
  return { value: Number.isFinite(value) ? value : null, message: null };
}

function formatLimit(n: number): string {
  return n.toLocaleString("en-US", { maximumFractionDigits: 3 });
}

function roundTo(value: number, decimals: number): number {
  const f = 10 ** decimals;
  return Math.sign(value) * (Math.round(Math.abs(value) * f) / f);
}

/** Applies a field's decimals and limits to a read value. */
export function applyLimits(value: number | null, field: NumericField): NumericReading {
  if (value === null) return { value: null, message: null };
  let v = roundTo(value, field.decimals);
  if (field.min !== undefined && v < field.min) {
    return { value: field.min, message: field.min === 0 ? NEGATIVE_REFUSED_AR : `الحد الأدنى ${formatLimit(field.min)}` };
  }
  if (field.max !== undefined && v > field.max) {
    return { value: field.max, message: `الحد الأقصى ${formatLimit(field.max)}` };
  }
  if (Object.is(v, -0)) v = 0;
  return { value: v, message: v === 0 && field.zeroNote ? field.zeroNote : null };
}

/** Reads text and applies the field's limits in one step. */
export function parseNumericInput(text: string, field: NumericField): NumericReading {
  const read = readNumericText(text);
  if (read.message) return read;
  return applyLimits(read.value, field);
}

/** The canonical text of a value when the field is not being edited. */
export function formatNumericField(value: number | null, field: NumericField): string {
  if (value === null || !Number.isFinite(value)) return "";
  if (field.money) return value.toFixed(field.decimals);
  return String(roundTo(value, field.decimals));
}
