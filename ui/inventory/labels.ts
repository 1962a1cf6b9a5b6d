// Product labels: the settings record, ready-made rolls and A4 sheets, sheet
// geometry, and the printed page of labels (name, barcode or QR, code, price).
import QRCode from "qrcode";
import { esc } from "../printing/escape";
import { productGrossPrice } from "../sales/line-unit";
import { toAmount } from "../sales/money";
import { barcodeSvg, cleanCode, symbologyFor, type CodeChoice } from "./barcode";

export const LABEL_SETTINGS_KEY = "ks_label_settings";
export const LABEL_PRESETS_KEY = "ks_label_presets";
export const MAX_LABELS = 2000;
export const MAX_COPIES = 999;
export const ROLL_PREVIEW_MAX = 24;
export const SHEET_PREVIEW_PAGES = 3;
export const MM_TO_PX = 3.7795;

export type LabelSettings = {
  mode: "roll" | "sheet";
  w: number;
  h: number;
  pageW: number;
  pageH: number;
  mt: number;
  ml: number;
  gx: number;
  gy: number;
  skip: number;
  code: CodeChoice;
  showName: boolean;
  showPrice: boolean;
  priceWithTax: boolean;
  showCode: boolean;
  showDigits: boolean;
  nameLang: "ar" | "en";
  fontPt: number;
  border: boolean;
  currency: boolean;
};

export const DEFAULT_LABEL_SETTINGS: LabelSettings = {
  mode: "roll",
  w: 50,
  h: 30,
  pageW: 210,
  pageH: 297,
  mt: 10,
  ml: 10,
  gx: 2,
  gy: 2,
  skip: 0,
  code: "auto",
  showName: true,
  showPrice: true,
  priceWithTax: true,
  showCode: false,
  showDigits: true,
  nameLang: "ar",
  fontPt: 8,
  border: false,
  currency: false,
};

const CODE_CHOICES: CodeChoice[] = ["auto", "EAN13", "EAN8", "CODE128", "QR", "BOTH"];

/** A stored record made whole: unknown or broken members take their defaults. */
export function labelSettingsFrom(raw: unknown): LabelSettings {
  const r = (raw && typeof raw === "object" ? raw : {}) as Record<string, unknown>;
  const out: LabelSettings = { ...DEFAULT_LABEL_SETTINGS };
  for (const k of Object.keys(DEFAULT_LABEL_SETTINGS) as Array<keyof LabelSettings>) {
    const d = DEFAULT_LABEL_SETTINGS[k];
    const v = r[k];
    if (typeof d === "number" && typeof v === "number" && Number.isFinite(v)) (out as Record<string, unknown>)[k] = v;
    else if (typeof d === "boolean" && typeof v === "boolean") (out as Record<string, unknown>)[k] = v;
  }
  if (r.mode === "roll" || r.mode === "sheet") out.mode = r.mode;
  if (r.nameLang === "ar" || r.nameLang === "en") out.nameLang = r.nameLang;
  if (CODE_CHOICES.includes(r.code as CodeChoice)) out.code = r.code as CodeChoice;
  return out;
}

export const ROLL_SIZES: ReadonlyArray<{ name: string; w: number; h: number }> = [
  [30, 20], [38, 25], [40, 30], [50, 25], [50, 30], [58, 40], [60, 40], [70, 50], [100, 50], [100, 70], [100, 150],
].map(([w, h]) => ({ name: w === 100 && h === 150 ? "100 × 150 مم (شحن)" : `${w} × ${h} مم`, w, h }));

export type SheetPreset = { name: string; w: number; h: number; mt: number; ml: number; gx: number; gy: number };

