// Per-company print templates: the record each document kind saves, its
// defaults, the rules a record passes before it reaches a page, and the
// editor's validation.
import { AVAILABLE_FONTS } from "./fonts";

export type Layout = "classic" | "modern" | "minimal";
export type TemplateKind = "invoice" | "receipt" | "statement" | "quote" | "pos_receipt";

export type TemplateRecord = {
  layout?: string;
  primary_color?: string;
  secondary_color?: string;
  header_style?: string;
  show_logo?: boolean;
  show_tax_number?: boolean;
  footer_note?: string;
  language?: string;
  font_family?: string;
  show_signatures?: boolean;
  paper_size?: string;
  thermal_show_tax_word?: boolean;
  thermal_show_customer?: boolean;
  thermal_table_borders?: boolean;
  show_tax_breakdown?: boolean;
  show_unit?: boolean;
  show_check_number?: boolean;
  letterhead?: boolean;
  letterhead_top_mm?: number;
  letterhead_bottom_mm?: number;
  receipt_paper?: string;
  receipt_width_mm?: number;
  receipt_offset_mm?: number;
  receipt_font_scale?: number;
  receipt_auto_close?: boolean;
  [key: string]: unknown;
};

export const DEFAULT_TEMPLATE = {
  layout: "classic",
  primary_color: "#18181b",
  secondary_color: "#6b7280",
  header_style: "dark",
  show_logo: true,
  show_tax_number: true,
  footer_note: "",
  language: "ar",
  font_family: "Cairo",
  show_signatures: false,
  paper_size: "a4",
} as const satisfies TemplateRecord;

export const DEFAULT_PRIMARY = "#18181b";
export const DEFAULT_SECONDARY = "#6b7280";
export const LETTERHEAD_TOP_MM = 63;
export const LETTERHEAD_BOTTOM_MM = 22;
export const LETTERHEAD_MAX_MM = 120;
export const FOOTER_NOTE_MAX = 300;

export const TEMPLATE_KINDS: ReadonlyArray<{ kind: TemplateKind; label: string; description: string; defaults: TemplateRecord }> = [
  { kind: "invoice", label: "الفاتورة", description: "الفواتير الضريبية وإشعارات المدين والدائن", defaults: { primary_color: "#18181b" } },
  { kind: "receipt", label: "سند القبض", description: "سندات استلام المدفوعات من العملاء", defaults: { primary_color: "#1d4ed8", header_style: "light" } },
  { kind: "statement", label: "كشف الحساب", description: "كشف حركات العميل المالية", defaults: { primary_color: "#18181b" } },
  { kind: "quote", label: "عرض السعر", description: "عروض الأسعار المقدمة للعملاء", defaults: { primary_color: "#18181b" } },
  {
    kind: "pos_receipt",
    label: "إيصال الكاشير",
    description: "إيصال نقطة البيع للطابعة الحرارية (80 أو 58 مم أو مقاس مخصص)",
    defaults: { primary_color: "#18181b", footer_note: "شكراً لزيارتكم" },
  },
];

export function kindLabel(kind: string): string {
  return TEMPLATE_KINDS.find((k) => k.kind === kind)?.label ?? kind;
}

export function templateDefaults(kind: string): TemplateRecord {
  return { ...DEFAULT_TEMPLATE, ...(TEMPLATE_KINDS.find((k) => k.kind === kind)?.defaults ?? {}) };
}

export const LAYOUTS: ReadonlyArray<{ id: Layout; label: string; hint: string }> = [
  { id: "classic", label: "كلاسيكي", hint: "رسمي ومتحفظ — رأس ملوّن وجدول محاط بإطار" },
  { id: "modern", label: "عصري", hint: "ألوان أجرأ — شارة ملوّنة وصفوف متناوبة" },
  { id: "minimal", label: "بسيط", hint: "أقل عناصر — مساحات بيضاء وخطوط رفيعة فقط" },
];

export const PALETTES: ReadonlyArray<{ label: string; primary: string; secondary: string }> = [
  { label: "أسود كلاسيكي", primary: "#18181b", secondary: "#6b7280" },
  { label: "أزرق أعمال", primary: "#1d4ed8", secondary: "#64748b" },
  { label: "أخضر نعناع", primary: "#059669", secondary: "#6b7280" },
  { label: "بنفسجي", primary: "#7c3aed", secondary: "#8b5cf6" },
  { label: "احمر دافئ", primary: "#dc2626", secondary: "#9ca3af" },
  { label: "رمادي راقي", primary: "#374151", secondary: "#9ca3af" },
];

