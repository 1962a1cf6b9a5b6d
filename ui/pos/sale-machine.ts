// The life of one sale at the till, as a pure state machine:
//
//   idle → paying → sending → recorded → printed → (closed: idle, new id)
//                     ↓  ↑
//                  uncertain   (and checking, after a "reused id" refusal)
//
// Once a request has been sent its body is frozen, together with the sale id,
// as data of the sending / checking / uncertain states. A retry sends that
// frozen body again, never one rebuilt from the screen, so the server either
// replays its first answer or records the sale once. Only a definite refusal
// releases the id. Every answer, print and close event names the sale it
// belongs to, so a late event of an earlier sale changes nothing.
//
// The machine has no clock, no storage and makes no ids: new ids come in
// with the events that need one.
import { ApiError, isApiError, isUncertainWrite } from "../api/errors";
import type { CartLine, PosProduct } from "./cart";
import type { PaymentMethod } from "./drawer";
import { tenderChange, type Tender } from "./payment";
import type { SaleBody, SaleCustomer, SaleResult } from "./sale";

export type Cart = { lines: CartLine[]; customer: SaleCustomer | null };

/** What was sent: the body and the total the cashier saw with it. */
export type Frozen = { request: SaleBody; total: number };

export type PrintFailure = { message: string; needsSetup: boolean };

export type SaleState =
  | { kind: "idle"; saleId: string; cart: Cart }
  | { kind: "paying"; saleId: string; cart: Cart; refusal: unknown }
  | { kind: "sending"; saleId: string; cart: Cart; frozen: Frozen }
  | { kind: "checking"; saleId: string; cart: Cart; frozen: Frozen }
  | { kind: "uncertain"; saleId: string; cart: Cart; frozen: Frozen; error: unknown; dialogOpen: boolean }
  | { kind: "recorded"; saleId: string; cart: Cart; frozen: Frozen; result: SaleResult; printing: boolean; printError: PrintFailure | null }
  | { kind: "printed"; saleId: string; cart: Cart; frozen: Frozen; result: SaleResult };

export type SaleEvent =
  | { type: "edit"; cart: Cart }
  | { type: "open_pay" }
  | { type: "close_pay" }
  | { type: "submit"; request: SaleBody; total: number }
  | { type: "answer"; saleId: string; result: SaleResult }
  | { type: "failed"; saleId: string; error: unknown; nextId: string }
  | { type: "looked_up"; saleId: string; result: SaleResult | null; error?: unknown }
  | { type: "print_started"; saleId: string }
  | { type: "print_done"; saleId: string }
  | { type: "print_failed"; saleId: string; failure: PrintFailure }
  | { type: "close"; saleId: string; nextId: string }
  | { type: "discard"; nextId: string };

export const EMPTY_CART: Cart = { lines: [], customer: null };

export function idleSale(saleId: string, cart: Cart = EMPTY_CART): SaleState {
  return { kind: "idle", saleId, cart };
}

/** The answer that says the id already recorded a different body. */
export function isReusedId(error: unknown): boolean {
  return isApiError(error) && error.status === 409 && error.code === "idempotency_key_reused";
}

/** Shown when the sale under a reused id cannot be found or read back. */
export const LOOKUP_FAILED_AR =
  "لم نتمكّن من التأكد من البيع المسجّل بهذا المعرّف. اضغط «إتمام البيع» مرة أخرى، أو تحقّق من سجل العمليات.";

export function transition(s: SaleState, e: SaleEvent): SaleState {
  switch (e.type) {
    case "edit":
      // Only a cart nobody has sent yet may change.
      if (s.kind === "idle" || s.kind === "paying") return { ...s, cart: e.cart };
      return s;
    case "open_pay":
      if (s.kind === "idle") return { kind: "paying", saleId: s.saleId, cart: s.cart, refusal: null };
      if (s.kind === "uncertain") return { ...s, dialogOpen: true };
      return s;
    case "close_pay":
      if (s.kind === "paying") return { kind: "idle", saleId: s.saleId, cart: s.cart };
      if (s.kind === "uncertain") return { ...s, dialogOpen: false };
      return s;
    case "submit":
      if (s.kind === "paying") {
        return { kind: "sending", saleId: s.saleId, cart: s.cart, frozen: { request: { ...e.request, id: s.saleId }, total: e.total } };
      }
      // A retry sends what was sent before, whatever the screen shows now.
      if (s.kind === "uncertain") return { kind: "sending", saleId: s.saleId, cart: s.cart, frozen: s.frozen };
      return s;
    case "answer":
      if ((s.kind === "sending" || s.kind === "checking") && s.saleId === e.saleId) {
        return { kind: "recorded", saleId: s.saleId, cart: s.cart, frozen: s.frozen, result: e.result, printing: false, printError: null };
      }
      return s;
    case "failed":
      if (s.kind !== "sending" || s.saleId !== e.saleId) return s;
      if (isReusedId(e.error)) return { kind: "checking", saleId: s.saleId, cart: s.cart, frozen: s.frozen };
      if (isUncertainWrite(e.error)) {
        return { kind: "uncertain", saleId: s.saleId, cart: s.cart, frozen: s.frozen, error: e.error, dialogOpen: true };
      }
      // A definite refusal: nothing is recorded under this id, so it is free
      // and the cart is the cashier's again.
      return { kind: "paying", saleId: e.nextId, cart: s.cart, refusal: e.error };
    case "looked_up":
      if (s.kind !== "checking" || s.saleId !== e.saleId) return s;
      if (e.result) return transition({ ...s, kind: "sending" }, { type: "answer", saleId: s.saleId, result: e.result });
      return {
        kind: "uncertain",
        saleId: s.saleId,
        cart: s.cart,
        frozen: s.frozen,
        error: e.error ?? new ApiError(0, { code: "lookup_failed", detail_ar: LOOKUP_FAILED_AR }),
        dialogOpen: true,
      };
    case "print_started":
      if ((s.kind === "recorded" || s.kind === "printed") && s.saleId === e.saleId) {
        return { kind: "recorded", saleId: s.saleId, cart: s.cart, frozen: s.frozen, result: s.result, printing: true, printError: null };
      }
      return s;
    case "print_done":
      if (s.kind === "recorded" && s.saleId === e.saleId) {
        return { kind: "printed", saleId: s.saleId, cart: s.cart, frozen: s.frozen, result: s.result };
      }
      return s;
    case "print_failed":
      if (s.kind === "recorded" && s.saleId === e.saleId) return { ...s, printing: false, printError: e.failure };
      return s;
    case "close":
      if ((s.kind === "recorded" || s.kind === "printed") && s.saleId === e.saleId) return idleSale(e.nextId);
      return s;
    case "discard":
      // The way out of a sale whose outcome stays unknown, after the cashier
      // has been told it may already be recorded.
      if (s.kind === "uncertain") return idleSale(e.nextId);
      return s;
  }
}

