// The shared document view ("/view/invoice/:token", "/view/quote/:token"):
// the public read and its error value, and the view model built once from
// the record. No React here.
import { config } from "../boot/config";
import { clientHeaders } from "../bridge/client-headers";
import { round3 } from "../sales/money";
import { lineTaxBreakdown } from "../sales/tax-breakdown";
import { thermalHeightMm } from "../printing/paper";

type Rec = Record<string, any>;
export type PublicDocument = { invoice?: Rec; quote?: Rec; company?: Rec | null; customer?: Rec | null; items?: Rec[] | null };
export type PublicErrorKind = "not_found" | "rate_limited" | "unavailable";

export class PublicError extends Error {
  readonly kind: PublicErrorKind;
  readonly retryAfter: number | null;
  constructor(kind: PublicErrorKind, retryAfter: number | null = null) {
    super(kind);
    this.name = "PublicError";
    this.kind = kind;
    this.retryAfter = retryAfter;
  }
}

function seconds(raw: unknown): number | null {
  const digits = String(raw ?? "").replace(/\D/g, "");
  if (!digits) return null;
  const n = Number(digits);
  return n > 0 ? Math.min(n, 3600) : null;
}

export async function readPublicDocument(kind: "invoice" | "quote", token: string, signal?: AbortSignal): Promise<PublicDocument> {
  let res: Response;
  try {
    res = await fetch(config.apiUrl + "/v1/public/" + (kind === "quote" ? "quotes" : "invoices") + "/" + encodeURIComponent(token), {
      signal,
      credentials: "omit",
      cache: "no-store",
      referrerPolicy: "no-referrer",
      headers: { Accept: "application/json", ...clientHeaders() },
    });
  } catch (e) {
    if (signal?.aborted) throw e;
    throw new PublicError("unavailable");
  }
  if (res.status === 404) throw new PublicError("not_found");
  if (res.status === 429) {
    let fromBody: number | null = null;
    try {
      const b = await res.json();
      const f = Array.isArray(b?.fields) ? b.fields.find((x: Rec) => x?.path === "retry_after_seconds") : null;
      fromBody = seconds(f?.message);
    } catch {
      /* no body */
    }
    throw new PublicError("rate_limited", seconds(res.headers.get("retry-after")) ?? fromBody);
  }
  if (!res.ok) throw new PublicError("unavailable");
  try {
    return (await res.json()) as PublicDocument;
  } catch {
    throw new PublicError("unavailable");
  }
}

export function currencyLabel(symbol: unknown, currency: unknown): string {
  const text = String((typeof symbol === "string" && symbol.trim()) || currency || "").trim();
  return !text || /^(jod|jd)$/i.test(text) ? "د.أ" : text;
}

export function money(x: unknown): string {
  const n = Number(x);
  return (Number.isFinite(n) ? round3(n) : 0).toFixed(3);
}

export function displayName(company: Rec | null | undefined): string {
  return String(company?.name_ar || company?.name || "Company");
}

/** A doubled dial prefix ("+962 +962 79…") written once. */
export function companyPhone(phone: unknown): string {
  return String(phone ?? "").replace(/^(\+\d{1,4})\s+\+\d{1,4}\s*/, "$1 ");
}

export const ROLL_WIDTH_MM = 80;

/**
 * The printed page of the shared view: A4 with 15 mm margins, or for a thermal
 * document an 80 mm roll without margins as long as the sheet. A page length
 * of "auto" is not valid CSS (browsers drop the rule and print on their default
 * paper), so the roll's length is the sheet's height measured at 80 mm.
 */
export function printPageRule(thermal: boolean, sheetHeightPx: number | null = null): string {
  if (!thermal) return "@media print { @page { margin: 15mm; size: A4; } }";
  const length = sheetHeightPx ? thermalHeightMm(sheetHeightPx) : 297;
  return `@media print { @page { margin: 0; size: ${ROLL_WIDTH_MM}mm ${length}mm; } }`;
}

export type Row = { text: string; quantity: string; cells: string[]; amount: string };
export type View = {
  kind: "invoice" | "quote";
  title: string;
  reference: string;
  thermal: boolean;
  taxBreakdown: boolean;
  totalDiscount: number;
  currency: string;
  fileName: string;
  windowTitle: string;
  columns: string[];
  rows: Row[];
  totals: Array<[string, string]>;
  issueDate: string;
  dateBox: [string, string] | null;
  noteLabel: string;
  note: string;
  qrText: string | null;
  approval: string | null;
};

export function dmy(date: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(date ?? ""));
  return m ? m[3] + "/" + m[2] + "/" + m[1] : "—";
}

