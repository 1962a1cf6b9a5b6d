// The till's transaction log as an Excel workbook: the receipt range rules,
// the reading of every full record (a few at a time, retried), and the four
// sheets. Pure apart from the injected fetcher.
import { dateInAmman, formatDate, formatTime, todayAmman } from "../../lib/dates";
import { round3 } from "../../sales/money";
import type { Sheet } from "../../accounting/xlsx";
import { PAYMENT_LABELS, type PosTxn } from "./sessions-api";

export const EXPORT_MAX_LISTED = 10_000;
export const EXPORT_MAX_FILE = 2000;
export const EXPORT_PAGE = 200;
export const READ_CONCURRENCY = 6;
export const READ_TRIES = 3;
export const RETRY_STEP_MS = 250;

export const TOO_MANY_LISTED_AR = "الفترة فيها أكثر من 10000 عملية؛ ضيّق النطاق.";
export const TOO_MANY_FOR_RANGE_AR = "لا يمكن تحديد نطاق الإيصالات بدقة لأن السجل فيه أكثر من 10000 عملية؛ اختر نطاقاً بالتواريخ.";
export const NOTHING_AR = "لا توجد عمليات في هذا النطاق";
export const STOPPED_AR = "أُوقف التصدير — لم يُكتب أي ملف";

const groups = (s: string) => s.match(/\d+/g) ?? [];

/** The series of a receipt number: its shape with digit runs as "#", plus every digit group but the last. */
export function seriesOf(receipt: string): string {
  const g = groups(receipt);
  return receipt.replace(/\d+/g, "#") + "|" + g.slice(0, -1).map((x) => String(Number(x))).join(".");
}

/** Receipt numbers compared group by group as numbers, then as text. */
export function compareReceipts(a: string, b: string): number {
  const ga = groups(a), gb = groups(b);
  for (let i = 0; i < Math.min(ga.length, gb.length); i++) {
    const d = Number(ga[i]) - Number(gb[i]);
    if (d !== 0) return d;
  }
  return ga.length - gb.length || (a < b ? -1 : a > b ? 1 : 0);
}

/** Transactions in receipt order, each number's digit groups read once. */
export function sortByReceipt(txns: readonly PosTxn[]): PosTxn[] {
  const keyed = txns.map((t) => ({ t, g: groups(t.receipt_number).map(Number) }));
  keyed.sort((a, b) => {
    for (let i = 0; i < Math.min(a.g.length, b.g.length); i++) if (a.g[i] !== b.g[i]) return a.g[i] - b.g[i];
    const x = a.t.receipt_number, y = b.t.receipt_number;
    return a.g.length - b.g.length || (x < y ? -1 : x > y ? 1 : 0);
  });
  return keyed.map((k) => k.t);
}

export type Located = { ok: true; receipt: string } | { ok: false; message: string };

/** A typed receipt number located exactly, or a bare number as the last digit group within the only series. */
export function locateReceipt(typed: string, receipts: readonly string[]): Located {
  const t = typed.trim();
  const exact = receipts.find((r) => r === t) ?? receipts.find((r) => r.toLowerCase() === t.toLowerCase());
  if (exact) return { ok: true, receipt: exact };
  const notFound = { ok: false as const, message: "رقم الإيصال «" + t + "» غير موجود. اكتبه كما يظهر في السجل، أو اكتب الرقم التسلسلي فقط" };
  if (!/^\d+$/.test(t)) return notFound;
  const series = new Map<string, string[]>();
  for (const r of receipts) {
    const k = seriesOf(r);
    const list = series.get(k) ?? [];
    list.push(r);
    series.set(k, list);
  }
  if (series.size > 1) {
    const names = [...series.values()].map((list) => list[0].replace(/\d+(?!.*\d)/, "…"));
    return { ok: false, message: "في السجل أكثر من سلسلة إيصالات (" + names.join("، ") + ")؛ اكتب رقم الإيصال كاملاً كما يظهر في السجل." };
  }
  const hit = receipts.find((r) => {
    const g = groups(r);
    return g.length > 0 && Number(g[g.length - 1]) === Number(t);
  });
  return hit ? { ok: true, receipt: hit } : notFound;
}

