// A stored sale (GET pos/transactions/:id) as a "pos_receipt" document.
import { DEFAULT_TEMPLATE, type PrintConfig, type PrintDocument } from "./document";
import { loadLogoDataUrl } from "./logo";
import { qrBase64 } from "./qr";
import { isCashCustomerName, receiptLineFromStored, receiptThanks, type PosReceiptData, type ReceiptCompany } from "./receipt-print";
import { round3, toAmount } from "../sales/money";

export type StoredTransaction = {
  id: string;
  receipt_number?: string;
  created_at?: string;
  transaction_type?: "sale" | "refund";
  session?: { session_number?: string | number; cashier_name?: string; terminal_name?: string } | null;
  customer_name?: string | null;
  payment_method?: string;
  subtotal?: number;
  discount_amount?: number;
  tax_amount?: number;
  total?: number;
  cash_received?: number | null;
  change_given?: number | null;
  currency?: string | null;
  jofotara_qr?: string | null;
  items?: Array<{ product_name?: string; quantity?: number; line_total?: number; tax_amount?: number }>;
};

export type CompanyRecord = {
  name?: string | null;
  name_ar?: string | null;
  name_en?: string | null;
  tax_number?: string | null;
  logo?: string | null;
  logo_url?: string | null;
  currency?: string | null;
};

// Field by field: the first record that has a value wins. An English name
// becomes `name`, and a different `name` then becomes the Arabic name.
export function mergeCompany(...records: Array<CompanyRecord | null | undefined>): ReceiptCompany & { currency?: string } {
  const pick = (k: keyof CompanyRecord) => {
    for (const r of records) {
      const v = r?.[k];
      if (typeof v === "string" && v.trim()) return v;
    }
    return undefined;
  };
  const nameEn = pick("name_en");
  const plainName = pick("name");
  let nameAr = pick("name_ar");
  let name = plainName;
  if (nameEn) {
    name = nameEn;
    if (plainName && plainName !== nameEn && !nameAr) nameAr = plainName;
  }
  return {
    name,
    name_ar: nameAr,
    tax_number: pick("tax_number"),
    logo: pick("logo") ?? pick("logo_url"),
    currency: pick("currency"),
  };
}

export type PrintContext = {
  company?: CompanyRecord | null;
  print_settings?: Record<string, Record<string, unknown> | undefined> | null;
};

export function templateFor(kind: string, context: PrintContext | null | undefined): PrintConfig {
  return { ...DEFAULT_TEMPLATE, ...(context?.print_settings?.[kind] ?? {}) } as PrintConfig;
}

export async function posReceiptDoc(
  txn: StoredTransaction,
  opts: { context?: PrintContext | null; company?: CompanyRecord | null; apiBase: string; header?: string; footer?: string },
): Promise<PrintDocument<PosReceiptData>> {
  const config: PrintConfig = { ...templateFor("pos_receipt", opts.context), paper_size: "thermal80" };
  const company = mergeCompany(opts.context?.company, opts.company);
  const logo = config.show_logo !== false ? await loadLogoDataUrl(company.logo, opts.apiBase) : null;
  const refund = txn.transaction_type === "refund";
  const items = txn.items ?? [];
  const subtotal = items.length
    ? round3(items.reduce((s, i) => s + Math.abs(toAmount(i.line_total)), 0))
    : round3(Math.abs(toAmount(txn.subtotal)) - Math.abs(toAmount(txn.discount_amount)));
  const data: PosReceiptData = {
    company: { ...company, logo: logo ?? undefined },
    kind: refund ? "refund" : "sale",
    reference: txn.receipt_number,
    date: txn.created_at,
    cashier: txn.session?.cashier_name,
    customer: isCashCustomerName(txn.customer_name) ? undefined : (txn.customer_name as string),
    lines: items.map(receiptLineFromStored),
    subtotal,
    tax: Math.abs(toAmount(txn.tax_amount)),
    total: Math.abs(toAmount(txn.total)),
    currency: txn.currency || company.currency || "JOD",
    payment_method: txn.payment_method,
    cash_received: refund || txn.cash_received == null ? null : toAmount(txn.cash_received),
    change: refund || txn.change_given == null ? null : toAmount(txn.change_given),
    qr: await qrBase64(txn.jofotara_qr),
    header: opts.header,
    footer: opts.footer?.trim() ? opts.footer : receiptThanks(config.language),
  };
  return { type: "pos_receipt", data, config };
}
