// Tender arithmetic of the payment dialog. Everything is compared in whole
// fils, so a sale is never accepted one fil short.
import { fils, fromFils } from "../sales/money";
import type { PaymentMethod } from "./drawer";

export function roundUpTo(total: number, step: number): number {
  const f = fils(total);
  const stepFils = step * 1000;
  return fromFils(Math.ceil(f / stepFils) * stepFils);
}

// Total rounded up to a whole dinar and to the next multiple of 5, 10 and 20.
export function quickAmounts(total: number): number[] {
  const out: number[] = [];
  for (const step of [1, 5, 10, 20]) {
    const v = roundUpTo(total, step);
    if (!out.includes(v)) out.push(v);
  }
  return out;
}

export type CashState = { change: number; short: number };

export function cashState(total: number, received: number): CashState {
  const diff = fils(received) - fils(total);
  return { change: diff > 0 ? fromFils(diff) : 0, short: diff < 0 ? fromFils(-diff) : 0 };
}

export type MixedState = { cashDue: number; remaining: number; change: number; over: boolean };

export function mixedState(total: number, cash: number, card: number, cliq: number): MixedState {
  const t = fils(total);
  const others = fils(card) + fils(cliq);
  const due = Math.max(0, t - others);
  const c = fils(cash);
  return {
    cashDue: fromFils(due),
    remaining: fromFils(Math.max(0, due - c)),
    change: fromFils(Math.max(0, c - due)),
    over: others > t,
  };
}

export type Tender = { method: PaymentMethod; cash: number; card: number; cliq: number };

export function canCompleteSale(total: number, t: Tender): boolean {
  if (!(fils(total) > 0)) return false;
  if (t.method === "cash") return fils(t.cash) >= fils(total);
  if (t.method === "mixed") {
    const m = mixedState(total, t.cash, t.card, t.cliq);
    return m.remaining === 0 && !m.over;
  }
  return true;
}

export function tenderChange(total: number, t: Tender): number {
  if (t.method === "cash") return cashState(total, t.cash).change;
  if (t.method === "mixed") return mixedState(total, t.cash, t.card, t.cliq).change;
  return 0;
}

// The amounts sent with the sale.
export function tenderAmounts(t: Tender): { cash_received: number; card_amount: number; cliq_amount: number } {
  const cashMethod = t.method === "cash" || t.method === "mixed";
  return {
    cash_received: cashMethod ? fromFils(fils(t.cash)) : 0,
    card_amount: t.method === "mixed" ? fromFils(fils(t.card)) : 0,
    cliq_amount: t.method === "mixed" ? fromFils(fils(t.cliq)) : 0,
  };
}
