// The cart kept in session storage so a reload mid-sale keeps the lines,
// the customer, the sale id and whether the cart is frozen.
import type { CartLine, PosProduct } from "./cart";
import type { SaleCustomer } from "./sale";

export type SavedCart = {
  saleId: string;
  lines: Array<{ id: string; qty: number; discount: number | null }>;
  customer: SaleCustomer | null;
  frozen?: boolean;
};

export function savedCartKey(companyId: string, sessionId: string): string {
  return `kestrim.pos.cart.${companyId}.${sessionId}`;
}

export function readSavedCart(
  key: string,
  products: readonly PosProduct[],
): { saleId: string | null; lines: CartLine[]; customer: SaleCustomer | null; frozen: boolean } | null {
  let raw: string | null = null;
  try {
    raw = sessionStorage.getItem(key);
  } catch {
    return null;
  }
  if (!raw) return null;
  let saved: Partial<SavedCart>;
  try {
    saved = JSON.parse(raw);
  } catch {
    return null;
  }
  const byId = new Map(products.map((p) => [p.id, p]));
  const lines: CartLine[] = [];
  for (const l of Array.isArray(saved.lines) ? saved.lines : []) {
    const product = l && typeof l.id === "string" ? byId.get(l.id) : undefined;
    const qty = Math.floor(Number(l?.qty));
    if (!product || !(qty >= 1)) continue;
    const discount = typeof l.discount === "number" && l.discount > 0 ? l.discount : null;
    lines.push({ product, qty, discount });
  }
  const c = saved.customer;
  const customer = c && typeof c === "object" && typeof c.id === "string" && typeof c.name === "string" ? c : null;
  return {
    saleId: typeof saved.saleId === "string" && saved.saleId ? saved.saleId : null,
    lines,
    customer,
    frozen: saved.frozen === true && lines.length > 0,
  };
}

export function writeSavedCart(key: string, cart: { saleId: string; lines: readonly CartLine[]; customer: SaleCustomer | null; frozen: boolean }): void {
  try {
    if (cart.lines.length === 0 && !cart.customer) {
      sessionStorage.removeItem(key);
      return;
    }
    const saved: SavedCart = {
      saleId: cart.saleId,
      lines: cart.lines.map((l) => ({ id: l.product.id, qty: l.qty, discount: l.discount })),
      customer: cart.customer,
      ...(cart.frozen ? { frozen: true } : {}),
    };
    sessionStorage.setItem(key, JSON.stringify(saved));
  } catch {
    // Storage full or blocked: the cart still works, it just won't survive a reload.
  }
}

export function removeSavedCart(key: string): void {
  try {
    sessionStorage.removeItem(key);
  } catch {
    // ignored, as above
  }
}
