// The A4 session report: the figures of one till session on a plain page.
import { esc } from "./escape";
import { fmt3 } from "./receipt-print";
import { round3 } from "../sales/money";
import type { ZReportData } from "./z-report";

export type SessionReportData = ZReportData & { status?: string };

const n = (x: unknown) => (typeof x === "number" && Number.isFinite(x) ? x : Number(x) || 0);

export function sessionReportHtml(doc: { data: SessionReportData }): string {
  const d = doc.data;
  const box = (label: string, value: string) =>
    `<div class="box"><div class="l">${esc(label)}</div><div class="v">${esc(value)}</div></div>`;
  const row = (label: string, value: string, style = "") =>
    `<tr><td>${esc(label)}</td><td class="v"${style}>${esc(value)}</td></tr>`;
  const rows: string[] = [];
  if (d.status === "closed") {
    if (n(d.cash_refunds) > 0) rows.push(row("مرتجعات نقدية", fmt3(d.cash_refunds)));
    rows.push(row("الرصيد النقدي المتوقع", fmt3(d.expected_closing_balance)));
    rows.push(row("الرصيد الفعلي", fmt3(d.actual_closing_balance)));
    const diff = round3(n(d.difference));
    const shown = (diff > 0 ? "+" : diff < 0 ? "−" : "") + fmt3(Math.abs(diff));
    rows.push(row("الفرق", shown, ` style="color:${diff >= 0 ? "#15803d" : "#b91c1c"}"`));
  }
  return (
    `<!DOCTYPE html><html dir="rtl" lang="ar"><head><meta charset="utf-8">` +
    `<title>${esc("تقرير الفترة " + String(d.session_number ?? ""))}</title>` +
    `<style>@page{size:A4;margin:15mm}body{font-family:Tahoma,Arial,sans-serif;color:#111;margin:0}` +
    `h1{font-size:18pt;margin:0 0 4mm}.meta{color:#444;margin-bottom:6mm}` +
    `.grid{display:grid;grid-template-columns:1fr 1fr;gap:4mm}.box{border:1px solid #ccc;border-radius:2mm;padding:3mm}` +
    `.l{color:#555;font-size:9pt}.v{font-weight:700;direction:ltr;unicode-bidi:isolate;text-align:left}` +
    `table{width:100%;border-collapse:collapse;margin-top:6mm}td{padding:2mm 0;border-bottom:1px solid #eee}</style></head><body>` +
    `<h1>${esc("تقرير فترة الكاش")}</h1>` +
    `<div class="meta">${esc("#" + String(d.session_number ?? ""))} · ${esc(d.cashier_name ?? "")} · ${esc(d.terminal_name ?? "")}</div>` +
    `<div class="grid">` +
    box("رصيد الافتتاح", fmt3(d.opening_balance)) +
    box("إجمالي المبيعات", fmt3(d.total_sales)) +
    box("نقداً", fmt3(d.total_cash_in)) +
    box("بطاقة/كليك", fmt3(n(d.total_card_in) + n(d.total_cliq_in))) +
    box("ضريبة محصلة", fmt3(d.total_tax)) +
    box("عدد المعاملات", String(n(d.transaction_count))) +
    `</div>` +
    (rows.length ? `<table>${rows.join("")}</table>` : "") +
    `</body></html>`
  );
}
