// Labels of journal entry sources and statuses, and where a source opens.

export const SOURCE_LABELS: Readonly<Record<string, string>> = {
  invoice: "فاتورة",
  receipt: "سند قبض",
  expense: "مصروف",
  purchase: "فاتورة شراء",
  adjustment: "تسوية",
  manual: "يدوي",
  supplier_voucher: "سند صرف",
  supplier_payment: "سداد مورد",
  supplier_opening: "رصيد افتتاحي مورد",
  invoice_cancellation: "إلغاء فاتورة",
  treasury_transfer: "تحويل بين الحسابات",
  treasury_transfer_reversal: "إلغاء تحويل",
  pos: "نقطة بيع",
  pos_refund: "مرتجع نقطة بيع",
  pos_session: "ملخص فترة نقطة بيع",
  cheque: "شيك",
  payroll: "رواتب",
  payroll_reversal: "إلغاء رواتب",
  payroll_payment: "صرف رواتب",
  payroll_payment_reversal: "إلغاء صرف رواتب",
  payroll_remittance: "توريد اقتطاعات الرواتب",
  payroll_remittance_reversal: "إلغاء توريد اقتطاعات",
  inventory_adjustment: "تسوية مخزون",
  closing: "إقفال سنة مالية",
};

/** The source filter's order: the table's, with pos_session right after pos_refund. */
export const SOURCE_FILTER_ORDER: readonly string[] = [
  "invoice", "receipt", "expense", "purchase", "adjustment", "manual", "supplier_voucher", "supplier_payment",
  "supplier_opening", "invoice_cancellation", "treasury_transfer", "treasury_transfer_reversal", "pos", "pos_refund",
  "pos_session", "cheque", "payroll", "payroll_reversal", "payroll_payment", "payroll_payment_reversal",
  "payroll_remittance", "payroll_remittance_reversal", "inventory_adjustment", "closing",
];

export const STATUS_LABELS: Readonly<Record<string, string>> = { posted: "مسجّل", reversed: "معكوس" };

export interface SourceOf {
  source_type?: string | null;
  source_label_ar?: string | null;
}

export function sourceLabel(e: SourceOf): string {
  if (e.source_label_ar) return e.source_label_ar;
  if (!e.source_type) return "يدوي";
  return SOURCE_LABELS[e.source_type] ?? e.source_type;
}

export function entryNumberText(n: number | string | null | undefined): string {
  return n === null || n === undefined || n === "" ? "" : "#" + n;
}

const LINK_PREFIX: Readonly<Record<string, string>> = {
  invoice: "/invoices/",
  receipt: "/receipts/",
  expense: "/expenses/",
  purchase: "/purchases/",
  pos: "/pos/transactions/",
  supplier: "/suppliers/",
  supplier_voucher: "/supplier-payments/",
  cheque: "/cheques/",
  customer: "/customers/",
  pos_session: "/pos/sessions/",
};

/** The company-relative address a source link opens, or null. */
export function sourceLinkPath(link: { kind?: string | null; id?: string | null } | null | undefined): string | null {
  if (!link?.kind || !link.id) return null;
  const prefix = LINK_PREFIX[link.kind];
  return prefix ? prefix + encodeURIComponent(link.id) : null;
}
