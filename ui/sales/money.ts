// Amounts are Jordanian dinars with three decimals (fils). Arithmetic that
// must match the server to the fil works on integers of fils.

/** Equality of amounts in dinars. */
export const AMOUNT_TOLERANCE = 0.0005;
/** The looser tolerance some screens compare with. */
export const LOOSE_AMOUNT_TOLERANCE = 0.005;

/** Lenient reader: absent, empty and non-finite values are 0. */
export function toAmount(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string") {
    const t = value.trim();
    if (t === "") return 0;
    const n = Number(t);
    return Number.isFinite(n) ? n : 0;
  }
  if (typeof value === "bigint") return Number(value);
  return 0;
}

/** Absent, or text that is empty or only spaces. */
export function isBlank(value: unknown): boolean {
  return value === undefined || value === null || (typeof value === "string" && value.trim() === "");
}

/** Strict reader: a finite number or a numeric text; anything else is null. */
export function finiteOrNull(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/**
 * Rounds to 3 decimals, half away from zero. Reducing |x| × 1000 to 13
 * significant digits first removes binary noise: 1.0005 × 1000 is
 * 1000.4999999999999 in floating point and must still round up.
 */
export function round3(x: number): number {
  return fils(x) / 1000;
}

/** An amount in whole fils: round3 × 1000 as an exact integer. */
export function fils(x: number): number {
  if (!Number.isFinite(x)) return 0;
  const scaled = Math.abs(x) * 1000;
  const floor = Math.floor(scaled);
  const frac = scaled - floor;
  let whole: number;
  // Reducing to 13 digits moves the value by less than scaled × 1e-12; away
  // from the half-way point that cannot change the result, so the exact (and
  // slower) decimal reduction is only needed near it or for huge values.
  if (scaled < 1e12 && Math.abs(frac - 0.5) > scaled * 1e-12 + 1e-15) whole = frac > 0.5 ? floor + 1 : floor;
  else whole = Math.round(Number(scaled.toPrecision(13)));
  return whole === 0 ? 0 : x < 0 ? -whole : whole;
}

/** Fils back to dinars. */
export function fromFils(f: number): number {
  return f / 1000;
}

/** The plain 3-decimal rounding used for payments, balances and display sums. */
export function roundDisplay(x: number): number {
  if (!Number.isFinite(x)) return 0;
  const r = Math.round(x * 1000) / 1000;
  return r === 0 ? 0 : r;
}

/** Two amounts are equal when they differ by less than the tolerance. */
export function amountsEqual(a: unknown, b: unknown, tolerance: number = AMOUNT_TOLERANCE): boolean {
  return Math.abs(toAmount(a) - toAmount(b)) < tolerance;
}

/** Sum of amounts, exact to the fil. */
export function sumAmounts(values: Iterable<unknown>): number {
  let total = 0;
  for (const v of values) total += fils(toAmount(v));
  return fromFils(total);
}