// The 12-label sheet's top margin is 4.5 mm: with 13.5 mm only three of its
// four 72 mm rows fit on 297 mm.
export const SHEET_PRESETS: ReadonlyArray<SheetPreset> = [
  { name: "A4 — 65 ملصق (38.1 × 21.2)", w: 38.1, h: 21.2, mt: 10.7, ml: 4.7, gx: 2.5, gy: 0 },
  { name: "A4 — 40 ملصق (52.5 × 29.7)", w: 52.5, h: 29.7, mt: 0, ml: 0, gx: 0, gy: 0 },
  { name: "A4 — 24 ملصق (70 × 37)", w: 70, h: 37, mt: 0, ml: 0, gx: 0, gy: 0 },
  { name: "A4 — 21 ملصق (63.5 × 38.1)", w: 63.5, h: 38.1, mt: 15.15, ml: 7.2, gx: 2.5, gy: 0 },
  { name: "A4 — 14 ملصق (99.1 × 38.1)", w: 99.1, h: 38.1, mt: 15.1, ml: 4.65, gx: 2.5, gy: 0 },
  { name: "A4 — 12 ملصق (63.5 × 72)", w: 63.5, h: 72, mt: 4.5, ml: 7.2, gx: 2.5, gy: 0 },
  { name: "A4 — 8 ملصقات (99.1 × 67.7)", w: 99.1, h: 67.7, mt: 13, ml: 4.65, gx: 2.5, gy: 0 },
  { name: "A4 — مقاس مخصص", w: 50, h: 30, mt: 10, ml: 10, gx: 2, gy: 2 },
];

export const PAGE_SIZES: ReadonlyArray<{ name: string; w: number; h: number } | { name: string; w: null; h: null }> = [
  { name: "A4 (210 × 297)", w: 210, h: 297 },
  { name: "Letter (215.9 × 279.4)", w: 215.9, h: 279.4 },
  { name: "A5 (148 × 210)", w: 148, h: 210 },
  { name: "A6 (105 × 148)", w: 105, h: 148 },
  { name: "مخصص", w: null, h: null },
];

export type SheetGeometry = { columns: number; rows: number; perPage: number };

export function sheetGeometry(s: Pick<LabelSettings, "pageW" | "pageH" | "ml" | "mt" | "w" | "h" | "gx" | "gy">): SheetGeometry {
  const columns = Math.max(1, Math.floor((s.pageW - 2 * s.ml + s.gx + 0.01) / (s.w + s.gx)));
  const rows = Math.max(1, Math.floor((s.pageH - 2 * s.mt + s.gy + 0.01) / (s.h + s.gy)));
  return { columns, rows, perPage: columns * rows };
}

export function clampSkip(skip: unknown, perPage: number): number {
  const n = Math.floor(toAmount(skip));
  return Math.min(Math.max(0, n), Math.max(0, perPage - 1));
}

export function clampCopies(value: unknown): number {
  const n = typeof value === "number" ? value : Number(value);
  if (!Number.isFinite(n) || !Number.isInteger(n) || n < 1) return 1;
  return Math.min(MAX_COPIES, n);
}

/** Copies from a stock quantity: rounded, then clamped. */
export function copiesFromStock(qty: unknown): number {
  return clampCopies(Math.round(toAmount(qty)));
}

export type LabelProduct = {
  id: string;
  name?: string | null;
  name_ar?: string | null;
  code?: string | null;
  barcode?: string | null;
  price?: unknown;
  price_gross?: unknown;
  tax_rate?: unknown;
  stock_qty?: unknown;
  type?: string | null;
};

export type LabelItem = { name: string; nameEn: string; code: string; price: number; priceGross: number; value: string };

export function labelItem(p: LabelProduct): LabelItem {
  return {
    name: (p.name_ar ?? "").trim(),
    nameEn: (p.name ?? "").trim(),
    code: (p.code ?? "").trim(),
    price: toAmount(p.price),
    priceGross: productGrossPrice(p),
    value: cleanCode(p.barcode) || cleanCode(p.code),
  };
}

const THREE_DECIMALS = new Set(["JOD", "KWD", "BHD", "OMR", "TND", "LYD"]);

