// Refunds of sold lines. Amounts are taken as cumulative shares of the sold
// line, so successive partial refunds add up exactly to the line once every
// unit is back, and refunds of refunds can never exceed what was sold.
import { round3, toAmount } from "./money";

export interface RefundSplitInput {
  soldQty: number;
  soldNet: number;
  soldTax: number;
  soldDiscount: number;
  refundQty: number;
  alreadyRefundedQty: number;
}

export interface RefundSplit {
  line_total: number;
  tax_amount: number;
  gross: number;
  discount: number;
}

export function refundSplit(input: RefundSplitInput): RefundSplit {
  const q = round3(Math.abs(toAmount(input.soldQty)));
  if (q <= 0) return { line_total: 0, tax_amount: 0, gross: 0, discount: 0 };
  const n = Math.abs(toAmount(input.soldNet));
  const t = Math.abs(toAmount(input.soldTax));
  const d = Math.abs(toAmount(input.soldDiscount));
  const g = round3(n + t);
  const before = Math.min(q, round3(Math.max(0, Math.abs(toAmount(input.alreadyRefundedQty)))));
  const after = Math.min(q, round3(before + Math.max(0, Math.abs(toAmount(input.refundQty)))));
  const cum = (total: number, k: number) => (k >= q ? total : round3((total * k) / q));
  const gross = round3(cum(g, after) - cum(g, before));
  const net = round3(cum(n, after) - cum(n, before));
  const discount = round3(cum(d, after) - cum(d, before));
  return { line_total: net, tax_amount: round3(gross - net), gross, discount };
}

export interface SoldLine {
  id: string;
  product_id?: string | null;
  quantity: unknown;
  line_total?: unknown;
  tax_amount?: unknown;
  discount?: unknown;
}

export interface RefundedLine {
  product_id?: string | null;
  quantity: unknown;
}

export interface RequestedLine {
  product_id?: string | null;
  quantity: unknown;
}

export interface AllocatedRefund<L extends SoldLine = SoldLine> {
  line: L;
  qty: number;
  split: RefundSplit;
}

export type AllocateRefundResult<L extends SoldLine = SoldLine> =
  | { ok: true; lines: AllocatedRefund<L>[] }
  | { ok: false; error: "missing_product" };

function absQty(lines: ReadonlyArray<{ quantity: unknown }>): number {
  return round3(lines.reduce((a, l) => a + Math.abs(toAmount(l.quantity)), 0));
}

/**
 * Spreads a refund request over the sold lines of each product, after the
 * units earlier refunds already took (first come first served in `id` order).
 * A request beyond what is left is cut to what is left.
 */
export function allocateRefund<L extends SoldLine>(
  soldLines: readonly L[],
  refundedLines: readonly RefundedLine[],
  requested: readonly RequestedLine[],
): AllocateRefundResult<L> {
  if (requested.some((r) => !r.product_id)) return { ok: false, error: "missing_product" };
  const products: string[] = [];
  for (const r of requested) if (!products.includes(r.product_id!)) products.push(r.product_id!);

  const out: AllocatedRefund<L>[] = [];
  for (const product of products) {
    const want = absQty(requested.filter((r) => r.product_id === product));
    const already = absQty(refundedLines.filter((r) => r.product_id === product));
    const lines = soldLines
      .filter((l) => l.product_id === product)
      .slice()
      .sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    const sold = absQty(lines);
    let skip = Math.min(sold, already);
    let refundable = Math.min(want, round3(sold - skip));
    for (const line of lines) {
      const qty = round3(Math.abs(toAmount(line.quantity)));
      const x = Math.min(qty, skip);
      skip = round3(skip - x);
      const b = round3(Math.min(qty - x, refundable));
      if (b <= 0) continue;
      refundable = round3(refundable - b);
      out.push({
        line,
        qty: b,
        split: refundSplit({
          soldQty: qty,
          soldNet: toAmount(line.line_total),
          soldTax: toAmount(line.tax_amount),
          soldDiscount: toAmount(line.discount),
          refundQty: b,
          alreadyRefundedQty: x,
        }),
      });
    }
  }
  return { ok: true, lines: out };
}
