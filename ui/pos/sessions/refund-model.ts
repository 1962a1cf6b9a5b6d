// What a sale still allows to refund, from the server's per-line refunded
// quantities (kept across every session), and the amount a refund gives back.
import { round3 } from "../../sales/money";
import { refundSplit } from "../../sales/refunds";
import type { TxnItem } from "./sessions-api";

export type RefundRow = { product_id: string; name: string; sold: number; returned: number; left: number; unit: number };

/** One row per product in the sale's order; `unit` inclusive of tax under gross pricing, else net. */
export function refundRows(items: readonly TxnItem[], gross: boolean): RefundRow[] {
  const rows = new Map<string, RefundRow & { net: number; paid: number }>();
  for (const i of items) {
    const r = rows.get(i.product_id) ?? { product_id: i.product_id, name: i.product_name, sold: 0, returned: 0, left: 0, unit: 0, net: 0, paid: 0 };
    r.sold = round3(r.sold + Math.abs(i.quantity));
    r.returned = round3(r.returned + Math.abs(i.refunded_quantity ?? 0));
    r.net = round3(r.net + Math.abs(i.line_total));
    r.paid = round3(r.paid + Math.abs(i.line_total) + Math.abs(i.tax_amount));
    rows.set(i.product_id, r);
  }
  return [...rows.values()].map(({ net, paid, ...r }) => ({
    ...r,
    left: Math.max(0, round3(r.sold - r.returned)),
    unit: r.sold > 0 ? round3((gross ? paid : net) / r.sold) : 0,
  }));
}

/** The tax-inclusive amount of a partial refund: each product's quantity taken from its lines in order, after what they already returned. */
export function partialRefundAmount(items: readonly TxnItem[], wanted: ReadonlyMap<string, number>): number {
  const left = new Map(wanted);
  let total = 0;
  for (const i of items) {
    const want = left.get(i.product_id) ?? 0;
    const already = Math.abs(i.refunded_quantity ?? 0);
    const take = Math.min(round3(Math.abs(i.quantity) - already), want);
    if (take <= 0) continue;
    left.set(i.product_id, round3(want - take));
    total += refundSplit({ soldQty: i.quantity, soldNet: i.line_total, soldTax: i.tax_amount, soldDiscount: i.discount, refundQty: take, alreadyRefundedQty: already }).gross;
  }
  return round3(total);
}

/** A full refund returns what the sale brought in less what earlier refunds gave back. */
export function fullRefundAmount(saleTotal: number, earlierRefundTotals: readonly number[]): number {
  return Math.max(0, round3(Math.abs(saleTotal) - earlierRefundTotals.reduce((s, t) => s + Math.abs(t), 0)));
}

export const REFUND_WAY_AR: Record<string, string> = { cash: "نقداً من درج الفترة", card: "إلى البطاقة", cliq: "عبر CliQ", mixed: "مختلط" };

export function refundCheck(full: boolean, wanted: ReadonlyMap<string, number>, amount: number): string | null {
  if (!full && ![...wanted.values()].some((q) => q > 0)) return "أدخل كمية منتج واحد على الأقل";
  if (amount <= 0.0005) return "لا شيء متبقٍ للاسترجاع";
  return null;
}