export function priceText(item: LabelItem, withTax: boolean, currency: string): string {
  const v = withTax ? item.priceGross : item.price;
  const d = THREE_DECIMALS.has(currency.toUpperCase()) ? 3 : 2;
  return v.toLocaleString("en-US", { minimumFractionDigits: d, maximumFractionDigits: d });
}

/** Labels in print order, at most MAX_LABELS; `cut` tells whether some were left out. */
export function expandLabels(selection: ReadonlyArray<{ product: LabelProduct; copies: number }>): { items: LabelItem[]; cut: boolean } {
  const items: LabelItem[] = [];
  let total = 0;
  for (const s of selection) {
    const item = labelItem(s.product);
    const n = clampCopies(s.copies);
    total += n;
    for (let i = 0; i < n && items.length < MAX_LABELS; i++) items.push(item);
  }
  return { items, cut: total > MAX_LABELS };
}

export function labelCount(selection: ReadonlyArray<{ copies: number }>): number {
  return Math.min(MAX_LABELS, selection.reduce((s, x) => s + clampCopies(x.copies), 0));
}

export function pageCount(labels: number, s: LabelSettings): number {
  if (s.mode === "roll") return labels;
  const g = sheetGeometry(s);
  return Math.ceil((labels + clampSkip(s.skip, g.perPage)) / g.perPage);
}

const mm = (x: number) => `${Math.round(x * 1000) / 1000}mm`;

// QR codes as SVG from the encoder's modules (level M, no margin), one per distinct value.
export function qrSvgOf(value: string): string {
  try {
    const { modules } = QRCode.create(value, { errorCorrectionLevel: "M" });
    const n = modules.size;
    let d = "";
    for (let y = 0; y < n; y++)
      for (let x = 0; x < n; x++) if (modules.get(y, x)) d += `M${x} ${y}h1v1h-1z`;
    return (
      `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${n} ${n}" preserveAspectRatio="xMidYMid meet" width="100%" height="100%" shape-rendering="crispEdges" role="img" aria-label="${esc(value)}">` +
      `<rect width="${n}" height="${n}" fill="#fff"/><path d="${d}" fill="#000"/></svg>`
    );
  } catch {
    return "";
  }
}

function qrSvg(value: string, cache: Map<string, string>): string {
  let svg = cache.get(value);
  if (svg === undefined) {
    svg = qrSvgOf(value);
    cache.set(value, svg);
  }
  return svg;
}

function labelInner(item: LabelItem, s: LabelSettings, currency: string, qr: Map<string, string>, codes: Map<string, string>): string {
  const out: string[] = [];
  const name = s.nameLang === "en" ? item.nameEn || item.name : item.name || item.nameEn;
  if (s.showName && name) out.push(`<div class="nm">${esc(name)}</div>`);
  const body: string[] = [];
  const sym = symbologyFor(item.value, s.code);
  if (s.code !== "QR" && sym) {
    const key = sym + "|" + s.showDigits + "|" + item.value;
    let svg = codes.get(key);
    if (svg === undefined) {
      svg = barcodeSvg(item.value, sym, s.showDigits)?.svg ?? "";
      codes.set(key, svg);
    }
    body.push(`<div class="bc">${svg}</div>`);
  }
  if ((s.code === "QR" || s.code === "BOTH") && item.value) body.push(`<div class="qr">${qrSvg(item.value, qr)}</div>`);
  out.push(`<div class="body">${body.join("")}</div>`);
  const foot: string[] = [];
  if (s.showCode && item.code) foot.push(`<span class="cd">${esc(item.code)}</span>`);
  if (s.showPrice)
    foot.push(`<span class="pr">${esc(priceText(item, s.priceWithTax, currency))}${s.currency ? `<small>${esc(currency)}</small>` : ""}</span>`);
  if (foot.length) out.push(`<div class="ft">${foot.join("")}</div>`);
  return out.join("");
}

