// The discount engine of a sales document: line discounts, then a document
// discount spread over the lines by largest remainder, all in whole fils so
// that the shares always add up to the discount and match the server.
import { fils, fromFils, round3, toAmount, AMOUNT_TOLERANCE } from "./money";

export type DiscountType = "percent" | "amount";
export interface Discount {
  type: DiscountType;
  value: number;
}

export interface DiscountLine {
  quantity: unknown;
  unit_price: unknown;
  tax_rate?: unknown;
  discount?: unknown;
}

function numericValue(v: unknown): number | null {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (typeof v === "string" && v.trim() !== "") {
    const n = Number(v.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

function isEmptyValue(v: unknown): boolean {
  return v === undefined || v === null || (typeof v === "string" && v.trim() === "");
}

/** A discount that applies: type percent or amount and a value above 0; anything else is none. */
export function validDiscount(d: unknown): Discount | null {
  if (!d || typeof d !== "object") return null;
  const { type, value } = d as { type?: unknown; value?: unknown };
  if (type !== "percent" && type !== "amount") return null;
  const v = numericValue(value);
  return v !== null && v > 0 ? { type, value: v } : null;
}

/** Integer fils shares of `total` proportional to `bases`, adding up to `total` exactly. */
export function allocateLargestRemainder(total: number, bases: readonly number[]): number[] {
  const d = BigInt(Math.trunc(total));
  const b = bases.map((x) => BigInt(Math.trunc(x)));
  const sum = b.reduce((a, x) => a + x, 0n);
  if (d <= 0n || sum <= 0n) return bases.map(() => 0);
  const floors: bigint[] = [];
  const rems: bigint[] = [];
  for (const base of b) {
    const p = d * base;
    floors.push(p / sum);
    rems.push(p % sum);
  }
  let left = d - floors.reduce((a, x) => a + x, 0n);
  const order = b.map((_, i) => i);
  order.sort((i, j) => {
    if (rems[i] !== rems[j]) return rems[i] > rems[j] ? -1 : 1;
    if (b[i] !== b[j]) return b[i] > b[j] ? -1 : 1;
    return i - j;
  });
  for (const i of order) {
    if (left <= 0n) break;
    floors[i] += 1n;
    left -= 1n;
  }
  return floors.map(Number);
}

function discountFils(d: Discount, baseFils: number): number {
  if (d.type === "percent") return fils(((baseFils / 1000) * Math.min(d.value, 100)) / 100);
  return fils(d.value);
}

export interface DiscountedLine {
  gross: number;
  ownDiscount: number;
  invoiceShare: number;
  discount: number;
  net: number;
  tax: number;
}

export interface DiscountResult {
  lines: DiscountedLine[];
  gross: number;
  lineDiscount: number;
  invoiceDiscount: number;
  discount: number;
  subtotal: number;
  tax: number;
  total: number;
}

export function computeDocumentDiscount(lines: readonly DiscountLine[], documentDiscount: unknown): DiscountResult {
  const n = lines.map((l) => fils(toAmount(l.quantity) * round3(toAmount(l.unit_price))));
  const s = lines.map((l, i) => {
    const d = validDiscount(l.discount);
    if (!d || n[i] <= 0) return 0;
    return Math.min(Math.max(discountFils(d, n[i]), 0), n[i]);
  });
  const m = n.map((x, i) => Math.max(x - s[i], 0));
  const c = m.reduce((a, x) => a + x, 0);
  const doc = validDiscount(documentDiscount);
  const d = doc && c > 0 ? Math.min(discountFils(doc, c), c) : 0;
  const b = allocateLargestRemainder(d, m);

  let sumN = 0, sumS = 0, sumNet = 0, sumT = 0;
  const out = lines.map((l, i) => {
    const h = s[i] + b[i];
    const v = n[i] - h;
    const t = fils(((v / 1000) * toAmount(l.tax_rate)) / 100);
    sumN += n[i];
    sumS += s[i];
    sumNet += v;
    sumT += t;
    return {
      gross: fromFils(n[i]),
      ownDiscount: fromFils(s[i]),
      invoiceShare: fromFils(b[i]),
      discount: fromFils(h),
      net: fromFils(v),
      tax: fromFils(t),
    };
  });
  return {
    lines: out,
    gross: fromFils(sumN),
    lineDiscount: fromFils(sumS),
    invoiceDiscount: fromFils(d),
    discount: fromFils(sumS + d),
    subtotal: fromFils(sumNet),
    tax: fromFils(sumT),
    total: fromFils(sumNet + sumT),
  };
}

/** True when any line or the document carries a discount that applies. */
export function hasAnyDiscount(lines: readonly DiscountLine[], documentDiscount: unknown): boolean {
  return validDiscount(documentDiscount) !== null || lines.some((l) => validDiscount(l.discount) !== null);
}

/** Why a discount cannot be read, or null when it is readable (or empty). */
function malformedDiscount(d: unknown): string | null {
  if (d === undefined || d === null) return null;
  if (typeof d !== "object") return "قيمة الخصم غير مفهومة";
  const { type, value } = d as { type?: unknown; value?: unknown };
  if (isEmptyValue(value)) return null;
  const v = numericValue(value);
  if (v === null) return "قيمة الخصم ليست رقماً صحيحاً";
  if (v < 0) return "الخصم لا يكون سالباً";
  if (type !== "percent" && type !== "amount") return "نوع الخصم يجب أن يكون نسبة أو مبلغاً";
  return null;
}

/** The first discount problem of a document as an Arabic message, or null. */
export function validateDiscounts(lines: readonly DiscountLine[], documentDiscount: unknown): string | null {
  for (let i = 0; i < lines.length; i++) {
    const bad = malformedDiscount(lines[i].discount);
    if (bad) return `البند ${i + 1}: ${bad}`;
  }
  const badDoc = malformedDiscount(documentDiscount);
  if (badDoc) return `خصم الفاتورة: ${badDoc}`;
  if (!hasAnyDiscount(lines, documentDiscount)) return null;

  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    const q = numericValue(l.quantity);
    if (q === null || !(q > 0)) return `البند ${i + 1}: الكمية يجب أن تكون أكبر من صفر في مستند عليه خصم`;
    const price = numericValue(l.unit_price);
    if (price === null || price < 0) return `البند ${i + 1}: السعر لا يكون سالباً في مستند عليه خصم`;
    const d = validDiscount(l.discount);
    if (!d) continue;
    if (d.type === "percent" && d.value > 100) return `البند ${i + 1}: نسبة الخصم بين 0 و100%`;
    const lineValue = round3(q * round3(price));
    if (d.type === "amount" && d.value > lineValue + AMOUNT_TOLERANCE) {
      return `البند ${i + 1}: الخصم (${round3(d.value).toFixed(3)}) أكبر من قيمة البند (${lineValue.toFixed(3)})`;
    }
  }
  const doc = validDiscount(documentDiscount);
  if (doc) {
    if (doc.type === "percent" && doc.value > 100) return "نسبة خصم الفاتورة بين 0 و100%";
    if (doc.type === "amount") {
      const own = computeDocumentDiscount(lines, null).lines;
      const afterLines = fromFils(own.reduce((a, l) => a + Math.max(fils(l.gross) - fils(l.ownDiscount), 0), 0));
      if (doc.value > afterLines + AMOUNT_TOLERANCE) {
        return `خصم الفاتورة (${round3(doc.value).toFixed(3)}) أكبر من صافي البنود بعد خصوماتها (${afterLines.toFixed(3)})`;
      }
    }
  }
  return null;
}
