// The shift-close report on the receipt roll.
import { resolveReceiptPaper } from "./paper";
import { brandLine, centred, fmt3, hr, kv, kvFit, receiptDateText, thermalDocHtml, type ReceiptTemplate } from "./receipt-print";
import { round3 } from "../sales/money";

export type ZReportData = {
  session_number?: string | number;
  cashier_name?: string;
  terminal_name?: string;
  opened_at?: string;
  closed_at?: string;
  opening_balance?: number;
  total_sales?: number;
  total_cash_in?: number;
  total_card_in?: number;
  total_cliq_in?: number;
  total_tax?: number;
  transaction_count?: number;
  total_refunds?: number;
  cash_refunds?: number;
  expected_closing_balance?: number;
  actual_closing_balance?: number;
  difference?: number;
};

const n = (x: unknown) => (typeof x === "number" && Number.isFinite(x) ? x : Number(x) || 0);

export function zReportHtml(doc: { data: ZReportData; config: ReceiptTemplate }, fontFaces = ""): string {
  const d = doc.data;
  const p = resolveReceiptPaper(doc.config);
  const number = String(d.session_number ?? "");
  const out: string[] = [];
  out.push(centred("** تقرير إغلاق الفترة **", "xl"));
  out.push(centred("تقرير إغلاق الكاش النهائي", "sm"));
  out.push(hr());
  out.push(kvFit(p, "رقم الفترة", "#" + number));
  if (d.cashier_name) out.push(kvFit(p, "الكاشير", d.cashier_name));
  if (d.terminal_name) out.push(kvFit(p, "الجهاز", d.terminal_name));
  out.push(kvFit(p, "الفتح", receiptDateText(d.opened_at)));
  out.push(kvFit(p, "الإغلاق", receiptDateText(d.closed_at)));
  out.push(hr(true));
  out.push(kv("رصيد الافتتاح", fmt3(d.opening_balance)));
  out.push(kv("إجمالي المبيعات", fmt3(d.total_sales), "b"));
  out.push(kv("مدفوع نقداً", fmt3(d.total_cash_in)));
  const refunds = n(d.total_refunds);
  const cashRefunds = n(d.cash_refunds);
  if (refunds > 0 || cashRefunds > 0) {
    if (cashRefunds > 0) out.push(kv("مرتجعات نقدية (من الدرج)", "−" + fmt3(cashRefunds)));
    const other = round3(refunds - cashRefunds);
    if (other > 0) out.push(kv("مرتجعات أخرى (لا تُخصم)", fmt3(other)));
  }
  out.push(kv("بطاقة/كليك", fmt3(n(d.total_card_in) + n(d.total_cliq_in))));
  out.push(kv("ضريبة محصلة", fmt3(d.total_tax)));
  out.push(kv("عدد المعاملات", String(n(d.transaction_count))));
  out.push(hr(true));
  out.push(kv("رصيد نقدي متوقع", fmt3(d.expected_closing_balance)));
  out.push(kv("رصيد فعلي معدود", fmt3(d.actual_closing_balance), "b"));
  out.push(hr(true));
  const diff = round3(n(d.difference));
  const label = diff === 0 ? "مطابق" : diff > 0 ? "زيادة" : "عجز";
  const shown = diff > 0 ? "+" + fmt3(diff) : diff < 0 ? "−" + fmt3(-diff) : fmt3(0);
  out.push(kv(label, shown, "lg"));
  out.push(hr());
  out.push(centred("** نهاية التقرير الختامي **", "sm"));
  out.push(brandLine("ar"));
  return thermalDocHtml({
    title: "تقرير إغلاق الفترة #" + number,
    paper: p,
    fontFamily: doc.config.font_family,
    fontFaces,
    body: out.join(""),
  });
}