/** The printed page of labels: one page per label on a roll, absolutely placed labels on sheets. */
export function labelsHtml(items: readonly LabelItem[], settings: LabelSettings, currency = "JOD", limit?: { pages?: number; labels?: number }): string {
  const s = settings;
  const qr = new Map<string, string>();
  const codes = new Map<string, string>();
  const f = s.fontPt;
  const css = [
    `*{box-sizing:border-box;margin:0;padding:0}`,
    `html,body{background:#fff;-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `body{font-family:Tahoma,'Segoe UI',Arial,sans-serif;color:#000}`,
    `.lb{width:${mm(s.w)};height:${mm(s.h)};overflow:hidden;display:flex;flex-direction:column;padding:1mm;${s.border ? "outline:1px dashed #999;outline-offset:-1px;" : ""}}`,
    `.nm{font-weight:700;font-size:${f}pt;line-height:1.2;text-align:center;display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical;overflow:hidden}`,
    `.body{flex:1;min-height:0;display:flex;gap:1mm;align-items:stretch;justify-content:center}`,
    `.bc{flex:1;min-width:0}.qr{height:100%;aspect-ratio:1}`,
    `.bc svg,.qr svg{display:block;width:100%;height:100%}`,
    `.ft{display:flex;justify-content:space-between;align-items:baseline;gap:1mm}`,
    `.cd{font-family:monospace;font-size:${Math.round(f * 0.85 * 100) / 100}pt;direction:ltr}`,
    `.pr{font-size:${Math.round(f * 1.35 * 100) / 100}pt;font-weight:800;margin-inline-start:auto;direction:ltr;unicode-bidi:isolate}`,
    `.pr small{font-size:${Math.round(f * 0.8 * 100) / 100}pt;font-weight:400;margin-inline-start:.5mm}`,
  ];
  const pages: string[] = [];
  if (s.mode === "roll") {
    css.push(`@page{size:${mm(s.w)} ${mm(s.h)};margin:0}`, `.pg{width:${mm(s.w)};height:${mm(s.h)};break-after:page;page-break-after:always}`, `.pg:last-child{break-after:auto;page-break-after:auto}`);
    const n = Math.min(items.length, limit?.labels ?? Infinity);
    for (let i = 0; i < n; i++) pages.push(`<div class="pg"><div class="lb">${labelInner(items[i], s, currency, qr, codes)}</div></div>`);
  } else {
    const g = sheetGeometry(s);
    const skip = clampSkip(s.skip, g.perPage);
    const count = Math.ceil((items.length + skip) / g.perPage);
    css.push(
      `@page{size:${mm(s.pageW)} ${mm(s.pageH)};margin:0}`,
      `.pg{position:relative;width:${mm(s.pageW)};height:${mm(s.pageH)};overflow:hidden;break-after:page;page-break-after:always}`,
      `.pg:last-child{break-after:auto;page-break-after:auto}`,
      `.pg .lb{position:absolute}`,
    );
    const shown = Math.min(count, limit?.pages ?? Infinity);
    for (let pg = 0; pg < shown; pg++) {
      const cells: string[] = [];
      for (let q = 0; q < g.perPage; q++) {
        const i = pg * g.perPage + q - skip;
        if (i < 0 || i >= items.length) continue;
        const row = Math.floor(q / g.columns);
        const col = q % g.columns;
        // Columns count from the left edge of the sheet, as the label stock does.
        const left = s.ml + col * (s.w + s.gx);
        const top = s.mt + row * (s.h + s.gy);
        cells.push(`<div class="lb" style="left:${mm(left)};top:${mm(top)}">${labelInner(items[i], s, currency, qr, codes)}</div>`);
      }
      pages.push(`<div class="pg">${cells.join("")}</div>`);
    }
  }
  return `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>ملصقات</title><style>${css.join("\n")}</style></head><body>${pages.join("")}</body></html>`;
}
