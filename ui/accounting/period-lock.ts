// The period lock as a pure rule: which of a form's dates fall inside the
// closed books, and the message that says so.
import { formatDate } from "../lib/dates";

export const LOCKED_TITLE_AR = "الفترة مقفلة.";
export const LOCKED_DEFAULT_AR = "هذا التاريخ داخل سنة مالية مقفلة.";
export const LOCK_REFRESH_MS = 5 * 60_000;
export const LOCK_DEBOUNCE_MS = 300;

export interface PeriodLock {
  locked: boolean;
  message: string | null;
  closedThrough: string | null;
}

export const OPEN_LOCK: PeriodLock = { locked: false, message: null, closedThrough: null };

const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

export function lockDates(dates: ReadonlyArray<string | null | undefined>): string[] {
  return [...new Set(dates.filter((d): d is string => typeof d === "string" && DATE_RE.test(d)))];
}

export function lockMessage(date: string, closedThrough: string): string {
  return `التاريخ ${formatDate(date)} داخل سنة مالية مقفلة (الدفاتر مقفلة حتى ${formatDate(closedThrough)}). اختر تاريخاً بعدها، أو اطلب من المالك إعادة فتح السنة.`;
}

/** The lock for known closed-through date: a date on or before it is locked. */
export function localLock(dates: ReadonlyArray<string | null | undefined>, closedThrough: string | null): PeriodLock {
  if (!closedThrough || !DATE_RE.test(closedThrough)) return { ...OPEN_LOCK, closedThrough: null };
  const hit = lockDates(dates).find((d) => d <= closedThrough);
  return hit ? { locked: true, message: lockMessage(hit, closedThrough), closedThrough } : { locked: false, message: null, closedThrough };
}

/** The server's answer read defensively. */
export function lockFromAnswer(a: unknown): PeriodLock {
  const o = (a && typeof a === "object" ? a : {}) as Record<string, unknown>;
  return {
    locked: o.locked === true,
    message: typeof o.message_ar === "string" && o.message_ar ? o.message_ar : null,
    closedThrough: typeof o.closed_through === "string" && o.closed_through ? o.closed_through : null,
  };
}