// ---------------------------------------------------------------------------
// What the screen reads from a state

export function frozenOf(s: SaleState): Frozen | null {
  return "frozen" in s ? s.frozen : null;
}

/** The cart can change only before the sale is sent. */
export function cartEditable(s: SaleState): boolean {
  return s.kind === "idle" || s.kind === "paying";
}

export function isDone(s: SaleState): s is Extract<SaleState, { kind: "recorded" | "printed" }> {
  return s.kind === "recorded" || s.kind === "printed";
}

export function payDialogOpen(s: SaleState): boolean {
  return s.kind === "paying" || s.kind === "sending" || s.kind === "checking" || (s.kind === "uncertain" && s.dialogOpen);
}

/** The tender a frozen request carries, to show it as it was sent. */
export function tenderOf(request: SaleBody): Tender {
  const method: PaymentMethod = request.method;
  return { method, cash: request.cash_received, card: request.card_amount, cliq: request.cliq_amount };
}

export function changeOf(frozen: Frozen): number {
  return tenderChange(frozen.total, tenderOf(frozen.request));
}

// ---------------------------------------------------------------------------
// Saved across reloads (session storage holds this JSON)

export type SavedSale = {
  saleId: string;
  lines: Array<{ id: string; qty: number; discount: number | null }>;
  customer: SaleCustomer | null;
  /** The request sent and not yet known to be recorded. */
  pending?: Frozen;
};

/** What to keep of a state; null once the sale is recorded (nothing to restore). */
export function savedOf(s: SaleState): SavedSale | null {
  if (isDone(s)) return null;
  const frozen = frozenOf(s);
  if (s.cart.lines.length === 0 && !s.cart.customer && !frozen) return null;
  return {
    saleId: s.saleId,
    lines: s.cart.lines.map((l) => ({ id: l.product.id, qty: l.qty, discount: l.discount })),
    customer: s.cart.customer,
    ...(frozen ? { pending: frozen } : {}),
  };
}

function isRequest(v: unknown, saleId: string): v is SaleBody {
  if (!v || typeof v !== "object") return false;
  const r = v as Record<string, unknown>;
  return (
    r.id === saleId &&
    typeof r.session_id === "string" &&
    (r.method === "cash" || r.method === "card" || r.method === "cliq" || r.method === "mixed") &&
    [r.cash_received, r.card_amount, r.cliq_amount].every((n) => typeof n === "number" && Number.isFinite(n)) &&
    Array.isArray(r.lines) &&
    r.lines.length > 0
  );
}

/**
 * The state a saved sale comes back as: lines matched to products by id
 * (unknown products and quantities not above 0 dropped, a discount only when a
 * number above 0), and a request that was in flight as uncertain, frozen as
 * it was sent.
 */
export function restoreSale(raw: unknown, products: readonly PosProduct[], freshId: string): SaleState | null {
  if (!raw || typeof raw !== "object") return null;
  const saved = raw as Partial<SavedSale>;
  const byId = new Map(products.map((p) => [p.id, p]));
  const lines: CartLine[] = [];
  for (const l of Array.isArray(saved.lines) ? saved.lines : []) {
    const product = l && typeof l.id === "string" ? byId.get(l.id) : undefined;
    const qty = Number(l?.qty);
    if (!product || !(qty > 0) || !Number.isFinite(qty)) continue;
    const discount = typeof l.discount === "number" && l.discount > 0 ? l.discount : null;
    lines.push({ product, qty, discount });
  }
  const c = saved.customer;
  const customer = c && typeof c === "object" && typeof c.id === "string" && typeof c.name === "string" ? c : null;
  const saleId = typeof saved.saleId === "string" && saved.saleId ? saved.saleId : freshId;
  const cart = { lines, customer };
  const p = saved.pending;
  if (p && typeof p === "object" && isRequest(p.request, saleId) && typeof p.total === "number" && Number.isFinite(p.total)) {
    return { kind: "uncertain", saleId, cart, frozen: { request: p.request, total: p.total }, error: null, dialogOpen: false };
  }
  if (lines.length === 0 && !customer) return null;
  return idleSale(saleId, cart);
}
