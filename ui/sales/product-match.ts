// Product picking in the document editor: the normal and raw forms of typed
// text, the exact pick of a scanned or typed code, the ranking of the picker
// and the "did you mean" match of a line typed without a product.
import { toAsciiDigits } from "../lib/search";

export interface CatalogProduct {
  id: string;
  name?: string | null;
  name_ar?: string | null;
  code?: string | null;
  barcode?: string | null;
  price?: unknown;
  tax_rate?: unknown;
  track_stock?: boolean | null;
  is_service?: boolean | null;
  type?: string | null;
  stock_qty?: unknown;
  warehouse_qty?: unknown;
  unit?: string | null;
  zero_rated?: boolean | null;
  is_active?: boolean | null;
}

export const PICK_LIMIT = 50;

/** Digits to ASCII, lower case, no diacritics or tatweel, one alef/ya/ha form, other runs as one space. */
export function normalForm(text: string | null | undefined): string {
  return toAsciiDigits(String(text ?? ""))
    .toLowerCase()
    .replace(/[\u064B-\u0670\u0640]/g, "")
    .replace(/[إأآٱ]/g, "ا")
    .replace(/ى/g, "ي")
    .replace(/ة/g, "ه")
    .replace(/[^a-z0-9\u0621-\u064A]+/g, " ")
    .trim();
}

/** Barcodes as scanned: digits mapped, tabs and line breaks removed, trimmed, lower case. */
export function rawForm(text: string | null | undefined): string {
  return toAsciiDigits(String(text ?? ""))
    .replace(/[\t\r\n]/g, "")
    .trim()
    .toLowerCase();
}

function wordSet(text: string): Set<string> {
  return new Set(
    normalForm(text)
      .split(" ")
      .filter((w) => w.length > 1),
  );
}

/** 2 × common words ÷ (words of a + words of b); 0 when either has none. */
export function similarity(a: string, b: string): number {
  const wa = wordSet(a);
  const wb = wordSet(b);
  if (wa.size === 0 || wb.size === 0) return 0;
  let common = 0;
  for (const w of wa) if (wb.has(w)) common++;
  return (2 * common) / (wa.size + wb.size);
}

const isInactive = (p: CatalogProduct) => p.is_active === false;

/** The one product whose barcode, else code, equals the typed text; several give none. */
export function exactPick(products: readonly CatalogProduct[], typed: string): CatalogProduct | null {
  const raw = rawForm(typed);
  if (!raw) return null;
  const byBarcode = products.filter((p) => !isInactive(p) && p.barcode && rawForm(p.barcode) === raw);
  if (byBarcode.length === 1) return byBarcode[0];
  if (byBarcode.length > 1) return null;
  const byCode = products.filter((p) => !isInactive(p) && p.code && rawForm(p.code) === raw);
  return byCode.length === 1 ? byCode[0] : null;
}

export function productScore(p: CatalogProduct, query: string): number {
  const raw = rawForm(query);
  const norm = normalForm(query);
  if (!norm && !raw) return 0;
  const barcode = rawForm(p.barcode);
  const code = normalForm(p.code);
  const name = normalForm(p.name);
  const nameAr = normalForm(p.name_ar);
  if (barcode && barcode === raw) return 100;
  if (code && code === norm) return 90;
  if ((name && name === norm) || (nameAr && nameAr === norm)) return 80;
  if (norm && [name, nameAr, code].some((t) => t && t.startsWith(norm))) return 60;
  if ((norm && [name, nameAr, code].some((t) => t && t.includes(norm))) || (raw && barcode.includes(raw))) return 40;
  const sim = Math.max(similarity(query, p.name ?? ""), similarity(query, p.name_ar ?? ""));
  return sim >= 0.5 ? Math.round(sim * 30) : 0;
}

/** The picker's options: the exact pick, then the ranked products, then the rest; 50 at most. */
export function pickerOptions(products: readonly CatalogProduct[], query: string, serverExact?: CatalogProduct | null): CatalogProduct[] {
  const active = products.filter((p) => !isInactive(p));
  if (!query.trim()) return active.slice(0, PICK_LIMIT);
  const exact = serverExact && !isInactive(serverExact) ? serverExact : exactPick(active, query);
  const scored = active
    .map((p, i) => ({ p, i, s: productScore(p, query) }))
    .filter((x) => x.s > 0)
    .sort((a, b) => b.s - a.s || a.i - b.i)
    .map((x) => x.p);
  const out: CatalogProduct[] = [];
  const seen = new Set<string>();
  for (const p of [...(exact ? [exact] : []), ...scored, ...active]) {
    if (seen.has(p.id)) continue;
    seen.add(p.id);
    out.push(p);
    if (out.length >= PICK_LIMIT) break;
  }
  return out;
}

const isGoods = (p: CatalogProduct) => p.track_stock === true && p.is_service !== true && p.type !== "service";

/**
 * The product a line typed without one most likely means, or null. Only asked
 * when the catalogue holds stock-tracked goods: a line that should draw stock
 * must not slip through as free text.
 */
export function matchHint(description: string, products: readonly CatalogProduct[]): CatalogProduct | null {
  const text = description.trim();
  if (text.length < 2) return null;
  const active = products.filter((p) => !isInactive(p));
  if (!active.some(isGoods)) return null;
  const raw = rawForm(text);
  const norm = normalForm(text);
  const direct = active.find(
    (p) =>
      (p.barcode && rawForm(p.barcode) === raw) ||
      (p.code && normalForm(p.code) === norm) ||
      (p.name && normalForm(p.name) === norm) ||
      (p.name_ar && normalForm(p.name_ar) === norm),
  );
  if (direct) return direct;
  let best: CatalogProduct | null = null;
  let bestSim = 0;
  let second = 0;
  for (const p of active) {
    const sim = Math.max(similarity(text, p.name ?? ""), similarity(text, p.name_ar ?? ""));
    if (sim > bestSim) {
      second = bestSim;
      bestSim = sim;
      best = p;
    } else if (sim > second) second = sim;
  }
  return best && bestSim >= 0.6 && bestSim - second >= 0.15 ? best : null;
}

/** The longest normal-form word of a description, searched to widen the hint's catalogue. */
export function longestWord(description: string): string {
  let best = "";
  for (const w of normalForm(description).split(" ")) if (w.length > 1 && w.length > best.length) best = w;
  return best;
}

export function productLabel(p: CatalogProduct): string {
  return p.name_ar || p.name || p.code || "";
}
