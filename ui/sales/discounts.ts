// The discount engine of a sales document: line discounts, then a document
// discount spread over the lines by largest remainder, all in whole fils so
// that the shares always add up to the discount and match the server.
import { finiteOrNull, fils, isBlank, fromFils, round3, toAmount, AMOUNT_TOLERANCE } from "./money";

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

/** A discount that applies: type percent or amount and a value above 0; anything else is none. */
export function validDiscount(d: unknown): Discount | null {
  if (!d || typeof d !== "object") return null;
  const { type, value } = d as { type?: unknown; value?: unknown };
  if (type !== "percent" && type !== "amount") return null;
  const v = finiteOrNull(value);
  return v !== null && v > 0 ? { type, value: v } : null;
}

/**
 * Integer fils shares of `total` proportional to `bases`, adding up to
 * `total` exactly: floors of total × base ÷ Σbases, then one fil each to the
 * largest remainders (ties: larger base, then earlier line).
 */
export function allocateLargestRemainder(total: number, bases: readonly number[]): number[] {
  // Not a whole finite number of fils counts as 0: no share, never a throw.
  const whole = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.trunc(v) : 0);
  const d = whole(total);
  const n = Array.isArray(bases) ? bases.length : 0;
  const b = new Array<number>(n);
  let sum = 0;
  for (let i = 0; i < n; i++) {
    b[i] = Math.max(0, whole(bases[i]));
    sum += b[i];
  }
  if (d <= 0 || sum <= 0) return new Array<number>(n).fill(0);
  if (sum > Number.MAX_SAFE_INTEGER || d > Number.MAX_SAFE_INTEGER) return allocateBig(d, b);
  const shares = new Array<number>(n);
  const rems = new Array<number>(n);
  let given = 0;
  // d × base may pass 2^53. Then d = dh × K + dl with K chosen so that every
  // partial product below stays a safe integer, and
  //   d × base = (dh × base) × K + dl × base,  dh × base = qa × sum + ra,
  //   so d × base = qa × K × sum + (ra × K + dl × base).
  const K = Math.max(1, Math.floor(Number.MAX_SAFE_INTEGER / (2 * sum)));
  const dh = Math.floor(d / K);
  const dl = d - dh * K;
  for (let i = 0; i < n; i++) {
    const p = d * b[i];
    if (Number.isSafeInteger(p)) {
      const r = p % sum;
      shares[i] = (p - r) / sum;
      rems[i] = r;
    } else {
      const a = dh * b[i];
      const low = dl * b[i];
      if (!Number.isSafeInteger(a) || !Number.isSafeInteger(low) || K * sum > Number.MAX_SAFE_INTEGER) return allocateBig(d, b);
      const ra = a % sum;
      const qa = (a - ra) / sum;
      const rest = ra * K + low;
      if (!Number.isSafeInteger(rest)) return allocateBig(d, b);
      const r = rest % sum;
      shares[i] = qa * K + (rest - r) / sum;
      rems[i] = r;
    }
    given += shares[i];
  }
  giveLeftOver(d - given, shares, (i, j) => rems[j] - rems[i] || b[j] - b[i] || i - j);
  return shares;
}

/** The same with every quantity a big integer, for sums beyond 2^53 fils. */
function allocateBig(total: number, bases: readonly number[]): number[] {
  const d = BigInt(total);
  const b = bases.map((x) => BigInt(x));
  const sum = b.reduce((a, x) => a + x, 0n);
  const floors = b.map((x) => (d * x) / sum);
  const rems = b.map((x) => (d * x) % sum);
  const shares = floors.map(Number);
  const left = Number(d - floors.reduce((a, x) => a + x, 0n));
  const cmp = (x: bigint, y: bigint) => (x > y ? -1 : x < y ? 1 : 0);
  giveLeftOver(left, shares, (i, j) => cmp(rems[i], rems[j]) || cmp(b[i], b[j]) || i - j);
  return shares;
}

/** One fil each to the first `left` lines of `order`, found by selection rather than a full sort. */
function giveLeftOver(left: number, shares: number[], order: (i: number, j: number) => number): void {
  if (left <= 0) return;
  const idx = new Array<number>(shares.length);
  for (let i = 0; i < idx.length; i++) idx[i] = i;
  if (left < idx.length) selectFirst(idx, left, order);
  for (let k = 0; k < left && k < idx.length; k++) shares[idx[k]] += 1;
}

