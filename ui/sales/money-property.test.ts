// Random carts with a fixed seed: whatever the lines, not one fil may be lost.
import { describe, expect, it } from "vitest";
import { fils } from "./money";
import { computeDocumentDiscount } from "./discounts";
import { computeDocumentTotals } from "./tax-breakdown";
import { lineFromGross } from "./line-unit";
import { grossFromNet, netFromGross } from "./price-incl-tax";
import { allocateRefund, type SoldLine } from "./refunds";

function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const RATES = [0, 4, 5, 8, 10, 16];
const rnd = mulberry32(20260101);
const int = (lo: number, hi: number) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = <T,>(xs: readonly T[]) => xs[int(0, xs.length - 1)];
const price = () => int(1, 500_000) / 1000;
const qty = () => (rnd() < 0.7 ? int(1, 20) : int(1, 20_000) / 1000);
const discount = () => {
  const r = rnd();
  if (r < 0.5) return null;
  return r < 0.75 ? { type: "percent", value: int(1, 10_000) / 100 } : { type: "amount", value: int(1, 50_000) / 1000 };
};

describe("money arithmetic over random carts", () => {
  it("keeps line totals, shares and the document total consistent to the fil", () => {
    for (let cart = 0; cart < 400; cart++) {
      const lines = Array.from({ length: int(1, 12) }, () => ({ quantity: qty(), unit_price: price(), tax_rate: pick(RATES), discount: discount() }));
      const doc = discount();
      const r = computeDocumentDiscount(lines, doc);
      const sumF = (f: (l: (typeof r.lines)[number]) => number) => r.lines.reduce((a, l) => a + fils(f(l)), 0);
      expect(sumF((l) => l.invoiceShare)).toBe(fils(r.invoiceDiscount));
      expect(sumF((l) => l.net) + sumF((l) => l.tax)).toBe(fils(r.total));
      expect(fils(r.subtotal) + fils(r.tax)).toBe(fils(r.total));
      expect(fils(r.gross) - fils(r.discount)).toBe(fils(r.subtotal));
      for (const l of r.lines) expect(l.net).toBeGreaterThanOrEqual(0);

      const editor = lines.map((l) => ({ description: "x", quantity: l.quantity, unit_price: l.unit_price, tax_rate: l.tax_rate, disc_type: l.discount?.type, disc_value: l.discount?.value }));
      const totals = computeDocumentTotals(editor, "sales", { invoiceDiscount: doc });
      expect(fils(totals.total)).toBe(fils(r.total));
      expect(totals.breakdown.reduce((a, b) => a + fils(b.tax), 0)).toBe(fils(totals.tax));
    }
  });

  it("agrees between tax-inclusive and tax-exclusive prices after rounding", () => {
    for (let i = 0; i < 5000; i++) {
      const rate = pick(RATES);
      const g = price();
      const line = lineFromGross({ grossUnit: g, qty: qty(), rate, discountGross: rnd() < 0.3 ? int(0, 1000) / 1000 : 0 });
      expect(fils(line.line_total) + fils(line.tax_amount)).toBe(fils(line.gross_total));
      expect(Math.abs(fils((line.line_total * rate) / 100) - fils(line.tax_amount))).toBeLessThanOrEqual(1);
      expect(Math.abs(fils(grossFromNet(netFromGross(g, rate), rate)) - fils(g))).toBeLessThanOrEqual(1);
    }
  });

  it("never refunds more than was sold, and a full return gives back the sold line exactly", () => {
    for (let sale = 0; sale < 300; sale++) {
      const sold: SoldLine[] = Array.from({ length: int(1, 4) }, (_, i) => {
        const l = lineFromGross({ grossUnit: price(), qty: int(1, 9), rate: pick(RATES) });
        return { id: `l${i}`, product_id: pick(["p1", "p2"]), quantity: int(1, 9), line_total: l.line_total, tax_amount: l.tax_amount, discount: 0 };
      });
      const refunded: Array<{ product_id: string; quantity: number }> = [];
      const back = new Map<string, { qty: number; netF: number; taxF: number }>();
      for (let round = 0; round < 6; round++) {
        const product = pick(["p1", "p2"]);
        const r = allocateRefund(sold, refunded, [{ product_id: product, quantity: int(1, 6) }]);
        if (!r.ok) throw new Error(r.error);
        for (const part of r.lines) {
          refunded.push({ product_id: product, quantity: part.qty });
          const acc = back.get(part.line.id) ?? { qty: 0, netF: 0, taxF: 0 };
          acc.qty += part.qty;
          acc.netF += fils(part.split.line_total);
          acc.taxF += fils(part.split.tax_amount);
          back.set(part.line.id, acc);
        }
      }
      for (const line of sold) {
        const acc = back.get(line.id);
        if (!acc) continue;
        const soldQty = Number(line.quantity);
        expect(acc.qty).toBeLessThanOrEqual(soldQty);
        expect(acc.netF + acc.taxF).toBeLessThanOrEqual(fils(Number(line.line_total)) + fils(Number(line.tax_amount)));
        if (acc.qty === soldQty) {
          expect(acc.netF).toBe(fils(Number(line.line_total)));
          expect(acc.taxF).toBe(fils(Number(line.tax_amount)));
        }
      }
    }
  });
});
