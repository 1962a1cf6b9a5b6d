// API records of invoices, quotes and receipt vouchers turned into printable
// documents with the company's print context.
import type { Party } from "./a4";
import type { PrintDocument } from "./document";
import { loadLogoDataUrl } from "./logo";
import { mergeCompany, type CompanyRecord, type PrintContext } from "./pos-receipt-doc";
import { qrBase64 } from "./qr";
import type { DocItem, InvoiceData, QuoteData, ReceiptVoucherData } from "./sales-docs";
import { DEFAULT_TEMPLATE, type TemplateRecord } from "./template";
import { round3, toAmount } from "../sales/money";
import { config as appConfig } from "../boot/config";

type Rec = Record<string, any>;

const DIAL_CODES: Record<string, string> = {
  JO: "+962", SA: "+966", AE: "+971", KW: "+965", QA: "+974", BH: "+973", OM: "+968", IQ: "+964",
  SY: "+963", LB: "+961", PS: "+970", EG: "+20", US: "+1", GB: "+44", TR: "+90",
};

function str(x: unknown): string | undefined {
  return typeof x === "string" && x.trim() ? x : typeof x === "number" && Number.isFinite(x) ? String(x) : undefined;
}

function templateOf(kind: string, ctx: PrintContext | null | undefined): TemplateRecord {
  return { ...DEFAULT_TEMPLATE, ...((ctx?.print_settings?.[kind] as TemplateRecord | undefined) ?? {}) };
}

export function customerParty(c: Rec | null | undefined, fallbackName?: unknown): Party | null {
  if (!c && !str(fallbackName)) return null;
  const dial = c?.country_code ? DIAL_CODES[String(c.country_code).toUpperCase()] : undefined;
  const phone = str(c?.phone);
  return {
    name: str(c?.name) ?? str(fallbackName),
    name_ar: str(c?.name_ar),
    address: str(c?.address),
    address_ar: str(c?.address_ar),
    phone: phone && dial && !phone.startsWith("+") && !phone.startsWith("00") ? `${dial} ${phone.replace(/^0/, "")}` : phone,
    tax_number: str(c?.tax_number),
  };
}

export async function companyParty(ctx: PrintContext | null | undefined, own: Rec | null | undefined, showLogo: boolean, signedIn?: CompanyRecord | null): Promise<Party & { currency?: string }> {
  const merged = mergeCompany(ctx?.company, own as CompanyRecord, signedIn);
  const pick = (k: string) => str((ctx?.company as Rec | undefined)?.[k]) ?? str(own?.[k]) ?? str((signedIn as Rec | undefined)?.[k]);
  const logo = showLogo ? await loadLogoDataUrl(merged.logo, appConfig.apiUrl) : null;
  return {
    name: merged.name,
    name_ar: merged.name_ar,
    address: pick("address"),
    address_ar: pick("address_ar"),
    phone: pick("phone"),
    email: pick("email"),
    tax_number: merged.tax_number,
    logo_url: logo ?? undefined,
    currency: merged.currency,
  };
}

// Line discounts and their tax are carried only when some line has one, so
// every line then shows the discount column.
export function docItems(lines: Rec[] | null | undefined): DocItem[] {
  const list = lines ?? [];
  const anyDiscount = list.some((l) => toAmount(l.discount_amount) > 0);
  return list.map((l) => {
    const item: DocItem = {
      description: str(l.description) ?? str(l.product_name) ?? "",
      description_ar: str(l.description_ar),
      quantity: toAmount(l.quantity),
      unit_price: toAmount(l.unit_price),
      tax_rate: toAmount(l.tax_rate),
      unit: str(l.unit_display) ?? str(l.unit),
    };
    if (anyDiscount) {
      item.discount_amount = round3(Math.max(0, toAmount(l.discount_amount)));
      item.tax_amount = l.tax_amount;
    }
    return item;
  });
}

function discountTotal(items: DocItem[]): number | undefined {
  const sum = round3(items.reduce((s, i) => s + toAmount(i.discount_amount), 0));
  return sum > 0 ? sum : undefined;
}

export type BuildOptions = { company?: CompanyRecord | null };

