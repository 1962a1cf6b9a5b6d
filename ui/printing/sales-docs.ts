// Invoices (with credit and debit notes), quotes and receipt vouchers: their
// A4 and 80 mm pages.
import { esc } from "./escape";
import { logoSrc } from "./logo";
import { printFontCss, safeFontFamily } from "./fonts";
import {
  a4Context,
  a4Page,
  footerBarHtml,
  headerHtml,
  money,
  moneyCur,
  notesHtml,
  num,
  partyHtml,
  partyName,
  poweredHtml,
  qrSrc,
  signaturesHtml,
  type A4Context,
  type Party,
} from "./a4";
import { PRODUCT_NAME_AR, PRODUCT_NAME_EN, PRODUCT_WEB_ADDRESS } from "./receipt-print";
import type { TemplateRecord } from "./template";
import { round3, toAmount } from "../sales/money";
import { formatQuantity, MINUS } from "../sales/money-format";
import { lineTaxBreakdown } from "../sales/tax-breakdown";
import { formatDate } from "../lib/dates";

export type DocItem = {
  description?: string | null;
  description_ar?: string | null;
  quantity?: number | string | null;
  unit_price?: number | string | null;
  tax_rate?: number | string | null;
  unit?: string | null;
  discount_amount?: number | string | null;
  tax_amount?: number | string | null;
};

type Amounts = { subtotal?: number | string | null; tax_amount?: number | string | null; total?: number | string | null; discount_amount?: number | string | null };

export type InvoiceData = Amounts & {
  reference?: string;
  issue_date?: string | null;
  due_date?: string | null;
  is_credit_note?: boolean;
  is_debit_note?: boolean;
  payment_type?: string | null;
  currency?: string;
  notes?: string | null;
  company?: Party | null;
  customer?: Party | null;
  items?: DocItem[];
  qr_code_base64?: string | null;
};

export type QuoteData = Amounts & {
  reference?: string;
  issue_date?: string | null;
  expiry_date?: string | null;
  currency?: string;
  notes?: string | null;
  terms_conditions?: string | null;
  company?: Party | null;
  customer?: Party | null;
  items?: DocItem[];
};

export type ReceiptVoucherData = {
  reference?: string;
  payment_date?: string | null;
  amount?: number | string | null;
  payment_method?: string | null;
  check_number?: string | null;
  reference_number?: string | null;
  notes?: string | null;
  currency?: string;
  company?: Party | null;
  customer?: Party | null;
  related_invoice_reference?: string | null;
};

type SalesKind = "invoice" | "credit" | "debit" | "quote" | "receipt";

const WORDS: Record<SalesKind, { ar: [string, string, string]; en: [string, string, string] }> = {
  // title word, reference label, page title
  invoice: { ar: ["فاتورة", "رقم الفاتورة", "فاتورة مبيعات"], en: ["INVOICE", "Invoice No.", "Sales Invoice"] },
  credit: { ar: ["إشعار دائن", "رقم الإشعار الدائن", "إشعار دائن"], en: ["CREDIT NOTE", "Credit Note No.", "Credit Note"] },
  debit: { ar: ["إشعار مدين", "رقم الإشعار المدين", "إشعار مدين"], en: ["DEBIT NOTE", "Debit Note No.", "Debit Note"] },
  quote: { ar: ["عرض سعر", "رقم العرض", "عرض سعر"], en: ["QUOTATION", "Quote No.", "Quotation"] },
  receipt: { ar: ["سند قبض", "رقم السند", "سند قبض"], en: ["RECEIPT", "Receipt No.", "Payment Receipt"] },
};

