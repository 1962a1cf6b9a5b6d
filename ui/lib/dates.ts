// Business dates are "yyyy-mm-dd" texts that compare as text. "Today" and
// clock times belong to Asia/Amman; day arithmetic runs on whole UTC days so
// that a daylight-saving change never shifts a date.

export const BUSINESS_TZ = "Asia/Amman";
export const EMPTY_DATE = "—";

export const MONTH_NAMES_AR = [
  "كانون الثاني",
  "شباط",
  "آذار",
  "نيسان",
  "أيار",
  "حزيران",
  "تموز",
  "آب",
  "أيلول",
  "تشرين الأول",
  "تشرين الثاني",
  "كانون الأول",
] as const;

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})/;
const DAY_MS = 86_400_000;

let ammanParts: Intl.DateTimeFormat | null = null;
function ammanFormatter(): Intl.DateTimeFormat {
  ammanParts ??= new Intl.DateTimeFormat("en-CA", {
    timeZone: BUSINESS_TZ,
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  });
  return ammanParts;
}

function ammanFields(at: Date): Record<string, string> {
  const out: Record<string, string> = {};
  for (const p of ammanFormatter().formatToParts(at)) out[p.type] = p.value;
  return out;
}

/** The business date in Amman at the given instant (now by default). */
export function todayAmman(now: Date = new Date()): string {
  const f = ammanFields(now);
  return `${f.year}-${f.month}-${f.day}`;
}

/** The calendar date of an instant in Amman, or "" for an unreadable value. */
export function dateInAmman(value: string | number | Date | null | undefined): string {
  const d = toInstant(value);
  return d ? todayAmman(d) : "";
}

function toInstant(value: string | number | Date | null | undefined): Date | null {
  if (value === null || value === undefined || value === "") return null;
  const d = value instanceof Date ? value : new Date(value);
  return Number.isFinite(d.getTime()) ? d : null;
}

/** Splits a business date; null when it is not a real calendar date. */
// Date.UTC reads years 0–99 as 1900–1999; setting the full year keeps them.
function utcDay(y: number, m: number, d: number): Date {
  const t = new Date(0);
  t.setUTCFullYear(y, m - 1, d);
  return t;
}

export function parseDate(date: string | null | undefined): { y: number; m: number; d: number } | null {
  const match = DATE_RE.exec(date ?? "");
  if (!match) return null;
  const y = Number(match[1]);
  const m = Number(match[2]);
  const d = Number(match[3]);
  const utc = utcDay(y, m, d);
  if (utc.getUTCFullYear() !== y || utc.getUTCMonth() !== m - 1 || utc.getUTCDate() !== d) return null;
  return { y, m, d };
}

function pad2(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** Joins year, month and day into a business date (month and day may overflow). */
export function makeDate(y: number, m: number, d: number): string {
  const utc = utcDay(y, m, d);
  return `${String(utc.getUTCFullYear()).padStart(4, "0")}-${pad2(utc.getUTCMonth() + 1)}-${pad2(utc.getUTCDate())}`;
}

/** The date `days` whole days after (or before, when negative) `date`. */
export function addDays(date: string, days: number): string {
  const p = parseDate(date);
  if (!p) return "";
  return makeDate(p.y, p.m, p.d + Math.trunc(days));
}

/** Whole days from `from` to `to` (negative when `to` is earlier); null for unreadable dates. */
export function daysBetween(from: string, to: string): number | null {
  const a = parseDate(from);
  const b = parseDate(to);
  if (!a || !b) return null;
  return Math.round((utcDay(b.y, b.m, b.d).getTime() - utcDay(a.y, a.m, a.d).getTime()) / DAY_MS);
}

/** The last day of the month of `date`. */
export function endOfMonth(date: string): string {
  const p = parseDate(date);
  return p ? makeDate(p.y, p.m + 1, 0) : "";
}

/** "dd/mm/yyyy", or "—" for an empty or unreadable date. */
export function formatDate(date: string | null | undefined): string {
  const p = parseDate(date);
  return p ? `${pad2(p.d)}/${pad2(p.m)}/${p.y}` : EMPTY_DATE;
}

/** "dd/mm", or "—". */
export function formatDateShort(date: string | null | undefined): string {
  const p = parseDate(date);
  return p ? `${pad2(p.d)}/${pad2(p.m)}` : EMPTY_DATE;
}

/** 24-hour "hh:mm" of an instant in Amman, or "—". */
export function formatTime(value: string | number | Date | null | undefined): string {
  const d = toInstant(value);
  if (!d) return EMPTY_DATE;
  const f = ammanFields(d);
  return `${f.hour}:${f.minute}`;
}

/** An instant as "dd/mm/yyyy hh:mm" in Amman, or "—". */
export function formatDateTime(value: string | number | Date | null | undefined): string {
  const d = toInstant(value);
  if (!d) return EMPTY_DATE;
  return `${formatDate(todayAmman(d))} ${formatTime(d)}`;
}

/** Arabic month name for 1..12, "" otherwise. */
export function monthName(month: number): string {
  return MONTH_NAMES_AR[month - 1] ?? "";
}

/** "<month name> yyyy" for a business date, or "—". */
export function formatMonthYear(date: string | null | undefined): string {
  const p = parseDate(date);
  return p ? `${monthName(p.m)} ${p.y}` : EMPTY_DATE;
}
