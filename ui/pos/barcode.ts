import { toAsciiDigits } from "../lib/search";

// Barcode matching and scanner detection. A scanner types a code as a fast
// burst of key presses ending with Enter.

export const SCAN_GAP_MS = 80;
export const SCAN_MIN_KEYS = 4;

// Printable ASCII without spaces: nothing to convert, strip or trim. Most
// stored codes are, and a 20 000-product catalogue is indexed on arrival.
const PLAIN_CODE = /^[\x21-\x7e]*$/;

export function normalizeCode(text: string): string {
  if (PLAIN_CODE.test(text)) return text.toLowerCase();
  return toAsciiDigits(text)
    .replace(/[\u0000-\u001F\u007F]/g, "")
    .trim()
    .toLowerCase();
}

// A 12-digit UPC also matches its 13-digit EAN form, and back.
export function codeForms(code: string): string[] {
  const c = normalizeCode(code);
  if (!c) return [];
  if (/^\d{12}$/.test(c)) return [c, "0" + c];
  if (/^0\d{12}$/.test(c)) return [c, c.slice(1)];
  return [c];
}

export type Coded = { id: string; barcode?: string | null; code?: string | null };

export type BarcodeIndex<P extends Coded> = { byBarcode: Map<string, P[]>; byCode: Map<string, P[]> };

function push<P>(map: Map<string, P[]>, key: string, p: P) {
  const list = map.get(key);
  if (list) list.push(p);
  else map.set(key, [p]);
}

export function buildBarcodeIndex<P extends Coded>(products: readonly P[]): BarcodeIndex<P> {
  const byBarcode = new Map<string, P[]>();
  const byCode = new Map<string, P[]>();
  for (const p of products) {
    const b = normalizeCode(String(p.barcode ?? ""));
    if (b) push(byBarcode, b, p);
    const c = normalizeCode(String(p.code ?? ""));
    if (c) push(byCode, c, p);
  }
  return { byBarcode, byCode };
}

export type CodeMatch<P> = { kind: "one"; product: P } | { kind: "ambiguous" } | { kind: "none" };

function lookup<P extends Coded>(map: Map<string, P[]>, forms: string[]): P[] {
  const found = new Map<string, P>();
  for (const f of forms) for (const p of map.get(f) ?? []) found.set(p.id, p);
  return [...found.values()];
}

export function matchCode<P extends Coded>(index: BarcodeIndex<P>, code: string): CodeMatch<P> {
  const forms = codeForms(code);
  if (!forms.length) return { kind: "none" };
  for (const map of [index.byBarcode, index.byCode]) {
    const hits = lookup(map, forms);
    if (hits.length === 1) return { kind: "one", product: hits[0] };
    if (hits.length > 1) return { kind: "ambiguous" };
  }
  return { kind: "none" };
}

// Times printable key presses; a run with at least SCAN_MIN_KEYS presses,
// none more than SCAN_GAP_MS apart, counts as a scan when Enter ends it.
export function createBurstDetector(gapMs = SCAN_GAP_MS, minKeys = SCAN_MIN_KEYS) {
  let keys = "";
  let last = -Infinity;
  return {
    key(ch: string, at: number) {
      if (at - last > gapMs) keys = "";
      keys += ch;
      last = at;
    },
    // The run so far, when Enter now ends a scan; else null. Always resets.
    enter(at: number): string | null {
      const run = at - last <= gapMs && keys.length >= minKeys ? keys : null;
      keys = "";
      last = -Infinity;
      return run;
    },
    reset() {
      keys = "";
      last = -Infinity;
    },
    get length() {
      return keys.length;
    },
  };
}

export function isPrintableKey(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): boolean {
  return e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey;
}

export const BARCODE_AMBIGUOUS_AR = "هذا الباركود مسجّل لأكثر من منتج، اختر المنتج المطلوب من القائمة.";
export const BARCODE_NOT_FOUND_AR = "لم نجد منتجاً بهذا الباركود";
export const SEARCH_NONE_AR = "لا يوجد منتج مطابق لهذا البحث.";
export const SEARCH_MANY_AR = "اختر المنتج من القائمة، فالنتائج أكثر من واحدة.";
export const OPEN_SESSION_FIRST_AR = "افتح فترة أولاً";
