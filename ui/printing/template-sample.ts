// The sample documents the templates editor previews: the company's own name
// and address when it has them, a sample customer and two sample lines.
import type { PrintConfig, PrintDocument } from "./document";
import type { PosReceiptData } from "./receipt-print";
import type { StatementData } from "./report-docs";
import type { Party } from "./a4";
import type { DocItem, InvoiceData, QuoteData, ReceiptVoucherData } from "./sales-docs";
import { templateDefaults, type TemplateKind, type TemplateRecord } from "./template";
import { round3 } from "../sales/money";

export const PREVIEW_DELAY_MS = 200;

export type SampleCompany = { name?: string | null; name_ar?: string | null; address?: string | null; address_ar?: string | null; tax_number?: string | null; phone?: string | null; logo_url?: string | null };

const SAMPLE_ITEMS: DocItem[] = [
  { description: "استشارة تقنية", quantity: 5, unit_price: 200, tax_rate: 16, unit: "ساعة" },
  { description: "تطوير موقع إلكتروني", quantity: 1, unit_price: 1500, tax_rate: 16, unit: "خدمة" },
];
const SAMPLE_NOTE = "هذه فاتورة تجريبية لمعاينة القالب.";
const SAMPLE_TERMS = "العرض صالح لمدة 30 يوماً.";
const SAMPLE_CUSTOMER: Party = { name_ar: "محمد العبدالله", name: "Mohammad Al-Abdullah", address_ar: "عمّان، الأردن", phone: "+962 790000000" };

function companyOf(c: SampleCompany | null | undefined): Party {
  const own = (x: unknown) => (typeof x === "string" && x.trim() ? x.trim() : null);
  const name = own(c?.name_ar) ?? own(c?.name);
  const address = own(c?.address_ar) ?? own(c?.address);
  return {
    name: own(c?.name) ?? name ?? "Al Amal Trading",
    name_ar: name ?? "شركة الأمل للتجارة",
    address: address ?? "Amman, Jordan",
    address_ar: address ?? "عمّان، الأردن",
    tax_number: own(c?.tax_number) ?? "12345678",
    phone: own(c?.phone) ?? "0790000000",
    logo_url: own(c?.logo_url),
  };
}

function amounts(items: DocItem[]) {
  let subtotal = 0;
  let tax = 0;
  for (const i of items) {
    const net = round3(Number(i.quantity) * Number(i.unit_price));
    subtotal += net;
    tax += round3((net * Number(i.tax_rate)) / 100);
  }
  return { subtotal: round3(subtotal), tax_amount: round3(tax), total: round3(subtotal + tax) };
}

/** The preview's paper follows the template: always thermal for the till receipt, never for statements. */
export function previewConfig(kind: TemplateKind, record: TemplateRecord): PrintConfig {
  const config = { ...templateDefaults(kind), ...record } as PrintConfig;
  if (kind === "statement") config.paper_size = "a4";
  return config;
}

export function sampleDocument(kind: TemplateKind, record: TemplateRecord, company?: SampleCompany | null, today = "2026-01-15"): PrintDocument<any> {
  const config = previewConfig(kind, record);
  const co = companyOf(company);
  const sums = amounts(SAMPLE_ITEMS);
  switch (kind) {
    case "invoice": {
      const data: InvoiceData = { reference: "INV-2026-0001", issue_date: today, due_date: today, currency: "JOD", ...sums, notes: SAMPLE_NOTE, company: co, customer: SAMPLE_CUSTOMER, items: SAMPLE_ITEMS };
      return { type: "invoice", data, config };
    }
    case "quote": {
      const data: QuoteData = { reference: "QT-2026-0001", issue_date: today, expiry_date: today, currency: "JOD", ...sums, notes: SAMPLE_NOTE, terms_conditions: SAMPLE_TERMS, company: co, customer: SAMPLE_CUSTOMER, items: SAMPLE_ITEMS };
      return { type: "quote", data, config };
    }
    case "receipt": {
      const data: ReceiptVoucherData = { reference: "REC-0001", payment_date: today, amount: sums.total, payment_method: "cash", currency: "JOD", notes: SAMPLE_NOTE, company: co, customer: SAMPLE_CUSTOMER, related_invoice_reference: "INV-2026-0001" };
      return { type: "receipt", data, config };
    }
    case "statement": {
      const data: StatementData = {
        customer: SAMPLE_CUSTOMER,
        company: co,
        currency: "JOD",
        from_date: today.slice(0, 8) + "01",
        to_date: today,
        opening_balance: 250,
        closing_balance: round3(250 + sums.total - 1000),
        entries: [
          { date: today, description: "فاتورة INV-2026-0001", debit: sums.total, credit: 0, balance: round3(250 + sums.total) },
          { date: today, description: "سند قبض REC-0001", debit: 0, credit: 1000, balance: round3(250 + sums.total - 1000) },
        ],
      };
      return { type: "statement", data, config };
    }
    case "pos_receipt": {
      const data: PosReceiptData = {
        company: { name_ar: co.name_ar ?? undefined, name: co.name ?? undefined, tax_number: co.tax_number ?? undefined, logo: co.logo_url ?? undefined },
        kind: "sale",
        reference: "POS-0001",
        date: today + "T10:30:00",
        cashier: "الكاشير",
        lines: SAMPLE_ITEMS.map((i) => {
          const unitIncl = round3(Number(i.unit_price) * (1 + Number(i.tax_rate) / 100));
          return { name: String(i.description), qty: Number(i.quantity), unitIncl, amountIncl: round3(unitIncl * Number(i.quantity)) };
        }),
        subtotal: sums.subtotal,
        tax: sums.tax_amount,
        total: sums.total,
        currency: "JOD",
        payment_method: "cash",
        cash_received: sums.total,
        change: 0,
      };
      return { type: "pos_receipt", data, config };
    }
  }
}
