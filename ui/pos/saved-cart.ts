// Where the till keeps its sale across a reload: session storage under
// "kestrim.pos.cart." + company id + "." + session id. What is kept, and how
// it comes back, is the sale machine's (savedOf / restoreSale).
import type { SavedSale } from "./sale-machine";

export function savedCartKey(companyId: string, sessionId: string): string {
  return `kestrim.pos.cart.${companyId}.${sessionId}`;
}

/** The parsed JSON under the key, or null when absent, unreadable or blocked. */
export function readSavedSale(key: string): unknown {
  try {
    const raw = sessionStorage.getItem(key);
    return raw ? JSON.parse(raw) : null;
  } catch {
    return null;
  }
}

export function writeSavedSale(key: string, saved: SavedSale): void {
  try {
    sessionStorage.setItem(key, JSON.stringify(saved));
  } catch {
    // Storage full or blocked: the sale still works, it just won't survive a reload.
  }
}

export function removeSavedCart(key: string): void {
  try {
    sessionStorage.removeItem(key);
  } catch {
    // ignored, as above
  }
}