const T = {
  ar: {
    issue: "تاريخ الإصدار",
    due: "تاريخ الاستحقاق",
    valid: "صالح لغاية",
    paid: "تاريخ الدفع",
    billTo: "فاتورة إلى (العميل)",
    received: "استلمنا من (العميل)",
    desc: "التفاصيل / الوصف",
    qty: "الكمية",
    unit: "سعر الوحدة",
    tax: "الضريبة",
    disc: "الخصم",
    sum: "المجموع",
    unitNet: "سعر الوحدة قبل الضريبة",
    rate: "نسبة الضريبة",
    taxValue: "قيمة الضريبة",
    unitGross: "سعر الوحدة بعد الضريبة",
    sumGross: "المجموع (شامل الضريبة)",
    beforeDisc: "الإجمالي قبل الخصم",
    netBeforeTax: "الصافي قبل الضريبة",
    taxable: "الإجمالي الخاضع للضريبة",
    taxTotal: "مجموع ضريبة المبيعات",
    grand: "المجموع الكلي للطلب",
    terms: "الشروط والأحكام",
    notes: "ملاحظات",
    method: "طريقة الدفع",
    cheque: "رقم الشيك",
    refNo: "الرقم",
    related: "الفاتورة المرتبطة",
    amountReceived: "المبلغ المستلم",
    thanks: "شكراً لتعاملكم معنا",
    taxNo: "الرقم الضريبي",
    einvInvoice: "هذه الفاتورة مصدرة إلكترونياً ومتوافقة مع نظام الفوترة الوطني الأردني وموثّقة بالـ QR Code المرفق.",
    einvNote: "هذا الإشعار مصدر إلكترونياً ومتوافق مع نظام الفوترة الوطني الأردني وموثّق بالـ QR Code المرفق.",
    lead: "صدرت هذه الوثيقة باستخدام نظام",
  },
  en: {
    issue: "Issue date",
    due: "Due date",
    valid: "Valid until",
    paid: "Payment date",
    billTo: "Bill To",
    received: "Received From",
    desc: "Description",
    qty: "Qty",
    unit: "Unit price",
    tax: "Tax",
    disc: "Discount",
    sum: "Total",
    unitNet: "Unit price excl. tax",
    rate: "Tax rate",
    taxValue: "Tax amount",
    unitGross: "Unit price incl. tax",
    sumGross: "Total (incl. tax)",
    beforeDisc: "Total before discount",
    netBeforeTax: "Net before tax",
    taxable: "Taxable total",
    taxTotal: "Total sales tax",
    grand: "Grand total",
    terms: "Terms and conditions",
    notes: "Notes",
    method: "Payment method",
    cheque: "Cheque No.",
    refNo: "Reference",
    related: "Related invoice",
    amountReceived: "Amount received",
    thanks: "Thank you for your business",
    taxNo: "Tax No.",
    einvInvoice: "هذه الفاتورة مصدرة إلكترونياً ومتوافقة مع نظام الفوترة الوطني الأردني وموثّقة بالـ QR Code المرفق.",
    einvNote: "هذا الإشعار مصدر إلكترونياً ومتوافق مع نظام الفوترة الوطني الأردني وموثّق بالـ QR Code المرفق.",
    lead: "Issued using",
  },
};

const METHODS_AR: Record<string, string> = {
  cash: "نقداً",
  bank: "تحويل بنكي",
  bank_transfer: "تحويل بنكي",
  cliq: "كليك",
  check: "شيك",
  cheque: "شيك",
  credit_card: "بطاقة ائتمان",
};
const METHODS_EN: Record<string, string> = {
  cash: "Cash",
  bank: "Bank transfer",
  bank_transfer: "Bank transfer",
  cliq: "CliQ",
  check: "Cheque",
  cheque: "Cheque",
  credit_card: "Credit card",
};

export function paymentMethodLabel(method: unknown, lang: "ar" | "en"): string {
  const m = typeof method === "string" ? method : "";
  return (lang === "en" ? METHODS_EN : METHODS_AR)[m] ?? m;
}

function dateText(d: unknown): string {
  return typeof d === "string" && d ? formatDate(d) : "";
}

