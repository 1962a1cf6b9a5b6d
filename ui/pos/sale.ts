// The sale request and its client id. One id per sale, so repeating an
// uncertain request can never record the sale twice; and while it is
// uncertain the cart is frozen, so the same id never carries another cart.
import { isUncertainWrite } from "../api/errors";
import { newId } from "../api/ids";
import type { CartLine, PricingMode } from "./cart";
import { isGrossLine } from "./cart";
import { tenderAmounts, type Tender } from "./payment";

export type SaleAttempt = { saleId: string; frozen: boolean };

export function freshAttempt(): SaleAttempt {
  return { saleId: newId(), frozen: false };
}

// After a failure: an uncertain one keeps the id and freezes the cart until
// a retry under that id resolves; any other failure means nothing was
// recorded, so the cart is free again under a new id.
export function attemptAfterFailure(attempt: SaleAttempt, error: unknown): SaleAttempt {
  if (isUncertainWrite(error)) return { saleId: attempt.saleId, frozen: true };
  return freshAttempt();
}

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