export async function invoiceDoc(invoice: Rec, ctx: PrintContext | null | undefined, thermal = false, opts: BuildOptions = {}): Promise<PrintDocument<InvoiceData>> {
  const own = templateOf("invoice", ctx);
  const base = thermal && own.paper_size !== "thermal80" ? templateOf("pos_receipt", ctx) : own;
  const config = { ...base, paper_size: thermal ? "thermal80" : "a4" } as TemplateRecord;
  const company = await companyParty(ctx, invoice.company, config.show_logo !== false, opts.company);
  const items = docItems(invoice.lines ?? invoice.items);
  const qrText = invoice.jofotara_qr ?? invoice.qr_code ?? invoice.jofotara?.qr;
  const data: InvoiceData = {
    reference: str(invoice.invoice_reference) ?? (invoice.invoice_number != null ? "#" + invoice.invoice_number : ""),
    issue_date: invoice.issue_date,
    due_date: invoice.due_date,
    is_credit_note: invoice.type === "credit_note",
    is_debit_note: invoice.type === "debit_note",
    payment_type: invoice.payment_type,
    currency: str(invoice.currency) ?? company.currency ?? "JOD",
    subtotal: toAmount(invoice.subtotal),
    tax_amount: toAmount(invoice.tax_amount),
    total: toAmount(invoice.total),
    discount_amount: discountTotal(items),
    notes: invoice.notes,
    company,
    customer: customerParty(invoice.customer, invoice.customer_name),
    items,
    qr_code_base64: await qrBase64(qrText),
  };
  return { type: "invoice", data, config: config as PrintDocument["config"] };
}

export async function quoteDoc(quote: Rec, ctx: PrintContext | null | undefined, thermal?: boolean, opts: BuildOptions = {}): Promise<PrintDocument<QuoteData>> {
  const own = templateOf("quote", ctx);
  const useThermal = thermal ?? own.paper_size === "thermal80";
  const base = useThermal && own.paper_size !== "thermal80" ? templateOf("pos_receipt", ctx) : own;
  const config = { ...base, paper_size: useThermal ? "thermal80" : "a4" } as TemplateRecord;
  const company = await companyParty(ctx, quote.company, config.show_logo !== false, opts.company);
  const items = docItems(quote.lines ?? quote.items);
  const data: QuoteData = {
    reference: str(quote.quote_reference) ?? (quote.quote_number != null ? "#" + quote.quote_number : ""),
    issue_date: quote.issue_date,
    expiry_date: quote.expiry_date,
    currency: str(quote.currency_symbol) ?? str(quote.currency) ?? company.currency ?? "JOD",
    subtotal: toAmount(quote.subtotal),
    tax_amount: toAmount(quote.tax_amount),
    total: toAmount(quote.total),
    discount_amount: discountTotal(items),
    notes: quote.notes,
    terms_conditions: quote.terms_conditions,
    company,
    customer: customerParty(quote.customer, quote.customer_name),
    items,
  };
  return { type: "quote", data, config: config as PrintDocument["config"] };
}

export async function receiptDoc(v: Rec, ctx: PrintContext | null | undefined, thermal?: boolean, opts: BuildOptions = {}): Promise<PrintDocument<ReceiptVoucherData>> {
  const own = templateOf("receipt", ctx);
  const useThermal = thermal ?? own.paper_size === "thermal80";
  const base = useThermal && own.paper_size !== "thermal80" ? templateOf("pos_receipt", ctx) : own;
  const config = { ...base, paper_size: useThermal ? "thermal80" : "a4" } as TemplateRecord;
  const company = await companyParty(ctx, v.company, config.show_logo !== false, opts.company);
  const method = str(v.payment_method) ?? "";
  const isCheque = method === "cheque" || method === "check";
  const refNo = str(v.reference_number) ?? str(v.check_number);
  const data: ReceiptVoucherData = {
    reference: str(v.voucher_reference) ?? str(v.display_ref) ?? (v.voucher_number != null ? "REC-" + v.voucher_number : ""),
    payment_date: v.payment_date,
    amount: toAmount(v.amount),
    payment_method: method,
    check_number: own.show_check_number === true && isCheque ? refNo : undefined,
    reference_number: own.show_check_number === true && !isCheque ? str(v.reference_number) : undefined,
    notes: v.notes,
    currency: str(v.currency) ?? company.currency ?? "JOD",
    company,
    customer: customerParty(v.customer, v.customer_name),
    related_invoice_reference: str(v.related_invoice_reference) ?? str(v.invoice?.invoice_reference),
  };
  return { type: "receipt", data, config: config as PrintDocument["config"] };
}
