// What a report leaves the screen as: CSV, the spreadsheet of a report
// snapshot, the printable report record, numbers read back from the screen,
// the report period and its presets, and the export of a server list.
import { addDays, daysBetween, endOfMonth, formatDate, makeDate, MONTH_NAMES_AR, parseDate, todayAmman } from "../lib/dates";
import { pluralAr, type PluralForms } from "../lib/plural";
import type { Sheet, Cell } from "./xlsx";

export const ROWS: PluralForms = { one: "صف واحد", two: "صفّان", few: "صفوف", many: "صفاً" };
export const ACCOUNTS_COUNTED: PluralForms = { one: "حساب واحد", two: "حسابان", few: "حسابات", many: "حساباً" };
export const ENTRIES_COUNTED: PluralForms = { one: "قيد واحد", two: "قيدان", few: "قيود", many: "قيداً", zero: "لا قيود" };
export const MOVES_COUNTED: PluralForms = { one: "حركة واحدة", two: "حركتان", few: "حركات", many: "حركة" };

// ---------------------------------------------------------------------------
// CSV

export type CsvCell = string | number | boolean | null | undefined;

export const CSV_MIME = "text/csv;charset=utf-8";
const BOM = "\uFEFF";

// A text Excel would take for a formula: = + - @ (also full-width), tab or CR
// first, possibly after white space or control characters.
const FORMULA_START = /^[\s\u0000-\u001f]*[=+\-@\uFF1D\uFF0B\uFF0D\uFF20]|^[\t\r]/;

