// A customer payment split into receipt parts: automatic allocation to the
// open invoices oldest first (or a manual one), one part per allocated
// invoice and one for the unallocated rest, each with its own id made once.
// Parts are recorded one after another; a retry records every part not yet
// recorded — never only the last, and never a part twice.
import { newId } from "../api/ids";
import { AMOUNT_TOLERANCE, round3, toAmount } from "./money";

export interface OpenInvoice {
  id: string;
  reference: string;
  due_date?: string | null;
  issue_date?: string | null;
  remaining: number;
}

export interface Allocation {
  invoice_id: string;
  amount: number;
}

export function sortOldestFirst(invoices: readonly OpenInvoice[]): OpenInvoice[] {
  const key = (i: OpenInvoice) => i.due_date || i.issue_date || "";
  return [...invoices].filter((i) => i.remaining > AMOUNT_TOLERANCE).sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

/** Oldest first until the amount is used; a cheque settles only the first invoice. What is left stays unallocated. */
export function autoAllocate(amount: number, invoices: readonly OpenInvoice[], cheque = false): Allocation[] {
  let rest = round3(toAmount(amount));
  const out: Allocation[] = [];
  for (const inv of sortOldestFirst(invoices)) {
    if (rest <= AMOUNT_TOLERANCE) break;
    const give = round3(Math.min(rest, inv.remaining));
    if (give > 0) out.push({ invoice_id: inv.id, amount: give });
    rest = round3(rest - give);
    if (cheque) break;
  }
  return out;
}

export const ALLOCATION_ABOVE_AMOUNT_AR = "مجموع التخصيص أكبر من المبلغ";

/** A manual allocation: each entry capped at its invoice's remaining; the sum may not pass the amount. */
export function manualAllocation(amount: number, entries: Readonly<Record<string, number>>, invoices: readonly OpenInvoice[]): { allocations: Allocation[]; problem: string | null } {
  const allocations: Allocation[] = [];
  for (const inv of invoices) {
    const want = round3(Math.min(Math.max(toAmount(entries[inv.id]), 0), inv.remaining));
    if (want > 0) allocations.push({ invoice_id: inv.id, amount: want });
  }
  const sum = round3(allocations.reduce((s, a) => s + a.amount, 0));
  return { allocations, problem: sum > round3(amount) + AMOUNT_TOLERANCE ? ALLOCATION_ABOVE_AMOUNT_AR : null };
}

export interface ReceiptPart {
  id: string;
  invoice_id: string | null;
  amount: number;
}

/** One part per allocation and one for the rest above 0.0005 (an advance, no invoice). */
export function splitParts(amount: number, allocations: readonly Allocation[], makeId: () => string = newId): ReceiptPart[] {
  const parts: ReceiptPart[] = allocations.map((a) => ({ id: makeId(), invoice_id: a.invoice_id, amount: a.amount }));
  const rest = round3(toAmount(amount) - allocations.reduce((s, a) => s + a.amount, 0));
  if (rest > AMOUNT_TOLERANCE) parts.push({ id: makeId(), invoice_id: null, amount: rest });
  return parts;
}

export interface PartsRun {
  /** The inputs the parts were made for; other inputs make a new set. */
  signature: string;
  parts: ReceiptPart[];
  recorded: ReadonlySet<string>;
}

/**
 * The parts for these inputs: the kept set (with its ids and what was
 * recorded) while the inputs are the same, a new set otherwise. Parts already
 * recorded are never rebuilt into a new set: once any is recorded the kept set stands.
 */
export function partsFor(prev: PartsRun | null, signature: string, build: () => ReceiptPart[]): PartsRun {
  if (prev && (prev.signature === signature || prev.recorded.size > 0)) return prev;
  return { signature, parts: build(), recorded: new Set() };
}

/** Every part not yet recorded, in order (a retry after part 2 of 3 failed gives parts 2 and 3). */
export function pendingParts(run: PartsRun): ReceiptPart[] {
  return run.parts.filter((p) => !run.recorded.has(p.id));
}

export function markRecorded(run: PartsRun, id: string): PartsRun {
  const recorded = new Set(run.recorded);
  recorded.add(id);
  return { ...run, recorded };
}

/** Records the pending parts one after another, stopping at the first failure. */
export async function recordParts(run: PartsRun, send: (p: ReceiptPart) => Promise<void>): Promise<{ run: PartsRun; error: unknown }> {
  let r = run;
  for (const p of pendingParts(run)) {
    try {
      await send(p);
    } catch (error) {
      return { run: r, error };
    }
    r = markRecorded(r, p.id);
  }
  return { run: r, error: null };
}

export function progressText(run: PartsRun): string {
  return `سُجّل ${run.recorded.size} من ${run.parts.length} سندات.`;
}
