import { describe, expect, it } from "vitest";
import { htmlOf, isThermalDoc } from "./document";
import { sampleDocument } from "./template-sample";
import { changedKinds, saveRequest, savedRecord } from "./TemplatesPage";
import { TEMPLATE_KINDS, templateDefaults, type TemplateKind, type TemplateRecord } from "./template";

const ORIGIN = "http://ui.test";
const KINDS = TEMPLATE_KINDS.map((k) => k.kind);

function draftsFrom(saved: Record<string, TemplateRecord>, edits: Partial<Record<TemplateKind, TemplateRecord>> = {}) {
  return Object.fromEntries(KINDS.map((k) => [k, { ...savedRecord(k, saved), ...(edits[k] ?? {}) }])) as Record<TemplateKind, TemplateRecord>;
}

describe("saving templates", () => {
  const saved = { invoice: { layout: "modern" } };

  it.each([
    ["no change", {}, { kind: "nothing" }],
    ["letterhead switched off at default margins counts as unchanged", { quote: { letterhead: false, letterhead_top_mm: 63, letterhead_bottom_mm: 22 } }, { kind: "nothing" }],
    ["an invalid colour opens that kind", { receipt: { primary_color: "url(x)" } }, { kind: "invalid", at: "receipt", message: "أصلح الحقول المعلَّمة في قالب سند القبض قبل الحفظ" }],
    ["an 80 mm invoice with the breakdown is refused", { invoice: { paper_size: "thermal80", show_tax_breakdown: true } }, { kind: "invalid", at: "invoice" }],
  ] as const)("%s", (_, edits, expected) => {
    expect(saveRequest(draftsFrom(saved, edits as never), saved)).toMatchObject(expected);
  });

  it("sends only the changed kinds, each with its own fields, and names them", () => {
    const req = saveRequest(draftsFrom(saved, { quote: { primary_color: " #059669 ", show_check_number: true }, pos_receipt: { receipt_width_mm: 70 } } as never), saved);
    expect(req.kind).toBe("send");
    if (req.kind !== "send") return;
    expect(Object.keys(req.body)).toEqual(["quote", "pos_receipt"]);
    expect(req.body.quote!.primary_color).toBe("#059669");
    expect(req.body.quote).not.toHaveProperty("show_check_number");
    expect(req.body.pos_receipt).toMatchObject({ receipt_paper: "80", receipt_offset_mm: 0, receipt_font_scale: 1, receipt_width_mm: 70 });
    expect(req.message).toBe("تم حفظ القوالب: عرض السعر، إيصال الكاشير");
  });

  it("one kind is named as one template", () => {
    const req = saveRequest(draftsFrom({}, { statement: { layout: "minimal" } }), {});
    expect(req).toMatchObject({ kind: "send", message: "تم حفظ قالب: كشف الحساب" });
    expect(changedKinds(draftsFrom({}, { statement: { layout: "minimal" } }), {})).toEqual(["statement"]);
  });
});

describe("preview documents", () => {
  it.each(KINDS)("%s renders the sample with the template's paper", (kind) => {
    const doc = sampleDocument(kind, { ...templateDefaults(kind), paper_size: "thermal80" }, { name_ar: "متجر <b>النور</b>" });
    const html = htmlOf(doc, ORIGIN, { guides: true });
    expect(isThermalDoc(doc)).toBe(kind !== "statement");
    expect(html).toContain("متجر &lt;b&gt;النور&lt;/b&gt;");
    if (kind !== "pos_receipt") expect(html).toContain("محمد العبدالله");
  });

  it("uses the sample company without one of its own", () => {
    const html = htmlOf(sampleDocument("invoice", templateDefaults("invoice"), null), ORIGIN);
    expect(html).toContain("شركة الأمل للتجارة");
    expect(html).toContain("استشارة تقنية");
    expect(html).toContain("2,900.000 JOD");
  });

  it.each([
    [5, false],
    [40, true],
  ])("a letterhead top of %s mm labels its band: %s", (top, labelled) => {
    const html = htmlOf(sampleDocument("invoice", { ...templateDefaults("invoice"), letterhead: true, letterhead_top_mm: top }), ORIGIN, { guides: true });
    expect(html.includes("رأس الورق المطبوع — " + top + " مم")).toBe(labelled);
  });
});
