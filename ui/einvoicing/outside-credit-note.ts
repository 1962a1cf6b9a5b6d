// The credit note for an invoice issued outside this system: its form state,
// checks, total and the body sent to the server, as plain functions.
import { isValidUuid } from "./rules";

export const OUTSIDE_RATES = [0, 1, 4, 5, 8, 10, 16] as const;
export const NO_POST_MIN = 5;
export const NO_POST_MAX = 500;

export interface OutsideLine {
  key: string;
  description: string;
  quantity: string;
  price: string;
  rate: number;
}

export interface OutsideForm {
  reference: string;
  uuid: string;
  originalTotal: string;
  issueDate: string;
  refMode: "auto" | "manual";
  manualRef: string;
  noteType: "invoice" | "pos";
  customerId: string;
  customerName: string;
  customerTax: string;
  lines: OutsideLine[];
  post: boolean;
  noPostReason: string;
}

export function newOutsideLine(key: string, registered: boolean): OutsideLine {
  return { key, description: "", quantity: "1", price: "", rate: registered ? 16 : 0 };
}

export function newOutsideForm(today: string, firstLineKey: string, registered: boolean): OutsideForm {
  return {
    reference: "",
    uuid: "",
    originalTotal: "",
    issueDate: today,
    refMode: "auto",
    manualRef: "",
    noteType: "invoice",
    customerId: "",
    customerName: "",
    customerTax: "",
    lines: [newOutsideLine(firstLineKey, registered)],
    post: true,
    noPostReason: "",
  };
}

/** A typed number in Latin or Arabic-Indic digits (with "٫" or "," as the decimal mark); NaN when unreadable. */
export function readNumber(text: string): number {
  const t = String(text ?? "")
    .trim()
    .replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660))
    .replace(/[\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) - 0x06f0))
    .replace(/[٫,]/g, ".");
  if (t === "" || !/^-?\d*\.?\d+$|^-?\d+\.$/.test(t)) return NaN;
  return Number(t);
}

/** Lines that are sent: a description, a quantity above 0 and a price. */
export function sendableLines(lines: readonly OutsideLine[]): OutsideLine[] {
  return lines.filter((l) => l.description.trim() !== "" && readNumber(l.quantity) > 0 && Number.isFinite(readNumber(l.price)) && readNumber(l.price) >= 0);
}

/** The tax-inclusive total, rounded once to the fil. */
export function outsideTotal(lines: readonly OutsideLine[]): number {
  const sum = sendableLines(lines).reduce((s, l) => s + readNumber(l.quantity) * readNumber(l.price) * (1 + l.rate / 100), 0);
  return Math.round(sum * 1000) / 1000;
}

export const OUTSIDE_WARNING_AR =
  "للفواتير الصادرة خارج هذا النظام فقط. أدخل رقم الفاتورة ومعرّفها (UUID) كما ظهرا في نظام الفوترة الوطنية تماماً — أي اختلاف يجعل JoFotara يرفض الإشعار.";
export const REFERENCE_ERROR_AR = "أدخل رقم الفاتورة الأصلية كما ظهر في الفوترة الوطنية تماماً (بدون مسافات).";
export const UUID_ERROR_AR = "أدخل معرّف الفاتورة الأصلية (UUID) كما ظهر في الفوترة الوطنية — 36 خانة بالشكل xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.";
export const DATE_AFTER_TODAY_AR = "تاريخ الإشعار لا يكون بعد اليوم.";
export const TOTAL_ERROR_AR = "اكتب إجمالي الفاتورة الأصلية رقماً أكبر من صفر، أو اتركه فارغاً.";
export const NO_POST_SHORT_AR = "اكتب السبب (5 أحرف على الأقل)";

export type OutsideField = "reference" | "uuid" | "manualRef" | "customer" | "lines" | "noPostReason" | "issueDate" | "originalTotal";

export interface OutsideCheck {
  errors: Partial<Record<OutsideField, string>>;
  /** What is still missing, in the order the form asks for it. */
  missing: string[];
}

export function referenceError(ref: string): string | null {
  const t = ref.trim();
  return t === "" || /\s/.test(t) ? REFERENCE_ERROR_AR : null;
}

