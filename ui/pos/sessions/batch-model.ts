// The batch of POS receipts: drafts made from default products, their checks
// and figures (the cart's arithmetic), and the run that sends them one after
// another, each under its own id so a failed one can be sent again as itself.
import { newId } from "../../api/ids";
import { cartFigures, hasStoredGross, unitShown, type CartLine, type PosProduct, type PricingMode } from "../cart";
import type { BatchBody } from "./sessions-api";

export const BATCH_MAX = 50;

export type DraftLine = { product: PosProduct; qty: number; price: number; discount: number };
export type Draft = { id: string; lines: DraftLine[] };

export function draftLine(product: PosProduct, mode: PricingMode): DraftLine {
  return { product, qty: 1, price: unitShown(product, mode), discount: 0 };
}

/** n drafts, each with one default product picked at random (every draft gets the only one; none: empty drafts). */
export function makeDrafts(n: number, defaults: readonly PosProduct[], mode: PricingMode, random: () => number = Math.random): Draft[] {
  return Array.from({ length: n }, () => ({
    id: newId(),
    lines: defaults.length ? [draftLine(defaults[Math.min(defaults.length - 1, Math.floor(random() * defaults.length))], mode)] : [],
  }));
}

function cartLine(l: DraftLine, mode: PricingMode): CartLine {
  const gross = mode.grossPricing && hasStoredGross(l.product);
  const product = gross ? { ...l.product, price_gross: l.price } : { ...l.product, price: l.price };
  return { product, qty: l.qty, discount: l.discount > 0 ? l.discount : null };
}

export function draftFigures(d: Draft, mode: PricingMode) {
  return cartFigures(d.lines.map((l) => cartLine(l, mode)), mode);
}

/** The draft's problems, in the screen's words; none for an empty draft (it counts as empty instead). */
export function draftProblems(d: Draft, mode: PricingMode): string[] {
  if (d.lines.length === 0) return [];
  const out: string[] = [];
  if (d.lines.some((l) => !(l.qty > 0))) out.push("راجع: الكميات");
  if (d.lines.some((l) => l.discount > l.qty * l.price + 0.0005)) out.push("الخصم أكبر من البند");
  if (out.length === 0 && !(draftFigures(d, mode).total > 0)) out.push("مجموع الإيصال صفر");
  return out;
}

export function batchBody(d: Draft, date: string, method: BatchBody["payment_method"], mode: PricingMode): BatchBody {
  return {
    id: d.id,
    issue_date: date,
    payment_method: method,
    items: d.lines.map((l) => ({
      product_id: l.product.id,
      quantity: l.qty,
      ...(Math.abs(l.price - unitShown(l.product, mode)) > 0.0005 ? { unit_price: l.price } : {}),
      ...(l.discount > 0 ? { discount: l.discount } : {}),
    })),
  };
}

export type Outcome =
  | { kind: "ok"; receipt: string; total: number; einvoice: string | null }
  | { kind: "unknown" }
  | { kind: "failed"; message: string }
  | { kind: "skipped" };

/** Sends the drafts in order; a refusal of permission stops the run and the rest are skipped. */
export async function runBatch(
  drafts: readonly Draft[],
  send: (d: Draft) => Promise<{ receipt_number: string; total: number; jofotara?: { state?: string } }>,
  classify: (e: unknown) => { uncertain: boolean; forbidden: boolean; message: string },
  onResult: (id: string, o: Outcome) => void,
): Promise<void> {
  let stopped = false;
  for (const d of drafts) {
    if (stopped) {
      onResult(d.id, { kind: "skipped" });
      continue;
    }
    try {
      const r = await send(d);
      onResult(d.id, { kind: "ok", receipt: r.receipt_number, total: r.total, einvoice: r.jofotara?.state ?? null });
    } catch (e) {
      const c = classify(e);
      if (c.forbidden) stopped = true;
      onResult(d.id, c.uncertain ? { kind: "unknown" } : { kind: "failed", message: c.message });
    }
  }
}
