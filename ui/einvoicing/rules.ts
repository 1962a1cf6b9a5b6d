// The e-invoicing rules of a document, as plain functions: what its card
// says, when it may be sent again, the wait before a guarded retry, and what
// a credit note needs from its original.
import { round3, toAmount } from "../sales/money";
import type { InvoiceViewState } from "../sales/invoice-state";

export interface JoFotaraState {
  status?: string | null;
  error?: string | null;
  unknown?: boolean | null;
  unknown_at?: string | null;
  qr_code?: string | null;
}

export interface EinvDocument {
  id: string;
  uuid?: string | null;
  type?: string | null;
  status?: string | null;
  invoice_reference?: string | null;
  notes?: string | null;
  original_invoice_id?: string | null;
  jofotara?: JoFotaraState | null;
  jofotara_status?: string | null;
  company?: { country_code?: string | null } | null;
  lines?: Array<{ unit_price?: unknown; original_unit_price?: unknown; original_line_no?: unknown; original_item_id?: unknown }>;
}

export const LOCAL_ONLY_AR = "تُسجَّل محلياً ولا تُرسل للفوترة الإلكترونية (شركتك غير مربوطة بجوفوترة).";
export const LOCAL_ONLY_MORE_AR = "يبقى تعديلها وإصدار إشعار دائن عليها ممكناً.";
export const ACCEPTED_AR = "مفوترة ✓ — أُرسلت وقُبلت وعاد رمز QR. لا تُعدَّل الفاتورة بعد القبول — التصحيح بإشعار دائن.";
export const REJECTED_DEFAULT_AR = "رفضتها الفوترة الإلكترونية.";
export const REJECTED_BACK_AR = " عادت الفاتورة «مسودة مرقّمة» بالرقم نفسه، بلا قيد ولا رصيد حتى تُقبل.";
export const PENDING_AR = "بانتظار تأكيد النظام الوطني.";
export const NOT_SENT_AR = "لم تُرسل بعد للفوترة الإلكترونية.";
export const CANCELLED_AR = "أُلغيت قبل الإرسال للفوترة الإلكترونية.";
export const DRAFT_AR = "المسودة لا تُرسل قبل الإصدار.";
export const DRAFT_LINKED_AR = "المسودة لا تُرسل قبل الإصدار. عند «إصدار وإرسال» تُرقَّم وتُرسل فوراً وتعود برمز QR؛ إن رُفضت بقيت مسودة بالرقم نفسه.";

export type CardKind = "not_linked" | "accepted" | "pending" | "rejected" | "not_sent" | "cancelled" | "draft";

export function statusOf(doc: Pick<EinvDocument, "jofotara" | "jofotara_status">): string {
  return String(doc.jofotara?.status ?? doc.jofotara_status ?? "not_submitted");
}

/** Only an approved document is accepted; a submitted one is still being processed. */
export function isAccepted(doc: Pick<EinvDocument, "jofotara" | "jofotara_status">): boolean {
  return statusOf(doc) === "approved";
}

export function cardKind(v: InvoiceViewState, linked: boolean): CardKind {
  if (!linked) return "not_linked";
  if (v.doc === "draft") return "draft";
  if (v.einv === "accepted") return "accepted";
  if (v.einv === "pending") return "pending";
  if (v.einv === "rejected") return "rejected";
  if (v.doc === "cancelled") return "cancelled";
  return "not_sent";
}

export function cardText(kind: CardKind, doc: EinvDocument): string {
  switch (kind) {
    case "not_linked":
      return LOCAL_ONLY_AR + " " + LOCAL_ONLY_MORE_AR;
    case "accepted":
      return ACCEPTED_AR;
    case "pending":
      return PENDING_AR;
    case "rejected":
      return (doc.jofotara?.error?.trim() || REJECTED_DEFAULT_AR) + REJECTED_BACK_AR;
    case "cancelled":
      return CANCELLED_AR;
    case "not_sent":
      return NOT_SENT_AR;
    case "draft":
      return DRAFT_AR;
  }
}

export function draftText(linked: boolean): string {
  return linked ? DRAFT_LINKED_AR : DRAFT_AR;
}

/** A stored attempt that ended without an answer from the national system. */
export function hasStoredUnknown(doc: EinvDocument): boolean {
  return doc.jofotara?.unknown === true || statusOf(doc) === "unknown";
}

/** Lines (1-based) whose unit price, the original's for copied lines, rounds to 0 fils. */
export function zeroPriceLines(lines: EinvDocument["lines"]): number[] {
  const out: number[] = [];
  (lines ?? []).forEach((l, i) => {
    const copied = l.original_unit_price !== undefined && l.original_unit_price !== null && l.original_unit_price !== "";
    const price = toAmount(copied ? l.original_unit_price : l.unit_price);
    if (Math.abs(round3(price)) < 0.0005) out.push(i + 1);
  });
  return out;
}

export const ZERO_PRICE_LINE_AR = "السعر صفر — نظام الفوترة لا يقبله";

export function zeroPriceMessage(lines: readonly number[]): string | null {
  if (lines.length === 0) return null;
  if (lines.length === 1) return `سعر الوحدة في السطر ${lines[0]} صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة.`;
  return `سعر الوحدة في الأسطر ${lines.join("، ")} صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل الأسعار ثم أرسل الفاتورة.`;
}

/** Whether the card offers "resend": linked, rejected or not sent, numbered, not cancelled, no unknown outcome pending. */
export function resendOffered(v: InvoiceViewState, linked: boolean, unknownPending: boolean): boolean {
  if (!linked || unknownPending) return false;
  if (v.doc === "draft" || v.doc === "cancelled") return false;
  return v.einv === "rejected" || v.einv === "not_sent";
}