function cur(c: unknown): string {
  return typeof c === "string" && c.trim() ? c.trim() : "JOD";
}

// ---------------------------------------------------------------------------
// Line arithmetic

export type LineFigures = { net: number; tax: number; gross: number; discount: number };

export function hasLineDiscounts(items: readonly DocItem[] | undefined): boolean {
  return (items ?? []).some((i) => toAmount(i.discount_amount) > 0);
}

export function lineFigures(item: DocItem, withDiscounts: boolean): LineFigures {
  const q = toAmount(item.quantity);
  const u = toAmount(item.unit_price);
  const r = toAmount(item.tax_rate);
  if (withDiscounts) {
    const discount = Math.max(0, round3(toAmount(item.discount_amount)));
    const net = round3((Math.round(q * u * 1000) - discount * 1000) / 1000);
    const storedTax = item.tax_amount === null || item.tax_amount === undefined || item.tax_amount === "" ? NaN : Number(item.tax_amount);
    const tax = Number.isFinite(storedTax) ? storedTax : (net * r) / 100;
    return { net, tax, gross: round3(net + tax), discount };
  }
  const net = q * u;
  return { net, tax: (net * r) / 100, gross: round3(q * u * (1 + r / 100)), discount: 0 };
}

function itemDescription(i: DocItem, lang: "ar" | "en"): string {
  const a = (i.description_ar ?? "").trim();
  const b = (i.description ?? "").trim();
  return lang === "ar" ? a || b : b || a;
}

function unitText(i: DocItem, config: TemplateRecord): string {
  if (config.show_unit !== true || typeof i.unit !== "string") return "";
  return [...i.unit.trim()].slice(0, 30).join("");
}

function rateText(r: unknown): string {
  return `${round3(toAmount(r))}%`;
}

function linesTable(ctx: A4Context, items: DocItem[], currency: string): string {
  const L = T[ctx.lang];
  const disc = hasLineDiscounts(items);
  const breakdown = ctx.config.show_tax_breakdown === true && ctx.config.paper_size !== "thermal80";
  const discCell = (f: LineFigures) => `<td class="n">${f.discount > 0 ? num("-" + money(f.discount)) : "—"}</td>`;
  const head = breakdown
    ? [L.desc, L.qty, L.unitNet, L.rate, L.taxValue, L.unitGross, ...(disc ? [L.disc] : []), L.sumGross]
    : [L.desc, L.qty, L.unit, L.tax, ...(disc ? [L.disc] : []), L.sum];
  const rows = items.map((i) => {
    const f = lineFigures(i, disc);
    const unit = unitText(i, ctx.config);
    const qty = `<td class="n">${num(formatQuantity(i.quantity))}${unit ? " " + esc(unit) : ""}</td>`;
    const desc = `<td class="d">${esc(itemDescription(i, ctx.lang))}</td>`;
    if (breakdown) {
      const b = lineTaxBreakdown({ quantity: i.quantity, unit_price: i.unit_price, tax_rate: i.tax_rate, line_total: disc ? f.net : undefined, tax_amount: disc ? f.tax : undefined }, disc);
      return (
        `<tr>${desc}${qty}<td class="n">${num(money(b.unitNet))}</td><td class="n">${num(rateText(b.rate))}</td>` +
        `<td class="n">${num(money(b.tax))}</td><td class="n">${num(money(b.unitGross))}</td>${disc ? discCell(f) : ""}` +
        `<td class="n">${moneyCur(f.gross, currency)}</td></tr>`
      );
    }
    return (
      `<tr>${desc}${qty}<td class="n">${num(money(i.unit_price))}</td><td class="n">${num(rateText(i.tax_rate))}</td>` +
      `${disc ? discCell(f) : ""}<td class="n">${moneyCur(f.gross, currency)}</td></tr>`
    );
  });
  const ths = head.map((h, k) => `<th${k > 0 ? ' class="n"' : ""}>${esc(h)}</th>`).join("");
  return `<table class="lines${breakdown ? " bd" : ""}"><thead><tr>${ths}</tr></thead><tbody>${rows.join("")}</tbody></table>`;
}