export const PRICE_FILS_AR = "السعر بالفلس: ثلاث خانات عشرية على الأكثر";

/** A typed price that has more decimals than whole fils. */
export function priceBeyondFils(text: string): boolean {
  const n = readNumber(text);
  return Number.isFinite(n) && Math.abs(n * 1000 - Math.round(n * 1000)) > 1e-6;
}

export function checkOutsideForm(f: OutsideForm, today: string): OutsideCheck {
  const errors: OutsideCheck["errors"] = {};
  const missing: string[] = [];
  const refErr = referenceError(f.reference);
  if (refErr) {
    errors.reference = refErr;
    missing.push("رقم الفاتورة الأصلية");
  }
  if (!isValidUuid(f.uuid)) {
    errors.uuid = UUID_ERROR_AR;
    missing.push("معرّف الفاتورة الأصلية (UUID)");
  }
  if (f.refMode === "manual" && f.manualRef.trim() === "") {
    errors.manualRef = "اكتب رقم الإشعار";
    missing.push("رقم الإشعار");
  }
  if (f.customerId === "" && f.customerName.trim() === "") {
    errors.customer = "اختر العميل أو اكتب اسمه";
    missing.push("العميل");
  }
  if (sendableLines(f.lines).length === 0) {
    errors.lines = "أضف بنداً واحداً على الأقل بوصف وكمية وسعر";
    missing.push("بند واحد على الأقل");
  }
  const beyond = f.lines.findIndex((l) => l.description.trim() !== "" && priceBeyondFils(l.price));
  if (beyond >= 0 && !errors.lines) errors.lines = `البند ${beyond + 1}: ${PRICE_FILS_AR}`;
  const reasonLength = f.noPostReason.trim().length;
  if (!f.post && (reasonLength < NO_POST_MIN || reasonLength > NO_POST_MAX)) {
    errors.noPostReason = NO_POST_SHORT_AR;
    missing.push("سبب عدم التسجيل في القيود (5 أحرف على الأقل)");
  }
  if (f.issueDate === "" || f.issueDate > today) errors.issueDate = DATE_AFTER_TODAY_AR;
  if (f.originalTotal.trim() !== "" && !(readNumber(f.originalTotal) > 0)) errors.originalTotal = TOTAL_ERROR_AR;
  return { errors, missing };
}

export function missingText(missing: readonly string[]): string | null {
  return missing.length ? "أكمل: " + missing.join("، ") : null;
}

export interface OutsideBody {
  client_request_id: string;
  original_invoice_reference: string;
  original_invoice_uuid: string;
  original_invoice_total?: number;
  post_to_books?: false;
  no_post_reason?: string;
  credit_note_reference: string;
  credit_note_type: "invoice" | "pos";
  ref_mode: "auto" | "manual";
  issue_date: string;
  customer_id?: string;
  customer_name?: string;
  customer_tax_number?: string;
  items: Array<{ description: string; quantity: number; unit_price: number; tax_rate: number }>;
}

export function outsideBody(f: OutsideForm, clientRequestId: string): OutsideBody {
  const reference = f.reference.trim();
  const body: OutsideBody = {
    client_request_id: clientRequestId,
    original_invoice_reference: reference,
    original_invoice_uuid: f.uuid.trim().toLowerCase(),
    credit_note_reference: f.refMode === "manual" ? f.manualRef.trim() : "CN-" + reference,
    credit_note_type: f.noteType,
    ref_mode: f.refMode,
    issue_date: f.issueDate,
    items: sendableLines(f.lines).map((l) => ({
      description: l.description.trim(),
      quantity: readNumber(l.quantity),
      unit_price: readNumber(l.price),
      tax_rate: l.rate,
    })),
  };
  if (f.originalTotal.trim() !== "") body.original_invoice_total = readNumber(f.originalTotal);
  if (!f.post) {
    body.post_to_books = false;
    body.no_post_reason = f.noPostReason.trim();
  }
  if (f.customerId) body.customer_id = f.customerId;
  else {
    body.customer_name = f.customerName.trim();
    if (f.customerTax.trim() !== "") body.customer_tax_number = f.customerTax.trim();
  }
  return body;
}
