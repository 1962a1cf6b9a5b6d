// The few figures the report pages work out themselves: month ranges, the
// top-five share, the VAT deadline chip, the payables tie-out and aging shares.
import { daysBetween, formatDate, todayAmman } from "../../lib/dates";
import { pluralAr, DAYS } from "../../lib/plural";
import { toAmount } from "../../sales/money";

const MONTH = /^\d{4}-(0[1-9]|1[0-2])$/;
const monthIndex = (m: string) => Number(m.slice(0, 4)) * 12 + Number(m.slice(5, 7)) - 1;
const monthOf = (i: number) => `${Math.floor(i / 12)}-${String((i % 12) + 1).padStart(2, "0")}`;

export const MONTHS_MAX = 12;
export const TOO_MANY_MONTHS_AR = "الحد الأقصى 12 شهراً في التقرير الواحد — قصّر الفترة.";

/** The months of the address; unreadable or reversed values fall back to January – this month. */
export function monthRange(fromMonth: string | null, toMonth: string | null, today = todayAmman()) {
  const fallback = { from: today.slice(0, 4) + "-01", to: today.slice(0, 7) };
  const ok = !!fromMonth && !!toMonth && MONTH.test(fromMonth) && MONTH.test(toMonth) && fromMonth <= toMonth;
  const r = ok ? { from: fromMonth!, to: toMonth! } : fallback;
  const count = monthIndex(r.to) - monthIndex(r.from) + 1;
  return { ...r, count, tooMany: count > MONTHS_MAX };
}

export function monthPresets(today = todayAmman()): Array<{ label: string; from: string; to: string }> {
  const now = monthIndex(today.slice(0, 7));
  const year = Math.floor(now / 12);
  const q = now - (now % 3);
  return [
    { label: "هذه السنة", from: `${year}-01`, to: monthOf(now) },
    { label: "السنة الماضية", from: `${year - 1}-01`, to: `${year - 1}-12` },
    { label: "الربع الحالي", from: monthOf(q), to: monthOf(q + 2) },
    { label: "آخر 12 شهراً", from: monthOf(now - 11), to: monthOf(now) },
  ];
}

/** "حصة أكبر 5 عملاء": the first five shares, to one decimal, at most 100. */
export function topFiveShare(shares: readonly unknown[]): number {
  const sum = shares.slice(0, 5).reduce<number>((t, s) => t + toAmount(s), 0);
  return Math.min(100, Math.round(sum * 10) / 10);
}

export const clampShare = (s: unknown) => Math.max(0, Math.min(100, toAmount(s)));

/** The VAT deadline chip: red once passed, amber within 10 days. */
export function vatDeadlineChip(due: string, today = todayAmman()): { text: string; tone: "red" | "amber" | null } {
  const d = daysBetween(today, due) ?? 0;
  const base = `آخر موعد للإقرار والدفع ${formatDate(due)}`;
  if (d < 0) return { text: base + " · فات", tone: "red" };
  return { text: d === 0 ? `${base} · اليوم` : `${base} · بعد ${pluralAr(d, DAYS)}`, tone: d <= 10 ? "amber" : null };
}

/** The payables aging against account 2110. */
export function payablesTieOut(ledger: unknown, agingTotal: unknown): { matched: boolean; difference: number } {
  const difference = Math.round((toAmount(ledger) - toAmount(agingTotal)) * 1000) / 1000;
  return { matched: Math.abs(difference) < 0.005, difference };
}

export const AGING_BUCKETS = [
  { key: "current", label: "لم يستحق" },
  { key: "days30", label: "1–30 يوماً" },
  { key: "days60", label: "31–60" },
  { key: "days90", label: "61–90" },
  { key: "over90", label: "أكثر من 90" },
] as const;

/** Each bucket's share of the total, in percent (a total of 0 counts as 1). */
export function agingShares(totals: Record<string, unknown>): number[] {
  const values = AGING_BUCKETS.map((b) => toAmount(totals[b.key]));
  const total = values.reduce((t, v) => t + v, 0) || 1;
  return values.map((v) => (v / total) * 100);
}
