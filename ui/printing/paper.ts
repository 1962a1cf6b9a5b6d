// Receipt paper geometry of thermal documents.

export type ReceiptPaperKind = "80" | "58" | "custom";

export type ResolvedReceiptPaper = {
  paper: ReceiptPaperKind;
  paperMm: number;
  printableMm: number;
  offsetMm: number;
  leftMm: number;
  fontScale: number;
  basePx: number;
  qrMm: number;
};

export const RECEIPT_PAPER_DEFAULTS: Record<"80" | "58", { paperMm: number; printableMm: number }> = {
  "80": { paperMm: 80, printableMm: 72 },
  "58": { paperMm: 58, printableMm: 48 },
};

function roundTo(x: number, step: number): number {
  return Math.round(x / step) * step;
}

function clamp(x: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, x));
}

// Absent, empty and non-numeric values take the default.
function numberOr(value: unknown, fallback: number): number {
  if (value === null || value === undefined) return fallback;
  if (typeof value === "string" && value.trim() === "") return fallback;
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

// Rounded decimals as numbers without binary noise (72.30000000000001).
function tidy(x: number, decimals: number): number {
  return Number(x.toFixed(decimals));
}

export function resolveReceiptPaper(config: Record<string, unknown> | null | undefined): ResolvedReceiptPaper {
  const c = config ?? {};
  const raw = String(c.receipt_paper ?? "");
  const paper: ReceiptPaperKind = raw === "58" || raw === "custom" ? raw : "80";
  let paperMm: number;
  let printableMm: number;
  if (paper === "custom") {
    printableMm = tidy(roundTo(clamp(numberOr(c.receipt_width_mm, 72), 30, 110), 0.1), 1);
    paperMm = printableMm <= 52 ? 58 : printableMm <= 76 ? 80 : Math.ceil(printableMm + 4);
  } else {
    ({ paperMm, printableMm } = RECEIPT_PAPER_DEFAULTS[paper]);
  }
  const offsetMm = tidy(roundTo(clamp(numberOr(c.receipt_offset_mm, 0), -5, 5), 0.1), 1);
  const blank = paperMm - printableMm;
  const leftMm = tidy(roundTo(clamp(blank / 2 + offsetMm, 0, blank), 0.01), 2);
  const fontScale = tidy(roundTo(clamp(numberOr(c.receipt_font_scale, 1), 0.9, 1.3), 0.01), 2);
  const base = printableMm >= 64 ? 12 : printableMm >= 44 ? 10.5 : 9.5;
  const basePx = tidy(roundTo(base * fontScale, 0.01), 2);
  const qrMm = printableMm >= 64 ? 32 : printableMm >= 44 ? 26 : Math.max(18, Math.floor(printableMm - 6));
  return { paper, paperMm, printableMm, offsetMm, leftMm, fontScale, basePx, qrMm };
}

export const PAPER_TYPES_WITH_DEVICE_OVERRIDE = new Set(["pos_receipt", "z_report"]);

// The device's own roll width replaces the template's receipt paper;
// a missing or out-of-range width leaves the config as it is.
export function withDevicePaper<T extends Record<string, unknown>>(config: T, widthMm: unknown): T {
  if (typeof widthMm !== "number" || !Number.isFinite(widthMm) || widthMm < 30 || widthMm > 110) return config;
  if (widthMm === 58) return { ...config, receipt_paper: "58" };
  if (widthMm === 80) return { ...config, receipt_paper: "80" };
  return { ...config, receipt_paper: "custom", receipt_width_mm: widthMm };
}

export function mmToPx(mm: number): number {
  return Math.round((mm * 96) / 25.4);
}

// Measured page height (px) to the paper height sent to the shell.
export function thermalHeightMm(scrollHeightPx: number): number {
  const mm = Math.ceil(((scrollHeightPx * 25.4) / 96) * 10 - 1e-9) / 10 + 1;
  return tidy(clamp(mm, 30, 2000), 1);
}