function totalsBox(ctx: A4Context, d: Amounts, currency: string): string {
  const L = T[ctx.lang];
  const row = (label: string, value: string, cls = "") => `<div class="tr${cls}"><span>${esc(label)}</span><span class="v">${value}</span></div>`;
  const discount = round3(toAmount(d.discount_amount));
  const out: string[] = [];
  if (discount > 0) {
    out.push(row(L.beforeDisc, moneyCur(toAmount(d.subtotal) + discount, currency)));
    out.push(row(L.disc, `<span class="num">${MINUS}${esc(money(discount))} ${esc(currency)}</span>`));
    out.push(row(L.netBeforeTax, moneyCur(d.subtotal, currency)));
  } else out.push(row(L.taxable, moneyCur(d.subtotal, currency)));
  out.push(row(L.taxTotal, moneyCur(d.tax_amount, currency)));
  out.push(row(L.grand, moneyCur(d.total, currency), " grand"));
  return `<div class="totals keep">${out.join("")}</div>`;
}

function salesKind(d: InvoiceData): SalesKind {
  return d.is_credit_note ? "credit" : d.is_debit_note ? "debit" : "invoice";
}

export function pageTitle(kind: SalesKind, lang: "ar" | "en", reference: unknown): string {
  return `${WORDS[kind][lang][2]} ${typeof reference === "string" ? reference : ""}`.trim();
}

type Doc<D> = { type: string; data: D; config: TemplateRecord };
type Opts = { guides?: boolean };

// ---------------------------------------------------------------------------
// A4

export function invoiceA4Html(doc: Doc<InvoiceData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("invoice", doc.config);
  const d = doc.data;
  const L = T[ctx.lang];
  const kind = salesKind(d);
  const currency = cur(d.currency);
  const dates = [{ label: L.issue, value: dateText(d.issue_date) }];
  if (d.due_date) dates.push({ label: L.due, value: dateText(d.due_date) });
  const content =
    headerHtml(ctx, { company: d.company, titleWord: WORDS[kind][ctx.lang][0], refLabel: WORDS[kind][ctx.lang][1], ref: d.reference ?? "", dates, qrBase64: d.qr_code_base64 }) +
    partyHtml(ctx, L.billTo, d.customer) +
    linesTable(ctx, d.items ?? [], currency) +
    totalsBox(ctx, d, currency) +
    notesHtml(L.notes, d.notes) +
    signaturesHtml(ctx) +
    footerBarHtml(ctx, d.company);
  const qr = qrSrc(d.qr_code_base64);
  const einv = qr ? `<div class="einv keep"><span class="ok">✓</span>${esc(kind === "invoice" ? L.einvInvoice : L.einvNote)}</div>` : "";
  return a4Page(ctx, { title: pageTitle(kind, ctx.lang, d.reference), origin, content, after: einv + poweredHtml(ctx, !einv), guides: opts.guides });
}

export function quoteA4Html(doc: Doc<QuoteData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("quote", doc.config);
  const d = doc.data;
  const L = T[ctx.lang];
  const currency = cur(d.currency);
  const dates = [{ label: L.issue, value: dateText(d.issue_date) }];
  if (d.expiry_date) dates.push({ label: L.valid, value: dateText(d.expiry_date) });
  const content =
    headerHtml(ctx, { company: d.company, titleWord: WORDS.quote[ctx.lang][0], refLabel: WORDS.quote[ctx.lang][1], ref: d.reference ?? "", dates }) +
    partyHtml(ctx, L.billTo, d.customer) +
    linesTable(ctx, d.items ?? [], currency) +
    totalsBox(ctx, d, currency) +
    notesHtml(L.terms, d.terms_conditions) +
    notesHtml(L.notes, d.notes) +
    signaturesHtml(ctx) +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: pageTitle("quote", ctx.lang, d.reference), origin, content, after: poweredHtml(ctx, true), guides: opts.guides });
}