/** Rearranges `a` so that its first `k` entries are the k smallest under the strict order `cmp`. */
function selectFirst(a: number[], k: number, cmp: (x: number, y: number) => number): void {
  let lo = 0;
  let hi = a.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    // Median of three as the pivot.
    if (cmp(a[mid], a[lo]) < 0) [a[mid], a[lo]] = [a[lo], a[mid]];
    if (cmp(a[hi], a[lo]) < 0) [a[hi], a[lo]] = [a[lo], a[hi]];
    if (cmp(a[hi], a[mid]) < 0) [a[hi], a[mid]] = [a[mid], a[hi]];
    const pivot = a[mid];
    let i = lo;
    let j = hi;
    while (i <= j) {
      while (cmp(a[i], pivot) < 0) i++;
      while (cmp(a[j], pivot) > 0) j--;
      if (i <= j) {
        const t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (k - 1 <= j) hi = j;
    else if (k - 1 >= i) lo = i;
    else return;
  }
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

/** The engine's per-line results in whole fils. */
export interface DiscountFils {
  /** Whether any line or the document carries a discount that applies. */
  any: boolean;
  gross: number[];
  own: number[];
  share: number[];
  net: number[];
  tax: number[];
  documentDiscount: number;
}

export function documentDiscountFils<L extends { quantity?: unknown; unit_price?: unknown; tax_rate?: unknown }>(
  lines: readonly L[],
  documentDiscount: unknown,
  discountOf: (line: L) => Discount | null = (line) => validDiscount((line as DiscountLine).discount),
): DiscountFils {
  const count = lines.length;
  let any = false;
  const n = new Array<number>(count);
  const s = new Array<number>(count);
  const m = new Array<number>(count);
  let c = 0;
  for (let i = 0; i < count; i++) {
    const l = lines[i];
    const gross = fils(toAmount(l.quantity) * round3(toAmount(l.unit_price)));
    const d = discountOf(l);
    if (d) any = true;
    const own = d && gross > 0 ? Math.min(Math.max(discountFils(d, gross), 0), gross) : 0;
    n[i] = gross;
    s[i] = own;
    m[i] = Math.max(gross - own, 0);
    c += m[i];
  }
  const doc = validDiscount(documentDiscount);
  if (doc) any = true;
  const d = doc && c > 0 ? Math.min(discountFils(doc, c), c) : 0;
  const b = d > 0 ? allocateLargestRemainder(d, m) : new Array<number>(count).fill(0);
  const v = new Array<number>(count);
  const t = new Array<number>(count);
  for (let i = 0; i < count; i++) {
    v[i] = n[i] - s[i] - b[i];
    // Tax is rounded per line, after the discount.
    t[i] = fils(((v[i] / 1000) * toAmount(lines[i].tax_rate)) / 100);
  }
  return { any, gross: n, own: s, share: b, net: v, tax: t, documentDiscount: d };
}

export function computeDocumentDiscount(lines: readonly DiscountLine[], documentDiscount: unknown): DiscountResult {
  return discountResult(documentDiscountFils(lines, documentDiscount));
}

/** The engine's fils as amounts in dinars, with the totals. */
export function discountResult(r: DiscountFils): DiscountResult {
  const count = r.gross.length;
  let sumN = 0, sumS = 0, sumNet = 0, sumT = 0;
  const out = new Array<DiscountedLine>(count);
  for (let i = 0; i < count; i++) {
    sumN += r.gross[i];
    sumS += r.own[i];
    sumNet += r.net[i];
    sumT += r.tax[i];
    out[i] = {
      gross: r.gross[i] / 1000,
      ownDiscount: r.own[i] / 1000,
      invoiceShare: r.share[i] / 1000,
      discount: (r.own[i] + r.share[i]) / 1000,
      net: r.net[i] / 1000,
      tax: r.tax[i] / 1000,
    };
  }
  const d = r.documentDiscount;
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
  if (isBlank(value)) return null;
  const v = finiteOrNull(value);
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
    const q = finiteOrNull(l.quantity);
    if (q === null || !(q > 0)) return `البند ${i + 1}: الكمية يجب أن تكون أكبر من صفر في مستند عليه خصم`;
    const price = finiteOrNull(l.unit_price);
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
