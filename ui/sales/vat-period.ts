// Two-month VAT return periods: the "odd" group starts in January, March, …;
// the "even" group in February, April, …, its last period spanning the new year.
import { endOfMonth, makeDate, parseDate } from "../lib/dates";

export type VatPeriodGroup = "odd" | "even";
export interface VatPeriod {
  from: string;
  to: string;
}

/** The period containing `date`, or the one `back` periods before it. */
export function vatPeriod(date: string, back = 0, group: VatPeriodGroup = "odd"): VatPeriod | null {
  const p = parseDate(date);
  if (!p) return null;
  const g = group === "even" ? 1 : 0;
  // A count of periods that is not a number means the period of the date itself.
  const periodsBack = Number.isFinite(back) ? Math.trunc(back) : 0;
  const start = (Math.floor((12 * p.y + p.m - 1 - g) / 2) - periodsBack) * 2 + g;
  const y = Math.floor(start / 12);
  const m = (start % 12) + 1;
  return { from: makeDate(y, m, 1), to: makeDate(y, m + 2, 0) };
}

/** The last payment date: the end of the month after the period's end. */
export function vatDeadline(periodEnd: string): string {
  const p = parseDate(periodEnd);
  return p ? endOfMonth(makeDate(p.y, p.m + 1, 1)) : "";
}

export const VAT_GROUP_LABELS_AR: Readonly<Record<VatPeriodGroup, string>> = {
  odd: "الأشهر الفردية",
  even: "الأشهر الزوجية",
};
export const VAT_DEADLINE_NOTE_AR =
  "آخر موعد = نهاية الشهر التالي لانتهاء الفترة (قانون الضريبة العامة على المبيعات، م16).";
