// The sale request sent to the server, and the texts around it. Its life
// (the id, freezing, retries) is the sale machine's (sale-machine.ts).
import type { CartLine, PricingMode } from "./cart";
import { isGrossLine } from "./cart";
import { tenderAmounts, type Tender } from "./payment";

export const CART_FROZEN_AR =
  "لم نتأكد إن كان البيع قد سُجّل. اضغط «إتمام البيع» مرة أخرى لإعادة الطلب نفسه قبل أي تعديل على السلة.";

export const DISCARD_FROZEN_AR =
  "قد يكون هذا البيع قد سُجّل فعلاً. تحقّق من سجل العمليات قبل أن تبيعه مرة أخرى. هل تريد إفراغ السلة؟";

export type SaleCustomer = { id: string; name: string; tax_number?: string | null; phone?: string | null };

export type SaleBody = {
  id: string;
  session_id: string;
  method: Tender["method"];
  customer_id?: string;
  cash_received: number;
  card_amount: number;
  cliq_amount: number;
  lines: Array<{ product_id: string; quantity: number; discount?: number; discount_includes_tax?: true }>;
};

export function saleBody(opts: {
  saleId: string;
  sessionId: string;
  tender: Tender;
  customer: SaleCustomer | null;
  lines: readonly CartLine[];
  mode: PricingMode;
}): SaleBody {
  const body: SaleBody = {
    id: opts.saleId,
    session_id: opts.sessionId,
    method: opts.tender.method,
    ...tenderAmounts(opts.tender),
    lines: opts.lines.map((l) => {
      const out: SaleBody["lines"][number] = { product_id: l.product.id, quantity: l.qty };
      if (l.discount !== null && l.discount > 0) out.discount = l.discount;
      if (isGrossLine(l, opts.mode)) out.discount_includes_tax = true;
      return out;
    }),
  };
  if (opts.customer) body.customer_id = opts.customer.id;
  return body;
}

export type SaleResult = {
  id: string;
  receipt_number: string;
  jofotara?: { state?: string; error_ar?: string | null; qr_code?: string | null } | null;
};

export function einvoiceText(j: SaleResult["jofotara"]): string | null {
  const state = j?.state;
  if (!state || state === "not_applicable") return null;
  if (state === "approved") return "قبلته الفوترة الوطنية";
  if (state === "unknown") return "لم نعرف إن وصل للفوترة الوطنية — تحقق من البوابة قبل إعادة الإرسال";
  return "تم البيع محلياً (بلا فوترة وطنية)" + (j?.error_ar ? " — " + j.error_ar : "");
}