export function buildView(rec: PublicDocument): View {
  const kind = rec.invoice ? "invoice" : "quote";
  const d: Rec = rec.invoice ?? rec.quote ?? {};
  const settings: Rec = rec.company?.print_settings ?? {};
  const template: Rec = settings[kind] ?? {};
  const thermal = template.paper_size === "thermal80";
  const options: Rec = thermal ? settings.pos_receipt ?? settings.invoice ?? {} : template;
  const showUnits = options.show_unit === true;
  const taxBreakdown = !thermal && template.show_tax_breakdown === true;
  const items = rec.items ?? [];
  const totalDiscount = round3(items.reduce((s, i) => s + Math.max(0, Number(i.discount_amount) || 0), 0));
  const currency = currencyLabel(d.currency_symbol, d.currency);
  const title =
    kind === "quote" ? "عرض سعر" : d.type === "credit_note" ? "إشعار دائن" : d.type === "debit_note" ? "إشعار مدين" : "فاتورة ضريبية";
  const reference = String(d[kind + "_reference"] || "#" + (d[kind + "_number"] ?? ""));
  const withCur = (x: unknown) => money(x) + " " + currency;
  const rows: Row[] = items.map((i) => {
    const q = Number(i.quantity) || 0;
    const amount =
      totalDiscount > 0 ? (Number(i.line_total) || 0) + (Number(i.tax_amount) || 0) : q * (Number(i.unit_price) || 0) * (1 + (Number(i.tax_rate) || 0) / 100);
    const unit = typeof i.unit === "string" ? i.unit.trim().slice(0, 30) : "";
    const quantity = String(i.quantity ?? "") + (showUnits && unit ? " " + unit : "");
    const discount = Number(i.discount_amount) > 0 ? "−" + money(i.discount_amount) : "—";
    const text = String(i.description_ar || i.description || "");
    if (thermal) return { text, quantity, cells: [money(i.unit_price)], amount: money(amount) };
    if (taxBreakdown) {
      const b = lineTaxBreakdown(i, totalDiscount > 0);
      return {
        text,
        quantity,
        cells: [money(b.unitNet), b.rate + "%", money(b.tax), money(b.unitGross), ...(totalDiscount > 0 ? [discount] : [])],
        amount: withCur(amount),
      };
    }
    return {
      text,
      quantity,
      cells: [withCur(i.unit_price), (Number(i.tax_rate) || 0) + "%", ...(totalDiscount > 0 ? [discount] : [])],
      amount: withCur(amount),
    };
  });
  const columns = thermal
    ? ["البيان", "الكمية", "السعر", "الإجمالي"]
    : taxBreakdown
      ? ["التفاصيل / الوصف", "الكمية", "سعر الوحدة قبل الضريبة", "نسبة الضريبة", "قيمة الضريبة", "سعر الوحدة بعد الضريبة",
         ...(totalDiscount > 0 ? ["الخصم"] : []), "المجموع (شامل الضريبة)"]
      : ["التفاصيل / الوصف", "الكمية", "سعر الوحدة", "الضريبة", ...(totalDiscount > 0 ? ["الخصم"] : []), "المجموع (شامل الضريبة)"];
  const totals: Array<[string, string]> = [];
  if (totalDiscount > 0) {
    totals.push(["الإجمالي قبل الخصم", withCur((Number(d.subtotal) || 0) + totalDiscount)]);
    totals.push(["الخصم", "−" + money(totalDiscount) + " " + currency]);
    totals.push(["الصافي قبل الضريبة", withCur(d.subtotal)]);
  } else totals.push([thermal ? "قبل الضريبة" : "الإجمالي الخاضع للضريبة", withCur(d.subtotal)]);
  totals.push([thermal ? "الضريبة" : "مجموع ضريبة المبيعات", withCur(d.tax_amount)]);
  totals.push([thermal ? "الإجمالي" : "المجموع الكلي", withCur(d.total)]);
  const jordan = kind === "invoice" && rec.company?.country_code === "JO" && typeof d.qr_code_url === "string" && d.qr_code_url !== "";
  const note = kind === "invoice" && d.type !== "credit_note" && d.type !== "debit_note";
  return {
    kind,
    title,
    reference,
    thermal,
    taxBreakdown,
    totalDiscount,
    currency,
    fileName: displayName(rec.company) + " - " + title + " " + reference,
    windowTitle: title + " " + reference,
    columns,
    rows,
    totals,
    issueDate: dmy(d.issue_date),
    dateBox: kind === "invoice" ? (d.due_date ? ["تاريخ الاستحقاق", dmy(d.due_date)] : null) : d.expiry_date ? ["صالح لغاية", dmy(d.expiry_date)] : null,
    noteLabel: kind === "invoice" ? "ملاحظات:" : "الشروط والأحكام:",
    note: String(d.notes || d.terms_conditions || ""),
    qrText: jordan ? d.qr_code_url : null,
    approval: jordan
      ? note
        ? "هذه الفاتورة مصدرة ومتوافقة مع نظام الفوترة الوطني الأردني وموثّقة ضريبياً."
        : "هذا الإشعار مصدر ومتوافق مع نظام الفوترة الوطني الأردني وموثّق ضريبياً."
      : null,
  };
}