export function receiptA4Html(doc: Doc<ReceiptVoucherData>, origin: string, opts: Opts = {}): string {
  const ctx = a4Context("receipt", doc.config);
  const d = doc.data;
  const L = T[ctx.lang];
  const currency = cur(d.currency);
  const row = (label: string, value: string, cls = "") => `<div class="tr${cls}"><span>${esc(label)}</span><span class="v">${value}</span></div>`;
  const rows = [row(L.method, esc(paymentMethodLabel(d.payment_method, ctx.lang)))];
  if (d.check_number) rows.push(row(L.cheque, num(d.check_number)));
  if (d.reference_number) rows.push(row(L.refNo, num(d.reference_number)));
  if (d.related_invoice_reference) rows.push(row(L.related, num(d.related_invoice_reference)));
  rows.push(row(L.amountReceived, moneyCur(d.amount, currency), " grand"));
  const content =
    headerHtml(ctx, {
      company: d.company,
      titleWord: WORDS.receipt[ctx.lang][0],
      refLabel: WORDS.receipt[ctx.lang][1],
      ref: d.reference ?? "",
      dates: [{ label: L.paid, value: dateText(d.payment_date) }],
    }) +
    partyHtml(ctx, L.received, d.customer) +
    `<div class="totals keep" style="width:360px;margin-inline-start:0">${rows.join("")}</div>` +
    notesHtml(L.notes, d.notes) +
    signaturesHtml(ctx) +
    footerBarHtml(ctx, d.company);
  return a4Page(ctx, { title: pageTitle("receipt", ctx.lang, d.reference), origin, content, after: poweredHtml(ctx, true), guides: opts.guides });
}

// ---------------------------------------------------------------------------
// 80 mm