/** One CSV cell. Numbers stay numbers; only texts get the formula guard. */
export function csvCell(v: CsvCell): string {
  if (v === null || v === undefined) return "";
  if (typeof v === "number") {
    if (!Number.isFinite(v)) return "";
    const r = Math.round(v * 1000) / 1000;
    return Object.is(r, -0) ? "0" : plainDigits(r);
  }
  if (typeof v === "boolean") return v ? "نعم" : "لا";
  let t = String(v).replace(/\u2212/g, "-");
  if (FORMULA_START.test(t)) t = "'" + t;
  return /[",\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

function plainDigits(x: number): string {
  const s = String(x);
  if (!/e/i.test(s)) return s;
  // Far outside money's range; written without an exponent all the same.
  return x.toLocaleString("en-US", { useGrouping: false, maximumFractionDigits: 3 });
}

/** The file's text: BOM, then the head row (when given) and the rows, CR LF between rows. */
export function toCsv(rows: ReadonlyArray<ReadonlyArray<CsvCell>>, head?: ReadonlyArray<CsvCell>): string {
  const all = head && head.length ? [head, ...rows] : rows;
  return BOM + all.map((r) => r.map(csvCell).join(",")).join("\r\n");
}

const UNSAFE_NAME = /[\\/:*?"<>|]+/g;

/** "<title>-<today>.<ext>", the title's unsafe characters as "-". */
export function exportFileName(title: string, ext: "csv" | "xlsx" | "pdf", today: string = todayAmman()): string {
  const base = title.replace(UNSAFE_NAME, "-").trim() || "export";
  return `${base}-${today}.${ext}`;
}

export function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 30_000);
}

export function downloadCsv(fileName: string, text: string): void {
  downloadBlob(fileName, new Blob([text], { type: CSV_MIME }));
}

// ---------------------------------------------------------------------------
// Numbers read back from the screen

const ARABIC_INDIC = /[\u0660-\u0669]/g;
const EXTENDED_INDIC = /[\u06F0-\u06F9]/g;
const DIRECTION_MARKS = /[\u200E\u200F\u2066-\u2069]/g;
const NUMBER_SHAPE = /^-?(\d{1,3}(?:,\d{3})+|\d+)(\.\d+)?$/;

/** A number shown on screen as a number; anything else stays its text. */
export function parseDisplayedNumber(text: string): number | string {
  const t = String(text)
    .replace(/\s+/g, " ")
    .trim()
    .replace(ARABIC_INDIC, (d) => String(d.charCodeAt(0) - 0x660))
    .replace(EXTENDED_INDIC, (d) => String(d.charCodeAt(0) - 0x6f0))
    .replace(/\u066B/g, ".")
    .replace(/\u066C/g, ",")
    .replace(/\u2212/g, "-")
    .replace(DIRECTION_MARKS, "");
  const m = NUMBER_SHAPE.exec(t);
  if (!m) return text;
  const [, whole, decimals] = m;
  const digits = whole.replace(/,/g, "");
  if (digits.length > 1 && digits[0] === "0") return text;
  // Codes, years and phone numbers are written without grouping.
  if (!whole.includes(",") && !decimals && digits.length > 3) return text;
  const significant = (digits + (decimals ?? "").slice(1)).replace(/^0+/, "");
  if (significant.length > 15) return text;
  const n = Number(t.replace(/,/g, ""));
  if (!Number.isFinite(n)) return text;
  return n === 0 ? 0 : n;
}

// ---------------------------------------------------------------------------
// Report snapshots

export interface SnapshotTable {
  title: string;
  head: string[];
  rows: string[][];
  foot: string[][];
}
export interface ReportSnapshot {
  kpis: Array<{ label: string; value: string }>;
  tables: SnapshotTable[];
}

export const NO_DATA_GIVEN_AR = "لا بيانات للتصدير بهذه الفلاتر";
export const NO_TABLE_ON_SCREEN_AR = "لا جدول على الشاشة للتصدير";
export const EXPORTED_AR = "صُدّر التقرير";
export const EXPORT_FAILED_AR = "تعذّر التصدير — حاول مرة أخرى";
export const PRINT_FAILED_AR = "تعذّرت الطباعة — حاول مرة أخرى";
export const PDF_DONE_AR = "نُزّل ملف PDF";

export const isEmptySnapshot = (s: ReportSnapshot) => s.kpis.length === 0 && s.tables.length === 0;

const cellTextOf = (el: Element) => (el.textContent ?? "").replace(/\s+/g, " ").trim();
const rowTexts = (rows: Iterable<Element>) =>
  [...rows].map((tr) => [...tr.children].filter((c) => c.tagName === "TD" || c.tagName === "TH").map(cellTextOf)).filter((r) => r.some((c) => c !== ""));

/**
 * Reads what a page shows: every [data-kpi] (with [data-kpi-label] and
 * [data-kpi-value]) and every table, titled by its own label or the nearest
 * heading before it.
 */
export function snapshotFromElement(root: Element): ReportSnapshot {
  const kpis: ReportSnapshot["kpis"] = [];
  root.querySelectorAll("[data-kpi]").forEach((k) => {
    const label = k.querySelector("[data-kpi-label]");
    const value = k.querySelector("[data-kpi-value]");
    if (label && value) kpis.push({ label: cellTextOf(label), value: cellTextOf(value) });
  });
  const tables: SnapshotTable[] = [];
  let heading = "";
  root.querySelectorAll("h2, h3, h4, [data-export-title], table").forEach((el) => {
    if (el.tagName !== "TABLE") {
      if (!el.closest("[data-kpi]")) heading = el.getAttribute("data-export-title") || cellTextOf(el);
      return;
    }
    const t = el as HTMLTableElement;
    const title = t.getAttribute("aria-label") || heading;
    const head = t.tHead ? rowTexts(t.tHead.rows) : [];
    const body = t.tBodies.length || t.tHead || t.tFoot ? [...t.tBodies].flatMap((b) => [...b.rows]) : [...t.rows];
    const foot = t.tFoot ? rowTexts(t.tFoot.rows) : [];
    // A table without a head section takes its first row as head when it starts with a header cell.
    if (!t.tHead && body[0]?.cells[0]?.tagName === "TH") head.push(...rowTexts([body.shift()!]));
    const rows = rowTexts(body);
    tables.push({ title, head: head[0] ?? [], rows: [...head.slice(1), ...rows], foot });
  });
  return { kpis, tables };
}

/** "<from> → <to>", "<from> →" or "→ <to>" from the address; null without dates. */
export function periodSubtitle(from: string | null | undefined, to: string | null | undefined): string | null {
  if (from && to) return `${formatDate(from)} → ${formatDate(to)}`;
  if (from) return `${formatDate(from)} →`;
  if (to) return `→ ${formatDate(to)}`;
  return null;
}

const back = (row: ReadonlyArray<string>): Cell[] => row.map((c) => parseDisplayedNumber(c));

/** The workbook of a snapshot: the summary sheet, then one sheet per table. */
export function snapshotSheets(title: string, subtitle: string | null, snap: ReportSnapshot): Sheet[] {
  const sheets: Sheet[] = [];
  if (snap.kpis.length || subtitle) {
    sheets.push({
      name: "الملخص",
      rows: [["البند", "القيمة"], [title, subtitle ?? ""], ...snap.kpis.map((k) => [k.label, parseDisplayedNumber(k.value)])],
    });
  }
  snap.tables.forEach((t, i) => {
    const head = t.head.length ? [t.head] : [];
    const rows: Cell[][] = [...head, ...t.rows.map(back), ...t.foot.map(back)];
    const start = head.length + t.rows.length;
    sheets.push({
      name: t.title || `جدول ${i + 1}`,
      rows,
      header: head.length > 0,
      boldRows: t.foot.map((_, k) => start + k),
    });
  });
  if (!sheets.length) sheets.push({ name: title || "تقرير", rows: [["لا توجد بيانات"]], header: false });
  return sheets;
}

/** The CSV of a snapshot: KPI rows, then each table with its title and head. */
export function snapshotCsv(snap: ReportSnapshot): string {
  const rows: CsvCell[][] = snap.kpis.map((k) => [k.label, parseDisplayedNumber(k.value)]);
  for (const t of snap.tables) {
    if (rows.length) rows.push([]);
    rows.push([t.title]);
    if (t.head.length) rows.push(t.head);
    for (const r of [...t.rows, ...t.foot]) rows.push(r.map((c) => parseDisplayedNumber(c)));
  }
  return toCsv(rows);
}

export interface ReportPrintData {
  title: string;
  subtitle: string | null;
  date: string;
  kpis: ReportSnapshot["kpis"];
  tables: Array<{ title: string; head: string[]; rows: string[][]; foot: string[][] }>;
  company: Record<string, unknown> | null;
}

/** The printable record of a snapshot (document type "report"). */
export function reportData(title: string, subtitle: string | null, snap: ReportSnapshot, company: Record<string, unknown> | null, today = todayAmman()): ReportPrintData {
  return { title, subtitle, date: today, kpis: snap.kpis, tables: snap.tables, company };
}

export function reportDoc<C extends object>(data: ReportPrintData, config: C) {
  return { type: "report", data, config: { ...config, show_signatures: false } };
}

// ---------------------------------------------------------------------------
// Report period

export interface ReportPeriod {
  from: string;
  to: string;
}

export const MAX_PERIOD_DAYS = 366;
export const PERIOD_TOO_LONG_AR = "الفترة أطول من سنة — اختر 366 يوماً أو أقل.";
const DATE = /^\d{4}-\d{2}-\d{2}$/;

export const isDate = (s: unknown): s is string => typeof s === "string" && DATE.test(s) && parseDate(s) !== null;

/** Both dates valid, from ≤ to, at most 366 days (both ends counted). */
export function isValidPeriod(p: Partial<ReportPeriod> | null | undefined): p is ReportPeriod {
  if (!p || !isDate(p.from) || !isDate(p.to) || p.from > p.to) return false;
  const d = daysBetween(p.from, p.to);
  return d !== null && d + 1 <= MAX_PERIOD_DAYS;
}

const firstOfMonth = (date: string) => date.slice(0, 8) + "01";

/** The first day of the month `back` months before the month of `date`. */
export function monthStart(date: string, back = 0): string {
  const p = parseDate(date)!;
  const index = p.y * 12 + (p.m - 1) - back;
  return makeDate(Math.floor(index / 12), (index % 12) + 1, 1);
}

export type PresetKey = "today" | "month" | "last_month" | "last_3_months" | "year" | "last_12_months";

export const PERIOD_PRESETS: ReadonlyArray<{ key: PresetKey; label: string }> = [
  { key: "today", label: "اليوم" },
  { key: "month", label: "هذا الشهر" },
  { key: "last_month", label: "الشهر الماضي" },
  { key: "last_3_months", label: "آخر 3 أشهر" },
  { key: "year", label: "هذه السنة" },
  { key: "last_12_months", label: "آخر 12 شهراً" },
];

/** A preset's period on `today`. "آخر 3 أشهر" is this month and the two before, whole calendar months. */
export function presetPeriod(key: PresetKey, today: string = todayAmman()): ReportPeriod {
  switch (key) {
    case "today":
      return { from: today, to: today };
    case "month":
      return { from: firstOfMonth(today), to: today };
    case "last_month": {
      const from = monthStart(today, 1);
      return { from, to: endOfMonth(from) };
    }
    case "last_3_months":
      return { from: monthStart(today, 2), to: today };
    case "year":
      return { from: today.slice(0, 4) + "-01-01", to: today };
    case "last_12_months":
      return { from: addDays(today, -364), to: today };
  }
}

/** The period of the address, else the page's default. */
export function periodFromParams(params: URLSearchParams, fallback: ReportPeriod): ReportPeriod {
  const p = { from: params.get("from") ?? "", to: params.get("to") ?? "" };
  return isValidPeriod(p) ? p : fallback;
}

/** One date for a day, "<month> <year>" for a whole month (or this month so far), else "<from> – <to>". */
export function periodButtonLabel(p: ReportPeriod, today: string = todayAmman()): string {
  if (p.from === p.to) return formatDate(p.from);
  const whole = p.from === firstOfMonth(p.from) && (p.to === endOfMonth(p.from) || (p.to === today && firstOfMonth(today) === p.from));
  if (whole) return `${MONTH_NAMES_AR[Number(p.from.slice(5, 7)) - 1]} ${p.from.slice(0, 4)}`;
  return `${formatDate(p.from)} – ${formatDate(p.to)}`;
}

const spanDays = (p: ReportPeriod) => (daysBetween(p.from, p.to) ?? 0) + 1;

/** Up to three presets shorter than the period, for the "result too large" panel. */
export function shorterPresets(p: ReportPeriod, today: string = todayAmman()): Array<{ key: PresetKey; label: string; period: ReportPeriod }> {
  const span = spanDays(p);
  return PERIOD_PRESETS.map((x) => ({ ...x, period: presetPeriod(x.key, today) }))
    .filter((x) => spanDays(x.period) < span)
    .sort((a, b) => spanDays(b.period) - spanDays(a.period))
    .slice(0, 3);
}

export const TOO_LARGE_TITLE_AR = "النتيجة كبيرة، ضيّق الفترة";
export const tooLargeText = (p: ReportPeriod) =>
  `هذه الفترة فيها مستندات أكثر مما يُعرض في تقرير واحد. اختر فترة أقصر من ${formatDate(p.from)} – ${formatDate(p.to)}.`;

export const PAYMENT_METHOD_LABELS: Readonly<Record<string, string>> = {
  cash: "نقداً",
  bank_transfer: "تحويل بنكي",
  bank: "تحويل",
  cliq: "كليك",
  card: "بطاقة",
  credit_card: "بطاقة",
  cheque: "شيك",
  cheque_in: "شيك وارد",
  cheque_out: "شيك صادر",
  credit: "آجل",
  mixed: "مختلط",
};

export const paymentMethodLabel = (m: string | null | undefined) => (m ? PAYMENT_METHOD_LABELS[m] ?? m : "");

// ---------------------------------------------------------------------------
// List export

export const LIST_EXPORT_MAX = 10_000;
export const LIST_EXPORT_PAGE = 200;
export const LIST_EXPORT_TITLE_AR = "ملف CSV يفتح في Excel بالعربية";
export const NOTHING_TO_EXPORT_AR = "لا شيء للتصدير بهذه الفلاتر";
export const TRUNCATED_AR = "صُدّر أول 10000 صف فقط — الملف ناقص. ضيّق الفلاتر لتصدير الباقي.";

export interface ExportColumn<Row> {
  header: string;
  value: (row: Row) => CsvCell;
}

export type PageReader<Row> = (cursor: string | null) => Promise<{ data?: Row[]; next_cursor?: string | null }>;

/** Reads a list 200 rows a request, following the cursor, up to 10,000 rows. */
export async function readListForExport<Row>(read: PageReader<Row>, max = LIST_EXPORT_MAX): Promise<{ rows: Row[]; truncated: boolean }> {
  const rows: Row[] = [];
  let cursor: string | null = null;
  for (;;) {
    const page = await read(cursor);
    rows.push(...(page.data ?? []));
    cursor = page.next_cursor ?? null;
    if (!cursor || rows.length >= max) break;
  }
  const truncated = !!cursor || rows.length > max;
  return { rows: rows.slice(0, max), truncated };
}

/** The rows a list export writes: the selection when some rows are picked, else what the server holds. */
export async function rowsToExport<Row>(
  selection: { all: boolean; ids: ReadonlySet<string>; excluded?: ReadonlySet<string> },
  picked: Row[],
  idOf: (r: Row) => string,
  read: PageReader<Row>,
): Promise<{ rows: Row[]; truncated: boolean }> {
  if (!selection.all && selection.ids.size > 0) return { rows: picked.filter((r) => selection.ids.has(idOf(r))), truncated: false };
  const got = await readListForExport(read);
  const excluded = selection.all ? selection.excluded : undefined;
  return excluded?.size ? { ...got, rows: got.rows.filter((r) => !excluded.has(idOf(r))) } : got;
}

export function listCsv<Row>(columns: ReadonlyArray<ExportColumn<Row>>, rows: ReadonlyArray<Row>): string {
  return toCsv(
    rows.map((r) => columns.map((c) => c.value(r))),
    columns.map((c) => c.header),
  );
}

/** The toast after a list export. */
export function listExportMessage(count: number, truncated: boolean): { text: string; tone: "success" | "error" | "info" } {
  if (count === 0) return { text: NOTHING_TO_EXPORT_AR, tone: "info" };
  if (truncated) return { text: TRUNCATED_AR, tone: "info" };
  return { text: "صُدّر " + pluralAr(count, ROWS), tone: "success" };
}

// ---------------------------------------------------------------------------
// Account ledger

/** The ledger's sheet: an opening row, one row per line with its running balance (debit positive). */
export function ledgerSheet(l: {
  opening_balance: number;
  closing_balance: number;
  total_debit: number;
  total_credit: number;
  lines: ReadonlyArray<{ entry_date: string; entry_number?: number | string | null; description?: string | null; entry_description?: string | null; debit: number; credit: number; running_balance: number }>;
}): Sheet {
  const rows: Cell[][] = [["التاريخ", "القيد", "البيان", "مدين", "دائن", "الرصيد"], [null, null, "رصيد أول المدة", null, null, l.opening_balance]];
  for (const x of l.lines)
    rows.push([x.entry_date, x.entry_number === null || x.entry_number === undefined || x.entry_number === "" ? null : `#${x.entry_number}`, x.description || x.entry_description || "", x.debit || null, x.credit || null, x.running_balance]);
  rows.push([null, null, "المجموع والرصيد الختامي", l.total_debit, l.total_credit, l.closing_balance]);
  return { name: "حركات الحساب", rows, boldRows: [1, rows.length - 1], moneyCols: [3, 4, 5] };
}