export const UNKNOWN_WAIT_MS = 300_000;

/**
 * When the guarded retry may go: the later of the stored attempt's time plus
 * five minutes and the deadline of a too-soon answer. An unreadable time
 * does not hold the user back.
 */
export function retryDeadline(unknownAt: string | null | undefined, tooSoonDeadline: number | null): number {
  const at = unknownAt ? Date.parse(unknownAt) : NaN;
  const stored = Number.isFinite(at) ? at + UNKNOWN_WAIT_MS : 0;
  return Math.max(stored, tooSoonDeadline ?? 0);
}

export const REASON_MIN = 3;
export const REASON_MAX = 300;
export const REASON_SHORT_AR = "اكتب السبب (3 أحرف على الأقل)";

export function retryReasonError(reason: string): string | null {
  const n = reason.trim().length;
  return n < REASON_MIN || n > REASON_MAX ? REASON_SHORT_AR : null;
}

export function canGuardedRetry(p: { confirmed: boolean; reason: string; now: number; deadline: number; running: boolean }): boolean {
  return p.confirmed && retryReasonError(p.reason) === null && p.now >= p.deadline && !p.running;
}

// ---- Credit notes and their original ----

const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** 8-4-4-4-12 hexadecimal digits in any case, not all zeros. */
export function isValidUuid(text: string | null | undefined): boolean {
  const t = String(text ?? "").trim();
  return UUID_RE.test(t) && /[1-9a-f]/i.test(t.replace(/-/g, ""));
}

/** Whether the notes already carry the original: "الفاتورة:" and a reference, and "[UUID: <uuid>]". */
export function notesCarryOriginal(notes: string | null | undefined): boolean {
  const text = String(notes ?? "");
  const ref = /الفاتورة:\s*([^\s[\]]+)/.exec(text);
  const uuid = /\[UUID:\s*([^\]\s]+)\s*\]/.exec(text);
  return !!ref && !!uuid && isValidUuid(uuid[1]);
}

export type RoleName = string | null | undefined;

export function isOwnerOrAdmin(role: RoleName): boolean {
  return role === "owner" || role === "admin" || role === "super_admin";
}

/** A credit note the national system will refuse until it is linked to its original. */
export function needsLinking(doc: EinvDocument, v: InvoiceViewState): boolean {
  if (doc.type !== "credit_note") return false;
  if (v.doc === "draft" || v.doc === "cancelled") return false;
  const country = (doc.company?.country_code || "JO").toUpperCase();
  if (country !== "JO") return false;
  if (doc.original_invoice_id) return false;
  if (isAccepted(doc)) return false;
  return !notesCarryOriginal(doc.notes);
}

/** Statuses of invoices a credit note may be made on. */
export const CREDITABLE_STATUSES: ReadonlySet<string> = new Set(["issued", "sent", "paid", "partially_paid", "overdue"]);

export type OriginalAcceptance = "accepted" | "pending" | "not_accepted";

export function originalAcceptance(doc: Pick<EinvDocument, "jofotara" | "jofotara_status">): OriginalAcceptance {
  const s = statusOf(doc);
  if (s === "approved") return "accepted";
  if (s === "submitted") return "pending";
  return "not_accepted";
}

export const ORIGINAL_ACCEPTED_AR = "مقبولة في الفوترة الوطنية";
export const ORIGINAL_NOT_ACCEPTED_AR = "لم تُقبل في الفوترة الوطنية";
export const ORIGINAL_PENDING_AR = "بانتظار تأكيد الفوترة الوطنية";
export const ORIGINAL_UNPICKABLE_AR = "لا يُصدر عليها إشعار إلكتروني قبل أن تقبلها الفوترة الوطنية — أرسلها أولاً من صفحتها.";
export const ORIGINAL_PENDING_WAIT_AR = "ما زالت قيد المعالجة في الفوترة الوطنية — انتظر قبولها ثم اختر.";

export function originalBlockedText(ref: string): string {
  return (
    `الفاتورة الأصلية ${ref} لم تُقبل في نظام الفوترة الوطنية (JoFotara)، لذلك سيرفض النظام أي إشعار دائن إلكتروني عليها. ` +
    "الخيارات: (1) أرسل الفاتورة الأصلية للفوترة الوطنية أولاً من صفحتها، ثم أصدر الإشعار الدائن؛ " +
    "(2) أو عالج الفرق بتسوية غير إلكترونية (قيد يدوي) بحسب توجيه محاسبك، دون إصدار إشعار دائن إلكتروني."
  );
}
export const ORIGINAL_OPEN_AR = "افتح الفاتورة الأصلية لإرسالها";
export const ORIGINAL_DRAFT_OK_AR = "يمكنك حفظ الإشعار مسودةً الآن وإصداره بعد قبول الفاتورة الأصلية.";
export const ORIGINAL_PENDING_BLOCK_AR = "الفاتورة الأصلية ما زالت قيد المعالجة في الفوترة الوطنية ولم يُؤكَّد قبولها بعد — انتظر التأكيد ثم أصدر الإشعار.";

export const UNLINKED_AR = "هذا الإشعار غير مربوط بفاتورة أصلية، لذلك يرفضه نظام الفوترة الوطنية. اربطه بالفاتورة الأصلية ثم يُعاد إرساله.";
export const LINK_ACTION_AR = "ربط بالفاتورة الأصلية وإعادة الإرسال";
export const linkedAndSentText = (ref: string) => `رُبط الإشعار بالفاتورة ${ref} وأُرسل للفوترة الوطنية`;
export const linkedNotSentText = (ref: string) => `رُبط الإشعار بالفاتورة ${ref}، لكن لم يكتمل الإرسال — التفاصيل في بطاقة الفوترة الإلكترونية`;