function thermalCss(ctx: A4Context): string {
  const P = ctx.config.primary_color as string;
  const font = safeFontFamily(ctx.config.font_family);
  const sep =
    ctx.layout === "modern" ? `.sep{border-top:2px solid ${P};margin:6px 0}` : ctx.layout === "minimal" ? `.sep{height:10px}` : `.sep{border-top:1px dashed #000;margin:6px 0}`;
  return [
    `@page{size:80mm auto;margin:0}`,
    `*{box-sizing:border-box;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `html,body{background:#fff}`,
    `body{width:80mm;padding:10px;font-family:'${font}', 'Arial', sans-serif;font-size:12px;line-height:1.45;color:#000}`,
    `.c{text-align:center}`,
    `.pad{width:100%}`,
    `img.logo{display:block;height:32px;max-width:70%;object-fit:contain;margin:0 auto 4px}`,
    `img.qr{display:block;width:90px;height:90px;margin:6px auto}`,
    `.cn{font-size:14px;font-weight:700;text-align:center;overflow-wrap:anywhere}`,
    ctx.layout === "modern" ? `.cn span{display:inline-block;background:${P};color:#fff;border-radius:999px;padding:2px 12px}` : "",
    `.row{display:flex;justify-content:space-between;gap:8px;padding:2px 0}`,
    `.row>:first-child{min-width:0;overflow-wrap:anywhere}`,
    `.row>.v{white-space:nowrap;text-align:end}`,
    `.b{font-weight:700}`,
    `.sm{font-size:11px}`,
    `.num{direction:ltr;unicode-bidi:isolate}`,
    `.grand{font-weight:800;color:${P}}`,
    ctx.layout === "modern" ? `.grand{background:${P};color:#fff;border-radius:6px;padding:4px 6px}` : "",
    `.note{margin-top:6px;white-space:pre-wrap;overflow-wrap:anywhere}`,
    `.brand{margin-top:8px;padding-top:6px;border-top:${ctx.layout === "minimal" ? "1px solid #000" : "1px dashed #000"};text-align:center;font-size:10px}`,
    sep,
    ctx.lang === "ar" ? `*{letter-spacing:0!important}` : "",
  ]
    .filter(Boolean)
    .join("\n");
}

function trow(label: string, value: string, cls = ""): string {
  return `<div class="row${cls ? " " + cls : ""}"><span>${label}</span><span class="v">${value}</span></div>`;
}

function thermalPage(ctx: A4Context, title: string, origin: string, body: string): string {
  const dir = ctx.lang === "en" ? "ltr" : "rtl";
  const fonts = printFontCss(safeFontFamily(ctx.config.font_family), origin);
  return (
    `<!DOCTYPE html><html dir="${dir}" lang="${ctx.lang}"><head><meta charset="utf-8"><title>${esc(title)}</title>` +
    `<style>${fonts}\n${thermalCss(ctx)}</style></head><body><div class="pad">${body}</div></body></html>`
  );
}

function thermalHead(ctx: A4Context, company: Party | null | undefined): string {
  const out: string[] = [];
  const logo = logoSrc(company?.logo_url);
  if (ctx.config.show_logo !== false && logo) out.push(`<img class="logo" src="${esc(logo)}" alt="">`);
  const name = partyName(company, ctx.lang);
  if (name) out.push(`<div class="cn"><span>${esc(name)}</span></div>`);
  if (ctx.config.show_tax_number !== false && company?.tax_number) out.push(`<div class="c sm">${esc(T[ctx.lang].taxNo)}: ${num(company.tax_number)}</div>`);
  return out.join("");
}

function thermalFoot(ctx: A4Context): string {
  const L = T[ctx.lang];
  const note = typeof ctx.config.footer_note === "string" && ctx.config.footer_note.trim() ? ctx.config.footer_note : L.thanks;
  return (
    `<div class="c" style="margin-top:6px">${esc(note)}</div>` +
    `<div class="brand">${esc(L.lead)} <b>${esc(ctx.lang === "en" ? PRODUCT_NAME_EN : PRODUCT_NAME_AR)}</b> · <span class="num">${esc(PRODUCT_WEB_ADDRESS)}</span></div>`
  );
}

function thermalCustomer(ctx: A4Context, label: string, p: Party | null | undefined): string {
  const L = T[ctx.lang];
  const name = partyName(p, ctx.lang) || (ctx.lang === "en" ? "Cash customer" : "عميل نقدي");
  let out = trow(esc(label), esc(name));
  if (ctx.config.show_tax_number !== false && p?.tax_number) out += trow(esc(L.taxNo), num(p.tax_number));
  return out;
}

function thermalLines(ctx: A4Context, items: DocItem[], d: Amounts, currency: string): string {
  const L = T[ctx.lang];
  const disc = hasLineDiscounts(items);
  const out: string[] = [];
  for (const i of items) {
    const f = lineFigures(i, disc);
    const unit = unitText(i, ctx.config);
    out.push(trow(`${esc(itemDescription(i, ctx.lang))} x${num(formatQuantity(i.quantity))}${unit ? " " + esc(unit) : ""}`, num(money(f.gross))));
  }
  out.push(`<div class="sep"></div>`);
  const discount = round3(toAmount(d.discount_amount));
  if (discount > 0) {
    out.push(trow(esc(L.beforeDisc), num(money(toAmount(d.subtotal) + discount))));
    out.push(trow(esc(L.disc), num(MINUS + money(discount))));
    out.push(trow(esc(L.netBeforeTax), num(money(d.subtotal))));
  } else out.push(trow(esc(L.taxable), num(money(d.subtotal))));
  out.push(trow(esc(L.taxTotal), num(money(d.tax_amount))));
  out.push(trow(esc(L.grand), moneyCur(d.total, currency), "grand"));
  return out.join("");
}

function noteBlock(label: string, body: unknown): string {
  return typeof body === "string" && body.trim() ? `<div class="note"><b>${esc(label)}:</b> ${esc(body.trim())}</div>` : "";
}

export function invoiceThermalHtml(doc: Doc<InvoiceData>, origin: string): string {
  const ctx = a4Context("invoice", { ...doc.config, paper_size: "thermal80" });
  const d = doc.data;
  const L = T[ctx.lang];
  const kind = salesKind(d);
  const currency = cur(d.currency);
  const qr = qrSrc(d.qr_code_base64);
  const body =
    thermalHead(ctx, d.company) +
    `<div class="sep"></div>` +
    trow(`<b>${esc(WORDS[kind][ctx.lang][0])}</b>`, num(d.reference ?? "")) +
    trow(esc(L.issue), num(dateText(d.issue_date))) +
    (d.due_date ? trow(esc(L.due), num(dateText(d.due_date))) : "") +
    thermalCustomer(ctx, L.billTo, d.customer) +
    `<div class="sep"></div>` +
    thermalLines(ctx, d.items ?? [], d, currency) +
    (qr ? `<img class="qr" src="${esc(qr)}" alt="">` : "") +
    noteBlock(L.notes, d.notes) +
    thermalFoot(ctx);
  return thermalPage(ctx, pageTitle(kind, ctx.lang, d.reference), origin, body);
}

export function quoteThermalHtml(doc: Doc<QuoteData>, origin: string): string {
  const ctx = a4Context("quote", { ...doc.config, paper_size: "thermal80" });
  const d = doc.data;
  const L = T[ctx.lang];
  const currency = cur(d.currency);
  const body =
    thermalHead(ctx, d.company) +
    `<div class="sep"></div>` +
    trow(`<b>${esc(WORDS.quote[ctx.lang][0])}</b>`, num(d.reference ?? "")) +
    trow(esc(L.issue), num(dateText(d.issue_date))) +
    (d.expiry_date ? trow(esc(L.valid), num(dateText(d.expiry_date))) : "") +
    thermalCustomer(ctx, L.billTo, d.customer) +
    `<div class="sep"></div>` +
    thermalLines(ctx, d.items ?? [], d, currency) +
    noteBlock(L.terms, d.terms_conditions) +
    noteBlock(L.notes, d.notes) +
    thermalFoot(ctx);
  return thermalPage(ctx, pageTitle("quote", ctx.lang, d.reference), origin, body);
}

export function receiptThermalHtml(doc: Doc<ReceiptVoucherData>, origin: string): string {
  const ctx = a4Context("receipt", { ...doc.config, paper_size: "thermal80" });
  const d = doc.data;
  const L = T[ctx.lang];
  const currency = cur(d.currency);
  const body =
    thermalHead(ctx, d.company) +
    `<div class="sep"></div>` +
    trow(`<b>${esc(WORDS.receipt[ctx.lang][0])}</b>`, num(d.reference ?? "")) +
    trow(esc(L.paid), num(dateText(d.payment_date))) +
    trow(esc(L.method), esc(paymentMethodLabel(d.payment_method, ctx.lang))) +
    (d.related_invoice_reference ? trow(esc(L.related), num(d.related_invoice_reference)) : "") +
    (d.check_number ? trow(esc(L.cheque), num(d.check_number)) : "") +
    (d.reference_number ? trow(esc(L.refNo), num(d.reference_number)) : "") +
    thermalCustomer(ctx, L.received, d.customer) +
    `<div class="sep"></div>` +
    trow(esc(L.amountReceived), moneyCur(d.amount, currency), "grand") +
    noteBlock(L.notes, d.notes) +
    thermalFoot(ctx);
  return thermalPage(ctx, pageTitle("receipt", ctx.lang, d.reference), origin, body);
}
