import { describe, expect, it } from "vitest";
import {
  BREAKDOWN_A4_ONLY_AR,
  COLOR_INVALID_AR,
  FOOTER_INVALID_AR,
  letterheadState,
  recordForSave,
  sanitizeTemplateConfig,
  templateDefaults,
  templatesEqual,
  validateTemplate,
} from "./template";

describe("sanitizeTemplateConfig", () => {
  it.each([
    ["#18181b", "#18181b"],
    [" #abc ", "#abc"],
    ["navy", "navy"],
    ["rgb(10, 20, 30)", "rgb(10, 20, 30)"],
    ["hsla(10 20% 30% / .5)", "hsla(10 20% 30% / .5)"],
    ["url(https://evil/x.png)", "#18181b"],
    ["red;background:url(x)", "#18181b"],
    ["#12", "#18181b"],
    ["expression(alert(1))", "#18181b"],
    [42, "#18181b"],
  ])("primary %j prints as %j", (value, expected) => {
    expect(sanitizeTemplateConfig({ primary_color: value as string }).primary_color).toBe(expected);
  });

  it("replaces an unsafe secondary colour, an unknown font and language", () => {
    const c = sanitizeTemplateConfig({ secondary_color: "}", font_family: "Comic Sans", language: "fr" });
    expect(c).toMatchObject({ secondary_color: "#6b7280", font_family: "Cairo", language: "ar" });
    expect(sanitizeTemplateConfig({ font_family: "Tajawal", language: "en" })).toMatchObject({ font_family: "Tajawal", language: "en" });
  });
});

describe("letterheadState", () => {
  it.each([
    ["invoice", { letterhead: true }, { on: true, topMm: 63, bottomMm: 22 }],
    ["invoice", { letterhead: true, paper_size: "thermal80" }, { on: false, topMm: 63, bottomMm: 22 }],
    ["report", { letterhead: true }, { on: false, topMm: 63, bottomMm: 22 }],
    ["account_statement", { letterhead: true, letterhead_top_mm: 200, letterhead_bottom_mm: -4 }, { on: true, topMm: 120, bottomMm: 0 }],
    ["statement", { letterhead: true, letterhead_top_mm: 40.26, letterhead_bottom_mm: "x" }, { on: true, topMm: 40.3, bottomMm: 22 }],
    ["quote", { letterhead: false }, { on: false, topMm: 63, bottomMm: 22 }],
  ])("%s %j", (type, config, expected) => {
    expect(letterheadState(type, config as Record<string, unknown>)).toEqual(expected);
  });
});

describe("kind defaults", () => {
  it.each([
    ["invoice", { primary_color: "#18181b", header_style: "dark", footer_note: "" }],
    ["receipt", { primary_color: "#1d4ed8", header_style: "light" }],
    ["pos_receipt", { footer_note: "شكراً لزيارتكم", font_family: "Cairo" }],
    ["statement", { layout: "classic", paper_size: "a4" }],
  ])("%s", (kind, expected) => {
    expect(templateDefaults(kind)).toMatchObject(expected);
  });
});

describe("editor validation", () => {
  it.each([
    ["invoice", { primary_color: "url(x)" }, "primary_color", COLOR_INVALID_AR],
    ["invoice", { footer_note: "a\u0007b" }, "footer_note", FOOTER_INVALID_AR],
    ["invoice", { footer_note: "x".repeat(301) }, "footer_note", FOOTER_INVALID_AR],
    ["invoice", { footer_note: "\ud800" }, "footer_note", FOOTER_INVALID_AR],
    ["invoice", { footer_note: "line\u2028break" }, "footer_note", FOOTER_INVALID_AR],
    ["quote", { paper_size: "thermal80", show_tax_breakdown: true }, "show_tax_breakdown", BREAKDOWN_A4_ONLY_AR],
    ["statement", { letterhead_top_mm: 121 }, "letterhead_top_mm", "اكتب مقاساً بين 0 و120 مم."],
    ["pos_receipt", { receipt_paper: "custom", receipt_width_mm: 20 }, "receipt_width_mm", "اكتب عرض منطقة الطباعة بين 30 و110 مم."],
    ["pos_receipt", { receipt_offset_mm: 6 }, "receipt_offset_mm", "الإزاحة بين -5 و+5 مم."],
  ] as const)("%s %j → %s", (kind, patch, field, message) => {
    const errors = validateTemplate(kind, { ...templateDefaults(kind), ...patch });
    expect(errors[field]).toBe(message);
  });

  it("accepts the defaults of every kind and a 300-character note with emoji pairs", () => {
    for (const kind of ["invoice", "receipt", "statement", "quote", "pos_receipt"] as const) {
      expect(validateTemplate(kind, templateDefaults(kind))).toEqual({});
    }
    expect(validateTemplate("invoice", { ...templateDefaults("invoice"), footer_note: "😀".repeat(300) })).toEqual({});
  });

  it("saves only the kind's fields, trims colours and turns the 80 mm breakdown off", () => {
    const saved = recordForSave("invoice", { ...templateDefaults("invoice"), primary_color: " #111 ", paper_size: "thermal80", show_tax_breakdown: true, receipt_paper: "58" });
    expect(saved.primary_color).toBe("#111");
    expect(saved.show_tax_breakdown).toBe(false);
    expect(saved).not.toHaveProperty("receipt_paper");
    expect(recordForSave("pos_receipt", {})).toEqual({ receipt_paper: "80", receipt_offset_mm: 0, receipt_font_scale: 1 });
  });

  it("treats a false letterhead and the default reserves as unchanged", () => {
    expect(templatesEqual({ layout: "modern" }, { layout: "modern", letterhead: false, letterhead_top_mm: 63, letterhead_bottom_mm: 22 })).toBe(true);
    expect(templatesEqual({ layout: "modern" }, { layout: "modern", letterhead_top_mm: 50 })).toBe(false);
  });
});
