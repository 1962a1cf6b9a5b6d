// The invoice list's export: its columns, and the whole filtered list (or the
// rows picked) written as CSV or as one spreadsheet sheet.
import type { Cell, Sheet } from "../accounting/xlsx";
import type { ExportColumn } from "../accounting/build-report";
import { toAmount } from "./money";
import { deriveInvoiceState, STATUS_LABELS_AR } from "./invoice-state";
import type { InvoiceRecord } from "./invoices-api";

export const INVOICES_EXPORT_TITLE_AR = "الفواتير";

const KIND_AR: Readonly<Record<string, string>> = { standard: "فاتورة", debit_note: "إشعار مدين", credit_note: "إشعار دائن" };

export function exportReference(r: InvoiceRecord): string {
  if (r.invoice_reference) return r.invoice_reference;
  return r.invoice_number === null || r.invoice_number === undefined ? "مسودة" : `مسودة ${r.invoice_number}`;
}

export function invoiceExportColumns(today: string): ReadonlyArray<ExportColumn<InvoiceRecord>> {
  return [
    { header: "الرقم", value: exportReference },
    { header: "النوع", value: (r) => KIND_AR[r.type ?? "standard"] ?? r.type ?? "" },
    { header: "التاريخ", value: (r) => r.issue_date ?? "" },
    { header: "الاستحقاق", value: (r) => r.due_date ?? "" },
    { header: "العميل", value: (r) => deriveInvoiceState(r, today).party ?? "عميل نقدي" },
    { header: "الحالة", value: (r) => STATUS_LABELS_AR[String(r.status ?? "")] ?? String(r.status ?? "") },
    { header: "قبل الضريبة", value: (r) => toAmount(r.subtotal) },
    { header: "الضريبة", value: (r) => toAmount(r.tax_amount) },
    { header: "الإجمالي", value: (r) => toAmount(r.total) },
    { header: "المدفوع", value: (r) => toAmount(r.paid_amount) },
  ];
}

const MONEY_COLUMNS = [6, 7, 8, 9];

/** One sheet named after the list: the header row, then a row per document. */
export function invoicesSheet(columns: ReadonlyArray<ExportColumn<InvoiceRecord>>, rows: readonly InvoiceRecord[]): Sheet {
  const cell = (v: unknown): Cell => (typeof v === "number" || typeof v === "string" ? v : v === true ? "نعم" : v === false ? "لا" : null);
  return {
    name: INVOICES_EXPORT_TITLE_AR,
    rows: [columns.map((c) => c.header), ...rows.map((r) => columns.map((c) => cell(c.value(r))))],
    moneyCols: MONEY_COLUMNS,
  };
}
