// The thermal receipt page: one HTML page sized for the receipt roll.
// Every data text and attribute goes through esc().
import { esc } from "./escape";
import { logoSrc } from "./logo";
import { fontStack } from "./fonts";
import { resolveReceiptPaper, type ResolvedReceiptPaper } from "./paper";
import { round3 } from "../sales/money";

export const PRODUCT_NAME_AR = "كسترم";
export const PRODUCT_NAME_EN = "Kestrim";
export const PRODUCT_WEB_ADDRESS = "kestrim.jo";

export function fmt3(x: unknown): string {
  const n = round3(typeof x === "number" ? x : Number(x));
  return n.toLocaleString("en-US", { minimumFractionDigits: 3, maximumFractionDigits: 3 });
}

export function fmtQty(q: unknown): string {
  const n = typeof q === "number" ? q : Number(q);
  if (!Number.isFinite(n)) return "0";
  return Number.isInteger(n) ? String(n) : String(round3(n));
}

export function receiptCss(p: ResolvedReceiptPaper, fontFamily: unknown): string {
  const P = p.paperMm;
  const W = p.printableMm;
  return [
    `@page{size:${P}mm auto;margin:0}`,
    `html,body{margin:0;padding:0;background:#fff}`,
    `body{width:${P}mm;direction:ltr}`,
    `*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `.rc{width:${W}mm;margin:0 0 0 ${p.leftMm}mm;padding:1.5mm 1.5mm 0;overflow:hidden;direction:rtl;text-align:right;` +
      `font-family:${fontStack(fontFamily)};font-size:${p.basePx}px;line-height:1.4;font-weight:600;color:#000}`,
    `.rc *{color:#000!important;opacity:1!important;text-shadow:none!important;letter-spacing:0!important;max-width:100%;overflow-wrap:anywhere;margin:0;padding:0}`,
    `.c{text-align:center}`,
    `.b{font-weight:800}`,
    `.lg{font-size:1.2em;font-weight:800}`,
    `.xl{font-size:${W < 60 ? "1.2em" : "1.4em"};font-weight:800}`,
    `.sm{font-size:0.92em}`,
    `.hr{border-top:1px solid #000;margin:1.2mm 0;height:0}`,
    `.hr2{border-top:2px solid #000;margin:1.2mm 0;height:0}`,
    `table.kv{width:100%;table-layout:auto;border-collapse:collapse}`,
    `table.kv td{padding:0.25mm 0;vertical-align:top}`,
    `table.kv td.v{width:1%;white-space:nowrap;padding-right:2mm;direction:ltr;unicode-bidi:isolate;text-align:left}`,
    `.kvs .v{direction:ltr;unicode-bidi:isolate;text-align:left;white-space:nowrap}`,
    `.kvs .v.long{white-space:normal;overflow-wrap:anywhere}`,
    `.ltr{direction:ltr;unicode-bidi:isolate}`,
    `.item{margin:0.8mm 0}`,
    // Scoped under .rc so that they outrank the reset of ".rc *" above and
    // the logo and QR really sit in the middle of the roll.
    `.rc img{display:block;margin:0 auto;image-rendering:pixelated}`,
    `.rc img.qr{width:${p.qrMm}mm;height:${p.qrMm}mm;margin:1.5mm auto 0}`,
    `.rc img.logo{max-height:14mm;max-width:60%;object-fit:contain;margin:0 auto 1mm}`,
    `.full{margin-left:-1.5mm;margin-right:-1.5mm;max-width:none}`,
    `.edge{border:1px solid #000;padding:0.8mm 1.2mm}`,
    `.ruler{position:relative;height:9mm;direction:ltr;border-bottom:1px solid #000}`,
    `.ruler span{position:absolute;bottom:0;border-left:1px solid #000}`,
    `.ruler b{position:absolute;top:0;font-size:8px;font-weight:800;transform:translateX(-50%)}`,
    `.ruler b.first{transform:none;text-align:left}`,
    `.ruler b.last{transform:translateX(-100%);text-align:right}`,
  ].join("\n");
}

export function thermalDocHtml(opts: {
  title: string;
  paper: ResolvedReceiptPaper;
  fontFamily: unknown;
  fontFaces?: string;
  body: string;
  lang?: "ar" | "en";
}): string {
  const lang = opts.lang === "en" ? "en" : "ar";
  return (
    `<!DOCTYPE html><html dir="rtl" lang="${lang}"><head><meta charset="utf-8"><title>${esc(opts.title)}</title>` +
    `<style>${opts.fontFaces ? opts.fontFaces + "\n" : ""}${receiptCss(opts.paper, opts.fontFamily)}</style></head>` +
    `<body><div class="rc">${opts.body}<div style="height:8mm"></div></div></body></html>`
  );
}

// Layout helpers. Labels and values arrive as plain text and are escaped
// here; `valueHtml` is for values already built from escaped parts.
export type Cell = { text?: unknown; html?: string };

function cellHtml(c: Cell | string): string {
  if (typeof c === "string") return esc(c);
  return c.html !== undefined ? c.html : esc(c.text);
}

export function kv(label: Cell | string, value: Cell | string, cls = ""): string {
  return `<table class="kv${cls ? " " + cls : ""}"><tr><td>${cellHtml(label)}</td><td class="v">${cellHtml(value)}</td></tr></table>`;
}

export function kvStacked(label: Cell | string, value: Cell | string, long: boolean, cls = ""): string {
  return `<div class="kvs${cls ? " " + cls : ""}"><div>${cellHtml(label)}</div><div class="v${long ? " long" : ""}">${cellHtml(value)}</div></div>`;
}

export function charsPerLine(p: ResolvedReceiptPaper): number {
  return Math.floor((p.printableMm - 3) / (p.basePx * 0.55 * 0.2646));
}

function plainLength(c: Cell | string): number {
  if (typeof c === "string") return c.length;
  if (c.text !== undefined) return String(c.text ?? "").length;
  return (c.html ?? "").replace(/<[^>]*>/g, "").replace(/&[a-z0-9#]+;/gi, "x").length;
}

export function kvFit(p: ResolvedReceiptPaper, label: Cell | string, value: Cell | string, cls = ""): string {
  const perLine = charsPerLine(p);
  const vLen = plainLength(value);
  if (vLen + Math.ceil(plainLength(label) * 0.8) + 2 <= perLine) return kv(label, value, cls);
  return kvStacked(label, value, vLen > perLine, cls);
}

export function hr(heavy = false): string {
  return heavy ? `<div class="hr2"></div>` : `<div class="hr"></div>`;
}

export function centred(text: unknown, cls = ""): string {
  return `<div class="c${cls ? " " + cls : ""}">${esc(text)}</div>`;
}

export function brandLine(lang: "ar" | "en"): string {
  const lead = lang === "en" ? "Issued using" : "صدرت هذه الوثيقة باستخدام نظام";
  const name = lang === "en" ? PRODUCT_NAME_EN : PRODUCT_NAME_AR;
  return (
    `<div class="c" style="font-size:0.85em;margin-top:1.5mm">${esc(lead)} <b>${esc(name)}</b> · ` +
    `<span class="ltr">${esc(PRODUCT_WEB_ADDRESS)}</span></div>`
  );
}

// ---------------------------------------------------------------------------
// Receipt lines

export type ReceiptLine = { name: string; qty: number; unitIncl: number; amountIncl: number };

function finite(x: unknown): number | null {
  if (x === null || x === undefined || x === "") return null;
  const n = typeof x === "number" ? x : Number(x);
  return Number.isFinite(n) ? n : null;
}

function num(x: unknown): number {
  return finite(x) ?? 0;
}

export function receiptLineFromCart(line: {
  name?: unknown;
  qty?: unknown;
  price_gross?: unknown;
  unit_price?: unknown;
  tax_rate?: unknown;
  line_total?: unknown;
  tax_amount?: unknown;
}): ReceiptLine {
  const gross = typeof line.price_gross === "number" && Number.isFinite(line.price_gross) ? line.price_gross : null;
  const unitIncl = gross ?? num(line.unit_price) * (1 + num(line.tax_rate) / 100);
  return {
    name: String(line.name ?? ""),
    qty: round3(num(line.qty)),
    unitIncl: round3(unitIncl),
    amountIncl: round3(num(line.line_total) + num(line.tax_amount)),
  };
}

export function receiptLineFromStored(item: {
  product_name?: unknown;
  quantity?: unknown;
  line_total?: unknown;
  tax_amount?: unknown;
}): ReceiptLine {
  const qty = Math.abs(num(item.quantity));
  const amountIncl = Math.abs(num(item.line_total) + num(item.tax_amount));
  return {
    name: String(item.product_name ?? ""),
    qty: round3(qty),
    unitIncl: round3(qty === 0 ? amountIncl : amountIncl / qty),
    amountIncl: round3(amountIncl),
  };
}

// ---------------------------------------------------------------------------
// The "pos_receipt" body

export type ReceiptCompany = { name?: string; name_ar?: string; tax_number?: string; logo?: string };

export type PosReceiptData = {
  company?: ReceiptCompany;
  kind?: "sale" | "refund";
  reference?: string;
  date?: string;
  cashier?: string;
  customer?: string;
  lines?: ReceiptLine[];
  subtotal?: number;
  tax?: number;
  total?: number;
  currency?: string;
  payment_method?: string;
  cash_received?: number | null;
  change?: number | null;
  qr?: string | null;
  // Shop's own lines from the cashier settings.
  header?: string;
  footer?: string;
};

function nonEmpty(x: unknown): string | null {
  return typeof x === "string" && x.trim() !== "" ? x : null;
}

export function receiptThanks(language: unknown): string {
  return LABELS[language === "en" ? "en" : "ar"].thanks;
}

export const CASH_CUSTOMER_NAMES = ["عميل نقدي", "زبون نقدي"];

export function isCashCustomerName(name: unknown): boolean {
  if (typeof name !== "string") return true;
  const n = name.trim();
  return n === "" || CASH_CUSTOMER_NAMES.includes(n);
}

const PAYMENT_LABELS: Record<"ar" | "en", Record<string, string>> = {
  ar: { cash: "نقدي", card: "بطاقة ائتمان", cliq: "كليك", mixed: "مختلط", credit_card: "بطاقة ائتمان", bank_transfer: "تحويل بنكي" },
  en: { cash: "Cash", card: "Credit card", cliq: "CliQ", mixed: "Mixed", credit_card: "Credit card", bank_transfer: "Bank transfer" },
};

const LABELS = {
  ar: {
    taxNo: "الرقم الضريبي",
    sale: "إيصال بيع",
    refund: "إشعار مرتجع",
    no: "رقم",
    date: "التاريخ",
    cashier: "الكاشير",
    customer: "العميل",
    inclusive: "الأسعار شاملة الضريبة",
    subtotal: "المجموع قبل الضريبة",
    tax: "ضريبة المبيعات",
    total: "الإجمالي",
    payment: "طريقة الدفع",
    received: "المبلغ المستلم",
    change: "الباقي",
    einvoice: "فاتورة ضريبية إلكترونية",
    thanks: "شكراً لتعاملكم معنا",
    visit: "شكراً لزيارتكم",
  },
  en: {
    taxNo: "Tax No.",
    sale: "Sales Receipt",
    refund: "إشعار مرتجع",
    no: "No.",
    date: "Date",
    cashier: "Cashier",
    customer: "Customer",
    inclusive: "Prices include tax",
    subtotal: "Subtotal (excl. tax)",
    tax: "Sales tax",
    total: "Total",
    payment: "Payment",
    received: "Received",
    change: "Change",
    einvoice: "Electronic tax invoice",
    thanks: "Thank you for your business",
    visit: "Thank you for your visit",
  },
};

const AMMAN_PARTS = new Intl.DateTimeFormat("en-GB", {
  timeZone: "Asia/Amman",
  day: "2-digit",
  month: "2-digit",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});

// day/month/year hour:minute in Amman time, two digits each.
export function receiptDateText(value: unknown): string {
  if (typeof value !== "string" && typeof value !== "number") return "";
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return typeof value === "string" ? value : "";
  const parts: Record<string, string> = {};
  for (const p of AMMAN_PARTS.formatToParts(d)) parts[p.type] = p.value;
  return `${parts.day}/${parts.month}/${parts.year} ${parts.hour}:${parts.minute}`;
}

export type ReceiptTemplate = {
  language?: string;
  show_logo?: boolean;
  show_tax_number?: boolean;
  footer_note?: string;
  font_family?: string;
  [key: string]: unknown;
};

function companyName(c: ReceiptCompany | undefined, lang: "ar" | "en"): string {
  if (!c) return "";
  return (lang === "en" ? c.name || c.name_ar : c.name_ar || c.name) ?? "";
}

export function receiptBodyHtml(data: PosReceiptData, config: ReceiptTemplate, p: ResolvedReceiptPaper): string {
  const lang: "ar" | "en" = config.language === "en" ? "en" : "ar";
  const L = LABELS[lang];
  const out: string[] = [];
  const logo = logoSrc(data.company?.logo);
  if (config.show_logo !== false && logo) out.push(`<img class="logo" src="${esc(logo)}" alt="">`);
  const name = companyName(data.company, lang);
  if (name) out.push(centred(name, "lg"));
  if (nonEmpty(data.header)) out.push(centred(data.header, "sm"));
  const taxNo = data.company?.tax_number;
  if (config.show_tax_number !== false && taxNo) {
    out.push(`<div class="c sm">${esc(L.taxNo)}: <span class="ltr">${esc(taxNo)}</span></div>`);
  }
  out.push(hr());
  out.push(centred(data.kind === "refund" ? L.refund : L.sale, "b"));
  if (data.reference) out.push(kvFit(p, L.no, data.reference));
  const date = receiptDateText(data.date);
  if (date) out.push(kvFit(p, L.date, date));
  if (data.cashier) out.push(kvFit(p, L.cashier, data.cashier));
  if (!isCashCustomerName(data.customer)) out.push(kvFit(p, L.customer, String(data.customer)));
  out.push(hr());
  for (const line of data.lines ?? []) {
    out.push(
      `<div class="item"><div class="b">${esc(line.name)}</div>` +
        kv({ html: `<span class="ltr">${esc(fmtQty(line.qty))} × ${esc(fmt3(line.unitIncl))}</span>` }, fmt3(line.amountIncl)) +
        `</div>`,
    );
  }
  out.push(centred(L.inclusive, "sm"));
  out.push(hr());
  out.push(kv(L.subtotal, fmt3(data.subtotal)));
  out.push(kv(L.tax, fmt3(data.tax)));
  out.push(hr(true));
  out.push(kv(L.total, `${fmt3(data.total)} ${data.currency || "JOD"}`, "xl"));
  out.push(hr(true));
  const method = data.payment_method ?? "";
  if (method) out.push(kv(L.payment, PAYMENT_LABELS[lang][method] ?? method));
  if (data.kind !== "refund") {
    if (finite(data.cash_received) !== null) out.push(kv(L.received, fmt3(data.cash_received)));
    if (finite(data.change) !== null) out.push(kv(L.change, fmt3(data.change), "b"));
  }
  if (data.qr) {
    out.push(`<img class="qr" src="data:image/png;base64,${esc(data.qr.replace(/[^A-Za-z0-9+/=]/g, ""))}" alt="">`);
    out.push(centred(L.einvoice, "sm"));
  }
  const footer = nonEmpty(config.footer_note) ?? nonEmpty(data.footer) ?? L.visit;
  out.push(`<div class="c" style="margin-top:2mm">${esc(footer)}</div>`);
  out.push(brandLine(lang));
  return out.join("");
}

export function posReceiptHtml(
  doc: { data: PosReceiptData; config: ReceiptTemplate },
  fontFaces = "",
): string {
  const paper = resolveReceiptPaper(doc.config);
  const lang = doc.config.language === "en" ? "en" : "ar";
  const word = doc.data.kind === "refund" ? LABELS[lang].refund : LABELS[lang].sale;
  const title = `${word} ${doc.data.reference ?? ""}`.trim();
  return thermalDocHtml({
    title,
    paper,
    fontFamily: doc.config.font_family,
    fontFaces,
    body: receiptBodyHtml(doc.data, doc.config, paper),
    lang,
  });
}
