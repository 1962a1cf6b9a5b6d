import { listCsv } from "../accounting/build-report";
import { invoiceExportColumns, invoicesSheet } from "./invoice-export";
import type { InvoiceRecord } from "./invoices-api";

const ROWS: InvoiceRecord[] = [
  { id: "a", type: "standard", status: "paid", invoice_reference: "INV-2026-000007", issue_date: "2026-03-10", due_date: null, customer_name: "الريان", subtotal: 10, tax_amount: 1.6, total: 11.6, paid_amount: 11.6 },
  { id: "b", type: "credit_note", status: "issued", invoice_reference: "CN-2026-000001", issue_date: "2026-03-12", customer_name: "", subtotal: "2.500", tax_amount: "0.400", total: "2.900" },
  { id: "c", type: "debit_note", status: "draft", invoice_number: 4, issue_date: "2026-03-13", due_date: "2026-04-12", customer: { id: "x", name: "سلمى" }, total: 3 },
] as InvoiceRecord[];

describe("invoice list export", () => {
  const columns = invoiceExportColumns("2026-03-20");

  it("writes the list's columns in order, amounts as numbers", () => {
    const sheet = invoicesSheet(columns, ROWS);
    expect(sheet.name).toBe("الفواتير");
    expect(sheet.rows[0]).toEqual(["الرقم", "النوع", "التاريخ", "الاستحقاق", "العميل", "الحالة", "قبل الضريبة", "الضريبة", "الإجمالي", "المدفوع"]);
    expect(sheet.rows.slice(1)).toEqual([
      ["INV-2026-000007", "فاتورة", "2026-03-10", "", "الريان", "مدفوعة", 10, 1.6, 11.6, 11.6],
      ["CN-2026-000001", "إشعار دائن", "2026-03-12", "", "عميل نقدي", "صادرة", 2.5, 0.4, 2.9, 0],
      ["مسودة 4", "إشعار مدين", "2026-03-13", "2026-04-12", "سلمى", "مسودة", 0, 0, 3, 0],
    ]);
    expect(sheet.moneyCols).toEqual([6, 7, 8, 9]);
  });

  it("the CSV carries the same head and cells", () => {
    const csv = listCsv(columns, ROWS.slice(0, 1));
    expect(csv.replace(/^\uFEFF/, "").split("\r\n")[0]).toBe("الرقم,النوع,التاريخ,الاستحقاق,العميل,الحالة,قبل الضريبة,الضريبة,الإجمالي,المدفوع");
    expect(csv).toContain("INV-2026-000007,فاتورة,2026-03-10,,الريان,مدفوعة,10,1.6,11.6,11.6");
  });
});