export const FONT_LABELS: Readonly<Record<string, string>> = {
  Cairo: "Cairo — كايرو",
  Tajawal: "Tajawal — تجوال",
  Almarai: "Almarai — المراي",
  "Readex Pro": "Readex Pro",
  "IBM Plex Sans Arabic": "IBM Plex Sans Arabic",
  "Noto Sans Arabic": "Noto Sans Arabic",
  Rubik: "Rubik — روبيك",
};

const PRINT_FONT_NAMES = new Set(AVAILABLE_FONTS.map((f) => f.family));

// A colour goes into CSS only in one of these shapes; anything else (url(),
// expression(), a closing brace) could change what the style sheet does.
export function isSafeColor(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const v = value.trim();
  if (v.length === 0 || v.length > 60) return false;
  return (
    /^#[0-9a-fA-F]{3,8}$/.test(v) ||
    /^[A-Za-z]{3,20}$/.test(v) ||
    /^(rgb|rgba|hsl|hsla)\([0-9.%, /+-]+\)$/i.test(v)
  );
}

export function isPrintFont(value: unknown): value is string {
  return typeof value === "string" && PRINT_FONT_NAMES.has(value);
}

export function sanitizeTemplateConfig<T extends TemplateRecord>(config: T | null | undefined): T {
  const c = { ...(config ?? {}) } as T;
  (c as TemplateRecord).primary_color = isSafeColor(c.primary_color) ? c.primary_color.trim() : DEFAULT_PRIMARY;
  (c as TemplateRecord).secondary_color = isSafeColor(c.secondary_color) ? c.secondary_color.trim() : DEFAULT_SECONDARY;
  (c as TemplateRecord).font_family = isPrintFont(c.font_family) ? c.font_family : "Cairo";
  (c as TemplateRecord).language = c.language === "en" ? "en" : "ar";
  return c;
}

export function layoutOf(config: TemplateRecord): Layout {
  return config.layout === "modern" || config.layout === "minimal" ? config.layout : "classic";
}

// ---------------------------------------------------------------------------
// Letterhead

export const LETTERHEAD_KINDS = new Set(["invoice", "quote", "receipt", "statement", "account_statement"]);

export type LetterheadState = { on: boolean; topMm: number; bottomMm: number };

function reserveMm(value: unknown, fallback: number): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  const v = Number.isFinite(n) ? n : fallback;
  return Number((Math.round(Math.min(LETTERHEAD_MAX_MM, Math.max(0, v)) * 10) / 10).toFixed(1));
}

export function letterheadState(type: string, config: TemplateRecord | null | undefined): LetterheadState {
  const c = config ?? {};
  const on = c.letterhead === true && c.paper_size !== "thermal80" && LETTERHEAD_KINDS.has(type);
  return { on, topMm: reserveMm(c.letterhead_top_mm, LETTERHEAD_TOP_MM), bottomMm: reserveMm(c.letterhead_bottom_mm, LETTERHEAD_BOTTOM_MM) };
}

// ---------------------------------------------------------------------------
// Editor: fields per kind, validation, saving

const COMMON_FIELDS = [
  "layout", "primary_color", "secondary_color", "header_style", "show_logo", "show_tax_number", "footer_note",
  "language", "font_family", "show_signatures", "thermal_show_tax_word", "thermal_show_customer", "thermal_table_borders",
];
const LETTERHEAD_FIELDS = ["letterhead", "letterhead_top_mm", "letterhead_bottom_mm"];

export function fieldsOf(kind: TemplateKind): string[] {
  switch (kind) {
    case "invoice":
    case "quote":
      return [...COMMON_FIELDS, "paper_size", "show_tax_breakdown", "show_unit", ...LETTERHEAD_FIELDS];
    case "receipt":
      return [...COMMON_FIELDS, "paper_size", "show_check_number", ...LETTERHEAD_FIELDS];
    case "statement":
      return [...COMMON_FIELDS, ...LETTERHEAD_FIELDS];
    case "pos_receipt":
      return [...COMMON_FIELDS, "receipt_paper", "receipt_width_mm", "receipt_offset_mm", "receipt_font_scale", "receipt_auto_close"];
  }
}

export const COLOR_INVALID_AR =
  "لون غير صالح — اكتب اللون بصيغة # متبوعة بـ 3 إلى 8 خانات (مثل #18181b) أو اسم لون أو rgb() أو اختره من المربع.";
export const FOOTER_INVALID_AR = "نص الذيل غير صالح — الحد الأقصى " + FOOTER_NOTE_MAX + " حرف بدون رموز تحكّم.";
export const FONT_INVALID_AR = "الخط غير مدعوم — اختر أحد خطوط القوالب.";
export const BREAKDOWN_A4_ONLY_AR = "تفصيل الفاتورة ضريبياً متاح لورق A4 فقط.";
export const MARGIN_INVALID_AR = "اكتب مقاساً بين " + 0 + " و" + LETTERHEAD_MAX_MM + " مم.";
export const WIDTH_INVALID_AR = "اكتب عرض منطقة الطباعة بين " + 30 + " و" + 110 + " مم.";
export const OFFSET_INVALID_AR = "الإزاحة بين " + -5 + " و+" + 5 + " مم.";