export type Range = { kind: "dates"; from: string; to: string } | { kind: "receipts"; first: string; last: string };

/** The listed transactions a receipt range covers (inclusive), or a refusal. */
export function sliceByReceipts(list: readonly PosTxn[], first: string, last: string): { ok: true; rows: PosTxn[] } | { ok: false; message: string } {
  const numbers = list.map((t) => t.receipt_number);
  let lo: string | null = null, hi: string | null = null;
  if (first.trim()) {
    const f = locateReceipt(first, numbers);
    if (!f.ok) return f;
    lo = f.receipt;
  }
  if (last.trim()) {
    const l = locateReceipt(last, numbers);
    if (!l.ok) return l;
    hi = l.receipt;
  }
  if (lo && hi && compareReceipts(lo, hi) > 0) [lo, hi] = [hi, lo];
  const keep = list.filter((t) => (!lo || compareReceipts(t.receipt_number, lo) >= 0) && (!hi || compareReceipts(t.receipt_number, hi) <= 0));
  return { ok: true, rows: keep };
}

export function tooLargeText(n: number): string {
  return "النطاق كبير (" + n + " عملية). ضيّقه إلى " + EXPORT_MAX_FILE + " عملية أو أقل.";
}

const sleep = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve) => {
    const t = setTimeout(resolve, ms);
    signal?.addEventListener("abort", () => {
      clearTimeout(t);
      resolve();
    });
  });

export class ExportStopped extends Error {
  constructor() {
    super(STOPPED_AR);
    this.name = "ExportStopped";
  }
}

/** Reads every id with at most `READ_CONCURRENCY` requests at a time, each tried up to `READ_TRIES` times. */
export async function readAll<T>(ids: readonly string[], fetchOne: (id: string) => Promise<T>, opts: { signal?: AbortSignal; onProgress?: (done: number, total: number) => void; pauseMs?: number } = {}): Promise<Map<string, T>> {
  const out = new Map<string, T>();
  let next = 0, done = 0;
  const pause = opts.pauseMs ?? RETRY_STEP_MS;
  const worker = async () => {
    while (next < ids.length) {
      if (opts.signal?.aborted) throw new ExportStopped();
      const id = ids[next++];
      for (let attempt = 1; ; attempt++) {
        try {
          out.set(id, await fetchOne(id));
          break;
        } catch (e) {
          if (opts.signal?.aborted) throw new ExportStopped();
          if (attempt >= READ_TRIES) throw e;
          await sleep(pause * attempt, opts.signal);
        }
      }
      opts.onProgress?.(++done, ids.length);
    }
  };
  await Promise.all(Array.from({ length: Math.min(READ_CONCURRENCY, ids.length) }, worker));
  if (opts.signal?.aborted) throw new ExportStopped();
  return out;
}

const JOFOTARA_AR: Record<string, string> = { approved: "مقبولة", submitted: "قيد الإرسال", rejected: "مرفوضة" };
const jofotaraText = (s: string | null | undefined) => JOFOTARA_AR[s ?? ""] ?? "غير مرسلة";
const sentToJofotara = (s: string | null | undefined) => (s === "approved" || s === "submitted" || s === "rejected" ? "نعم" : "لا");

export const TXN_COLUMNS = [
  "رقم الإيصال", "التاريخ", "الوقت", "النوع", "الإيصال الأصلي", "رقم الفترة", "الكاشير", "الجهاز", "العميل",
  "الرقم الضريبي للعميل", "طريقة الدفع", "قبل الضريبة", "الخصم", "الضريبة", "الإجمالي", "المبلغ المستلم", "الباقي",
  "بطاقة", "كليك", "ملاحظات", "حالة جو فوترة", "أُرسلت لجو فوترة", "الرقم المرجعي في جو فوترة (UUID)", "رمز QR",
];
export const ITEM_COLUMNS = ["المنتج", "الرمز", "الكمية", "سعر الوحدة", "خصم البند", "نسبة الضريبة %", "ضريبة البند", "إجمالي البند"];
// Amount columns of the transaction sheet (zero-based) and the four that are summed.
const TXN_MONEY = [11, 12, 13, 14, 15, 16, 17, 18];
const TXN_SUMMED = [11, 12, 13, 14];

