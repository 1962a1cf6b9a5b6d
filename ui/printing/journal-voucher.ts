// The A4 journal voucher: the entry's lines with their totals, the amount in
// words and the signature boxes.
import { esc, safeImageSrc } from "./escape";
import { fontStack, printFontCss } from "./fonts";
import { fmt3 } from "./receipt-print";
import type { PrintDocument } from "./document";

export interface VoucherCompany {
  name?: string | null;
  name_ar?: string | null;
  address?: string | null;
  phone?: string | null;
  tax_number?: string | null;
  logo_url?: string | null;
}

export interface JournalVoucherData {
  entry_number: number | string | null;
  entry_date: string;
  description: string;
  source_label: string | null;
  source_ref: string | null;
  is_auto: boolean;
  is_reversed: boolean;
  currency: string;
  total_debit: number;
  total_credit: number;
  amount_in_words: string;
  attachments_count: number;
  company: VoucherCompany;
  lines: Array<{ account_code: string; account_name: string; description: string; debit: number; credit: number; party_name?: string }>;
}

const SAFE_COLOUR = /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,20})$/;

function dmy(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date ?? "");
  return m ? `${m[3]}/${m[2]}/${m[1]}` : "—";
}

export function journalVoucherHtml(doc: PrintDocument<JournalVoucherData>, origin: string): string {
  const d = doc.data;
  const c = doc.config;
  const primary = typeof c.primary_color === "string" && SAFE_COLOUR.test(c.primary_color.trim()) ? c.primary_color.trim() : "#18181b";
  const company = d.company ?? {};
  const name = company.name_ar || company.name || "";
  const logo = c.show_logo !== false ? safeImageSrc(company.logo_url) : "";
  const num = (v: unknown) => `<span class="num">${esc(fmt3(v))}</span>`;
  const rows = d.lines
    .map(
      (l) =>
        `<tr><td class="num">${esc(l.account_code)}</td><td>${esc(l.account_name)}${l.party_name ? `<div class="sub">${esc(l.party_name)}</div>` : ""}</td>` +
        `<td>${esc(l.description)}</td><td class="amt">${l.debit ? num(l.debit) : ""}</td><td class="amt">${l.credit ? num(l.credit) : ""}</td></tr>`,
    )
    .join("");
  const meta: string[] = [
    `<div><span class="l">رقم القيد</span> <span class="num">${esc(d.entry_number === null ? "—" : "#" + d.entry_number)}</span></div>`,
    `<div><span class="l">التاريخ</span> <span class="num">${esc(dmy(d.entry_date))}</span></div>`,
  ];
  if (d.source_label) meta.push(`<div><span class="l">المصدر</span> ${esc(d.source_label)}${d.source_ref ? ` <span class="num">${esc(d.source_ref)}</span>` : ""}</div>`);
  meta.push(`<div><span class="l">النوع</span> ${d.is_auto ? "قيد آلي" : "قيد يدوي"}</div>`);
  if (d.attachments_count > 0) meta.push(`<div><span class="l">المرفقات</span> <span class="num">${esc(d.attachments_count)}</span></div>`);
  const signatures = c.show_signatures === false ? "" :
    `<div class="sig"><div><span></span>أعدّه</div><div><span></span>راجعه</div><div><span></span>اعتمده</div></div>`;
  return (
    `<!DOCTYPE html><html dir="rtl" lang="ar"><head><meta charset="utf-8">` +
    `<title>${esc("سند قيد " + (d.entry_number === null ? "" : "#" + d.entry_number))}</title>` +
    `<style>${printFontCss(c.font_family, origin)}` +
    `@page{size:A4;margin:0}*{box-sizing:border-box;margin:0;padding:0;letter-spacing:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}` +
    `body{font-family:${fontStack(c.font_family)};color:#111827;background:#fff;font-size:13px}` +
    `.wrap{max-width:800px;margin:0 auto;padding:40px;min-height:1120px;display:flex;flex-direction:column}` +
    `@media print{.wrap{padding:15mm;min-height:0}}` +
    `.num{direction:ltr;unicode-bidi:isolate}` +
    `header{display:flex;justify-content:space-between;align-items:flex-start;border-bottom:3px solid ${primary};padding-bottom:12px;margin-bottom:16px}` +
    `header img{max-height:64px;max-width:220px}h1{font-size:24px;font-weight:900;color:${primary}}` +
    `.co{font-weight:700;font-size:16px}.meta{display:grid;grid-template-columns:1fr 1fr;gap:6px 24px;margin-bottom:12px}.l{color:#6b7280}` +
    `.desc{border:1px solid #e5e7eb;border-radius:8px;padding:10px;margin-bottom:14px;white-space:pre-wrap}` +
    `.rev{color:#b91c1c;font-weight:700;margin-bottom:10px}` +
    `table{width:100%;border-collapse:collapse}th{background:${primary};color:#fff;padding:7px;text-align:start;font-weight:700}` +
    `td{padding:7px;border-bottom:1px solid #e5e7eb;vertical-align:top}td.amt,th.amt{text-align:left;white-space:nowrap}` +
    `tfoot td{font-weight:700;border-top:2px solid #111827}.sub{color:#6b7280;font-size:11px}` +
    `.words{margin-top:14px;padding:10px;background:#f9fafb;border-radius:8px}` +
    `.sig{display:grid;grid-template-columns:1fr 1fr 1fr;gap:32px;margin-top:48px;text-align:center}.sig span{display:block;height:36px;border-bottom:1px solid #111827;margin-bottom:6px}` +
    `tr{break-inside:avoid}</style></head><body><div class="wrap">` +
    `<header><div>${logo ? `<img src="${esc(logo)}" alt="">` : ""}<div class="co">${esc(name)}</div>` +
    (company.tax_number && c.show_tax_number !== false ? `<div>الرقم الضريبي: <span class="num">${esc(company.tax_number)}</span></div>` : "") +
    `</div><h1>سند قيد</h1></header>` +
    (d.is_reversed ? `<div class="rev">قيد معكوس</div>` : "") +
    `<div class="meta">${meta.join("")}</div>` +
    `<div class="desc"><span class="l">البيان: </span>${esc(d.description)}</div>` +
    `<table><thead><tr><th>الرمز</th><th>الحساب</th><th>البيان</th><th class="amt">مدين</th><th class="amt">دائن</th></tr></thead>` +
    `<tbody>${rows}</tbody><tfoot><tr><td colspan="3">المجموع (${esc(d.currency)})</td><td class="amt">${num(d.total_debit)}</td><td class="amt">${num(d.total_credit)}</td></tr></tfoot></table>` +
    (d.amount_in_words ? `<div class="words"><span class="l">المبلغ كتابة: </span>${esc(d.amount_in_words)}</div>` : "") +
    signatures +
    `</div></body></html>`
  );
}
