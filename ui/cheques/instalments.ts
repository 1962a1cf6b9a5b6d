// An instalment schedule of post-dated cheques, in whole fils: every cheque
// takes floor(total ÷ count) fils and the last one the remainder, so the
// amounts add up to the total exactly (no floating-point noise).
import { fils, fromFils } from "../sales/money";

export type Interval = "week" | "month" | "two_months";

export function instalmentAmounts(total: number, count: number): number[] {
  const n = Math.min(120, Math.max(1, Math.round(count)));
  const t = fils(total);
  if (!(t > 0)) return [];
  const each = Math.floor(t / n);
  const out = new Array<number>(n).fill(fromFils(each));
  out[n - 1] = fromFils(t - each * (n - 1));
  return out;
}

function daysIn(y: number, m: number): number {
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}

/** Due date of cheque i (from 0): weekly, or monthly keeping the day and clamping it to a shorter month. */
export function instalmentDue(first: string, i: number, interval: Interval): string {
  const [y, m, d] = first.split("-").map(Number);
  if (interval === "week") {
    const t = new Date(Date.UTC(y, m - 1, d, 12) + 7 * i * 86_400_000);
    return t.toISOString().slice(0, 10);
  }
  const step = interval === "month" ? i : 2 * i;
  const mi = m - 1 + step;
  const yy = y + Math.floor(mi / 12);
  const mm = (mi % 12) + 1;
  const dd = Math.min(d, daysIn(yy, mm));
  return `${String(yy).padStart(4, "0")}-${String(mm).padStart(2, "0")}-${String(dd).padStart(2, "0")}`;
}

/** Cheque number i: the first number's trailing digits counted on, zero-padded; else only the first keeps it. */
export function instalmentNumber(first: string, i: number): string {
  const m = /^(.*?)(\d+)$/.exec(first);
  if (!m) return i === 0 ? first : "";
  const next = String(Number(m[2]) + i);
  return m[1] + next.padStart(m[2].length, "0");
}