const HOUR_MS = 3_600_000;

/** Date and time in Amman, the zone's offset looked up once per UTC hour (offsets change on the hour). */
export function ammanStamper(): (iso: string) => { date: string; time: string } {
  const offsets = new Map<number, number>();
  return (iso) => {
    const ms = Date.parse(iso);
    if (!Number.isFinite(ms)) return { date: formatDate(dateInAmman(iso)), time: formatTime(iso) };
    const hour = Math.floor(ms / HOUR_MS);
    let offset = offsets.get(hour);
    if (offset === undefined) {
      const at = new Date(hour * HOUR_MS);
      const [hh, mm] = formatTime(at).split(":").map(Number);
      const local = Date.parse(todayAmman(at) + "T00:00:00Z") + (hh * 60 + mm) * 60_000;
      offset = local - at.getTime();
      offsets.set(hour, offset);
    }
    const d = new Date(ms + offset);
    const two = (n: number) => String(n).padStart(2, "0");
    return { date: two(d.getUTCDate()) + "/" + two(d.getUTCMonth() + 1) + "/" + d.getUTCFullYear(), time: two(d.getUTCHours()) + ":" + two(d.getUTCMinutes()) };
  };
}

function txnRow(t: PosTxn, originals: ReadonlyMap<string, string>, stamp: ReturnType<typeof ammanStamper>): (string | number)[] {
  const refund = t.transaction_type === "refund";
  const sign = (v: number) => (refund ? -Math.abs(v) : v);
  const at = stamp(t.created_at);
  return [
    t.receipt_number,
    at.date,
    at.time,
    refund ? "مرتجع" : "بيع",
    refund && t.original_txn_id ? originals.get(t.original_txn_id) ?? "" : "",
    String(t.session?.session_number ?? ""),
    t.session?.cashier_name ?? "",
    t.session?.terminal_name ?? "",
    t.customer_name ?? "",
    t.customer_tax_no ?? "",
    PAYMENT_LABELS[t.payment_method] ?? t.payment_method,
    sign(t.subtotal),
    sign(t.discount_amount),
    sign(t.tax_amount),
    sign(t.total),
    refund ? 0 : t.cash_received,
    refund ? 0 : t.change_given,
    t.card_amount,
    t.cliq_amount,
    t.notes ?? "",
    jofotaraText(t.jofotara_status),
    sentToJofotara(t.jofotara_status),
    t.jofotara_uuid ?? "",
    t.jofotara_qr ?? "",
  ];
}

function itemRows(t: PosTxn): (string | number)[][] {
  return (t.items ?? []).map((i) => [i.product_name, i.product_code, i.quantity, i.unit_price, i.discount, i.tax_rate, i.tax_amount, i.line_total]);
}

export function rangeText(r: Range): string {
  return r.kind === "dates" ? formatDate(r.from) + " – " + formatDate(r.to) : (r.first || "…") + " – " + (r.last || "…");
}

