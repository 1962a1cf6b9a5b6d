// The view state every list, page and chip derives from an invoice record,
// and the chip texts. Only an approved e-invoice counts as accepted: a
// submitted one is still being processed by the national system.
import { daysBetween } from "../lib/dates";
import { DAYS, pluralAr } from "../lib/plural";
import { round3, toAmount } from "./money";

export type DocState = "draft" | "draft_numbered" | "issued" | "cancelled" | "credited";
export type EinvState = "accepted" | "pending" | "rejected" | "not_sent";
export type PayState =
  | { kind: "paid" }
  | { kind: "paid_by_cheque" }
  | { kind: "partial" }
  | { kind: "unpaid" }
  | { kind: "overdue"; days: number | null }
  | { kind: "due_soon"; days: number };

export interface InvoiceLike {
  type?: string | null;
  status?: string | null;
  invoice_number?: number | string | null;
  invoice_reference?: string | null;
  is_numbered_draft?: boolean | null;
  due_date?: string | null;
  total?: unknown;
  credited_amount?: unknown;
  paid_amount?: unknown;
  pending_cheque_amount?: unknown;
  paid_by_cheque?: boolean | null;
  customer_name?: string | null;
  customer?: { name?: string | null } | null;
  customers?: { name?: string | null } | null;
  jofotara?: { status?: string | null; unknown?: boolean | null } | null;
  jofotara_status?: string | null;
}

export interface InvoiceViewState {
  doc: DocState;
  einv: EinvState | null;
  pay: PayState | null;
  posted: boolean;
  total: number;
  credited: number;
  net: number;
  paid: number;
  remaining: number | null;
  ref: string;
  isDraftLabel: boolean;
  party: string | null;
  chequeNote: boolean;
  isCreditNote: boolean;
}

export const DRAFT_LABEL_AR = "مسودة";

function present(v: unknown): boolean {
  return v !== undefined && v !== null && v !== "";
}

export function deriveInvoiceState(record: InvoiceLike, today: string): InvoiceViewState {
  const status = String(record.status ?? "");
  const einvoice = String(record.jofotara?.status ?? record.jofotara_status ?? "not_submitted");
  const reference = record.invoice_reference ? String(record.invoice_reference) : "";
  let doc: DocState;
  if (status === "draft") doc = record.is_numbered_draft === true || (einvoice === "rejected" && reference !== "") ? "draft_numbered" : "draft";
  else if (status === "cancelled") doc = "cancelled";
  else if (status === "credited") doc = "credited";
  else doc = "issued";
  const posted = doc === "issued" || doc === "credited";
  const total = toAmount(record.total);
  let credited = toAmount(record.credited_amount);
  if (credited === 0 && doc === "credited" && !present(record.credited_amount)) credited = total;
  const net = Math.max(total - credited, 0);
  const paid = present(record.paid_amount) ? toAmount(record.paid_amount) : status === "paid" ? net : 0;
  const isCreditNote = record.type === "credit_note";
  const remaining = posted && !isCreditNote ? Math.max(round3(net - paid), 0) : null;

  let einv: EinvState | null;
  if (einvoice === "approved") einv = "accepted";
  else if (einvoice === "submitted") einv = "pending";
  else if (einvoice === "rejected") einv = "rejected";
  else einv = doc === "draft" ? null : "not_sent";

  let pay: PayState | null = null;
  if (doc === "issued" && remaining !== null) {
    if (remaining <= 0) pay = record.paid_by_cheque ? { kind: "paid_by_cheque" } : { kind: "paid" };
    else if (record.due_date) {
      const d = daysBetween(today, record.due_date);
      if (d !== null && d < 0) pay = { kind: "overdue", days: -d };
      else if (d !== null && d <= 7) pay = { kind: "due_soon", days: d };
      else pay = paid > 0 ? { kind: "partial" } : { kind: "unpaid" };
    } else if (status === "overdue") pay = { kind: "overdue", days: null };
    else pay = paid > 0 ? { kind: "partial" } : { kind: "unpaid" };
  }

  const isDraftLabel = doc === "draft" && !reference;
  const ref = reference || (isDraftLabel ? DRAFT_LABEL_AR : present(record.invoice_number) ? "#" + String(record.invoice_number) : "—");
  const party = record.customer_name || record.customer?.name || record.customers?.name || null;
  const chequeNote = toAmount(record.pending_cheque_amount) > 0 && (remaining ?? 0) > 0;
  return { doc, einv, pay, posted, total, credited, net, paid, remaining, ref, isDraftLabel, party, chequeNote, isCreditNote };
}

export const DOC_CHIP_AR: Readonly<Record<DocState, string>> = {
  draft: "مسودة",
  draft_numbered: "مسودة مرقّمة",
  issued: "معتمدة",
  cancelled: "ملغاة",
  credited: "عليها إشعار دائن",
};

export const EINV_CHIP_AR: Readonly<Record<EinvState, { short: string; long: string }>> = {
  not_sent: { short: "لم تُرسل", long: "الفوترة: لم تُرسل" },
  pending: { short: "بانتظار التأكيد", long: "الفوترة: بانتظار التأكيد" },
  accepted: { short: "مفوترة", long: "مفوترة إلكترونياً" },
  rejected: { short: "مرفوضة — أُعيدت مسودة", long: "مرفوضة — أُعيدت مسودة" },
};

export function payChipText(pay: PayState): string {
  switch (pay.kind) {
    case "paid":
      return "مدفوعة";
    case "paid_by_cheque":
      return "مسددة بشيك — بانتظار الصرف";
    case "partial":
      return "مدفوعة جزئياً";
    case "unpaid":
      return "غير مدفوعة";
    case "overdue":
      return pay.days === null ? "متأخرة" : "متأخرة " + pluralAr(pay.days, DAYS);
    case "due_soon":
      if (pay.days === 0) return "تستحق اليوم";
      if (pay.days === 1) return "تستحق غداً";
      if (pay.days === 2) return "تستحق بعد يومين";
      return `تستحق بعد ${pay.days} أيام`;
  }
}

/** A plain draft whose reference is empty or a DRAFT- placeholder may be deleted. */
export function isDeletableDraft(record: InvoiceLike): boolean {
  const ref = record.invoice_reference ?? "";
  return record.status === "draft" && record.is_numbered_draft !== true && (ref === "" || ref.startsWith("DRAFT-"));
}

export const STATUS_LABELS_AR: Readonly<Record<string, string>> = {
  draft: "مسودة",
  issued: "صادرة",
  sent: "مُرسلة",
  partially_paid: "مدفوعة جزئياً",
  paid: "مدفوعة",
  overdue: "متأخرة",
  credited: "مُسترجعة",
  cancelled: "ملغاة",
};

export const TYPE_LABELS_AR: Readonly<Record<string, string>> = {
  standard: "فواتير",
  credit_note: "إشعارات دائنة",
  debit_note: "إشعارات مدينة",
};