// Control characters, U+2028/2029, U+FFFE/FFFF and unpaired surrogates
// would break the printed line or the stored text.
export function isValidFooterNote(text: unknown): boolean {
  if (text === undefined || text === null) return true;
  if (typeof text !== "string") return false;
  if ([...text].length > FOOTER_NOTE_MAX) return false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c === 0x2028 || c === 0x2029 || c === 0xfffe || c === 0xffff) return false;
    if (c >= 0xd800 && c <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (!(next >= 0xdc00 && next <= 0xdfff)) return false;
      i++;
    } else if (c >= 0xdc00 && c <= 0xdfff) return false;
  }
  return true;
}

function inRange(value: unknown, lo: number, hi: number): boolean {
  if (value === undefined || value === null || value === "") return true;
  const n = typeof value === "number" ? value : Number(value);
  return Number.isFinite(n) && n >= lo && n <= hi;
}

export type TemplateErrors = Partial<Record<string, string>>;

export function validateTemplate(kind: TemplateKind, r: TemplateRecord): TemplateErrors {
  const e: TemplateErrors = {};
  if (!isSafeColor(r.primary_color)) e.primary_color = COLOR_INVALID_AR;
  if (!isSafeColor(r.secondary_color)) e.secondary_color = COLOR_INVALID_AR;
  if (!isValidFooterNote(r.footer_note)) e.footer_note = FOOTER_INVALID_AR;
  if (!isPrintFont(r.font_family)) e.font_family = FONT_INVALID_AR;
  if ((kind === "invoice" || kind === "quote") && r.paper_size === "thermal80" && r.show_tax_breakdown === true) {
    e.show_tax_breakdown = BREAKDOWN_A4_ONLY_AR;
  }
  if (kind !== "pos_receipt") {
    if (!inRange(r.letterhead_top_mm, 0, LETTERHEAD_MAX_MM)) e.letterhead_top_mm = MARGIN_INVALID_AR;
    if (!inRange(r.letterhead_bottom_mm, 0, LETTERHEAD_MAX_MM)) e.letterhead_bottom_mm = MARGIN_INVALID_AR;
  } else {
    if (r.receipt_paper === "custom" && !inRange(r.receipt_width_mm, 30, 110)) e.receipt_width_mm = WIDTH_INVALID_AR;
    if (!inRange(r.receipt_offset_mm, -5, 5)) e.receipt_offset_mm = OFFSET_INVALID_AR;
  }
  return e;
}

// The record a kind sends when saved: only its own fields, colours trimmed,
// numbers as numbers.
export function recordForSave(kind: TemplateKind, r: TemplateRecord): TemplateRecord {
  const out: TemplateRecord = {};
  for (const f of fieldsOf(kind)) {
    const v = r[f];
    if (v === undefined) continue;
    if (f === "letterhead_top_mm" || f === "letterhead_bottom_mm" || f.startsWith("receipt_") && f !== "receipt_paper" && f !== "receipt_auto_close") {
      if (v === "" || v === null) continue;
      out[f] = Number(v);
    } else out[f] = v;
  }
  if (typeof out.primary_color === "string") out.primary_color = out.primary_color.trim();
  if (typeof out.secondary_color === "string") out.secondary_color = out.secondary_color.trim();
  if ((kind === "invoice" || kind === "quote") && out.paper_size === "thermal80") out.show_tax_breakdown = false;
  if (kind === "pos_receipt") {
    out.receipt_paper ??= "80";
    out.receipt_offset_mm ??= 0;
    out.receipt_font_scale ??= 1;
  }
  return out;
}

function comparable(r: TemplateRecord): TemplateRecord {
  const c: TemplateRecord = { ...r };
  if (c.letterhead === false) delete c.letterhead;
  if (Number(c.letterhead_top_mm) === LETTERHEAD_TOP_MM) delete c.letterhead_top_mm;
  if (Number(c.letterhead_bottom_mm) === LETTERHEAD_BOTTOM_MM) delete c.letterhead_bottom_mm;
  for (const k of Object.keys(c)) if (c[k] === undefined) delete c[k];
  return c;
}

export function templatesEqual(a: TemplateRecord, b: TemplateRecord): boolean {
  const x = comparable(a);
  const y = comparable(b);
  const keys = new Set([...Object.keys(x), ...Object.keys(y)]);
  for (const k of keys) if (JSON.stringify(x[k]) !== JSON.stringify(y[k])) return false;
  return true;
}