/** The four sheets, transactions in receipt order; `originals` maps a sale id to its receipt number. */
export function buildExportSheets(txns: readonly PosTxn[], originals: ReadonlyMap<string, string>, range: Range): Sheet[] {
  const sorted = sortByReceipt(txns);
  const stamp = ammanStamper();
  const rows = sorted.map((t) => txnRow(t, originals, stamp));
  const sums = TXN_SUMMED.map((c) => round3(rows.reduce((s, r) => s + (r[c] as number), 0)));
  const totalRow: (string | number | null)[] = TXN_COLUMNS.map(() => null);
  totalRow[0] = "الإجمالي (" + rows.length + ")";
  TXN_SUMMED.forEach((c, i) => (totalRow[c] = sums[i]));

  const items: (string | number)[][] = [];
  const detail: (string | number)[][] = [];
  sorted.forEach((t, k) => {
    const its = itemRows(t);
    for (const it of its) items.push([t.receipt_number, rows[k][1], ...it]);
    if (its.length === 0) detail.push([...rows[k], ...ITEM_COLUMNS.map(() => "")]);
    for (const it of its) detail.push([...rows[k], ...it]);
  });

  const sales = sorted.filter((t) => t.transaction_type !== "refund");
  const refunds = sorted.filter((t) => t.transaction_type === "refund");
  const total = (list: PosTxn[], f: (t: PosTxn) => number) => round3(list.reduce((s, t) => s + f(t), 0));
  const salesTotal = total(sales, (t) => t.total);
  const refundsTotal = -Math.abs(total(refunds, (t) => Math.abs(t.total)));
  const netTax = round3(total(sales, (t) => t.tax_amount) - Math.abs(total(refunds, (t) => Math.abs(t.tax_amount))));
  const summary: (string | number)[][] = [
    ["البند", "القيمة"],
    ["النطاق", rangeText(range)],
    ["أول إيصال", sorted[0]?.receipt_number ?? ""],
    ["آخر إيصال", sorted[sorted.length - 1]?.receipt_number ?? ""],
    ["عدد عمليات البيع", sales.length],
    ["إجمالي المبيعات", salesTotal],
    ["عدد المرتجعات", refunds.length],
    ["إجمالي المرتجعات", refundsTotal],
    ["صافي المبيعات", round3(salesTotal + refundsTotal)],
    ["صافي الضريبة", netTax],
  ];
  const byMethod = new Map<string, number>();
  for (const t of sorted) {
    const label = PAYMENT_LABELS[t.payment_method] ?? t.payment_method;
    byMethod.set(label, round3((byMethod.get(label) ?? 0) + (t.transaction_type === "refund" ? -Math.abs(t.total) : t.total)));
  }
  for (const [label, v] of byMethod) summary.push(["صافي " + label, v]);
  const byState = new Map<string, number>();
  for (const t of sorted) byState.set(jofotaraText(t.jofotara_status), (byState.get(jofotaraText(t.jofotara_status)) ?? 0) + 1);
  for (const [label, n] of byState) summary.push(["جو فوترة — " + label, n]);

  // Widths from the headings: a large log need not be scanned cell by cell for them.
  const widths = (heads: readonly string[]) => heads.map((h) => Math.min(40, Math.max(12, h.length + 2)));
  const itemHeads = ["رقم الإيصال", "التاريخ", ...ITEM_COLUMNS];
  return [
    { name: "الملخص", rows: summary, moneyCols: [], widths: [28, 28] },
    { name: "العمليات", rows: [TXN_COLUMNS, ...rows, totalRow], moneyCols: TXN_MONEY, boldRows: [rows.length + 1], widths: widths(TXN_COLUMNS) },
    { name: "البنود", rows: items.length ? [itemHeads, ...items] : [itemHeads, ["لا توجد بنود"]], moneyCols: [5, 6, 8, 9], widths: widths(itemHeads) },
    { name: "تفصيلي", rows: [[...TXN_COLUMNS, ...ITEM_COLUMNS], ...detail], moneyCols: [...TXN_MONEY, 27, 28, 30, 31], widths: widths([...TXN_COLUMNS, ...ITEM_COLUMNS]) },
  ];
}

const UNSAFE = /[\\/:*?"<>|]/g;

export function exportFileName(r: Range, first: string, last: string): string {
  if (r.kind === "dates") return "سجل-الكاشير-" + r.from + "_" + r.to + ".xlsx";
  return ("سجل-الكاشير-" + first + "_" + last).replace(UNSAFE, "-") + ".xlsx";
}
