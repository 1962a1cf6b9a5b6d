import { describe, expect, it } from "vitest";
import { htmlOf, type PrintDocument } from "./document";
import { lineFigures, type DocItem, type InvoiceData } from "./sales-docs";
import { templateDefaults } from "./template";
import { round3 } from "../sales/money";

const HOSTILE = `<img src=x onerror=alert(1)>"'&`;

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

// 60 lines, one with a discount, at mixed rates.
export function sampleItems(n = 60): DocItem[] {
  const rates = [16, 8, 4, 0];
  return Array.from({ length: n }, (_, i) => ({
    description: `بند رقم ${i + 1} ${HOSTILE}`,
    quantity: (i % 4) + 1,
    unit_price: round3(1.25 + i * 0.333),
    tax_rate: rates[i % 4],
    unit: "قطعة",
    discount_amount: i === 3 ? 0.5 : 0,
    tax_amount: undefined,
  }));
}

function invoiceOf(items: DocItem[], config: Record<string, unknown> = {}, extra: Partial<InvoiceData> = {}): PrintDocument<InvoiceData> {
  let subtotal = 0;
  let tax = 0;
  for (const i of items) {
    const f = lineFigures(i, true);
    subtotal += f.net;
    tax += f.tax;
  }
  return {
    type: "invoice",
    config: { ...templateDefaults("invoice"), show_unit: true, ...config } as PrintDocument["config"],
    data: {
      reference: "INV-2026-0042",
      issue_date: "2026-03-05",
      due_date: "2026-04-05",
      currency: "JOD",
      subtotal: round3(subtotal),
      tax_amount: round3(tax),
      total: round3(subtotal + tax),
      discount_amount: 0.5,
      notes: `ملاحظة ${HOSTILE}`,
      company: { name: "Al Amal", name_ar: `شركة الأمل ${HOSTILE}`, address_ar: "عمّان\nالأردن", phone: "0791234567", tax_number: "12345678", logo_url: `javascript:alert(1)` },
      customer: { name_ar: `مؤسسة محمد العبدالله للتجارة العامة والاستيراد والتصدير والمقاولات ${HOSTILE}`, tax_number: `"><script>` },
      items,
      ...extra,
    },
  };
}

describe("sales document pages", () => {
  const kinds: Array<[string, Record<string, unknown>]> = [
    ["classic dark", { layout: "classic" }],
    ["modern", { layout: "modern" }],
    ["minimal", { layout: "minimal" }],
    ["breakdown", { show_tax_breakdown: true }],
    ["letterhead", { letterhead: true }],
    ["thermal", { paper_size: "thermal80" }],
  ];

  it.each(kinds)("%s escapes every data text and attribute", (_, config) => {
    const html = htmlOf(invoiceOf(sampleItems(3), config), "https://app.example");
    const doc = parse(html);
    expect(doc.querySelectorAll("script").length).toBe(0);
    expect(Array.from(doc.querySelectorAll("img")).every((img) => !img.hasAttribute("onerror"))).toBe(true);
    expect(doc.body.textContent).toContain(HOSTILE);
  });

  it("shows the discount column on every line, with — where there is none, and the three discount totals", () => {
    const doc = parse(htmlOf(invoiceOf(sampleItems(5)), ""));
    const head = Array.from(doc.querySelectorAll("table.lines th")).map((t) => t.textContent);
    expect(head).toEqual(["التفاصيل / الوصف", "الكمية", "سعر الوحدة", "الضريبة", "الخصم", "المجموع"]);
    const disc = Array.from(doc.querySelectorAll("table.lines tbody tr")).map((tr) => tr.children[4].textContent);
    expect(disc).toEqual(["—", "—", "—", "-0.500", "—"]);
    const totals = Array.from(doc.querySelectorAll(".totals .tr > span:first-child")).map((s) => s.textContent);
    expect(totals).toEqual(["الإجمالي قبل الخصم", "الخصم", "الصافي قبل الضريبة", "مجموع ضريبة المبيعات", "المجموع الكلي للطلب"]);
  });

  it("line totals add up to the document total to the fil", () => {
    const items = sampleItems(60);
    const d = invoiceOf(items);
    const doc = parse(htmlOf(d, ""));
    const cells = Array.from(doc.querySelectorAll("table.lines tbody tr")).map((tr) => tr.lastElementChild!.textContent!);
    expect(cells).toHaveLength(60);
    const sum = cells.reduce((s, c) => s + Number(c.replace(/[^0-9.]/g, "")), 0);
    expect(Math.abs(round3(sum) - (d.data.total as number))).toBeLessThan(0.0005 * 60);
    for (const c of cells) expect(c).toMatch(/^\d{1,3}(,\d{3})*\.\d{3} JOD$/);
  });

  it("letterhead paper leaves out the company block, footer bar and powered line but keeps the tax number", () => {
    const doc = parse(htmlOf(invoiceOf(sampleItems(2), { letterhead: true, footer_note: "شكراً" }), "", { guides: true }));
    expect(doc.querySelector(".hdr .cn")).toBeNull();
    expect(doc.querySelector(".hdr .logo")).toBeNull();
    expect(doc.querySelector(".fbar")).toBeNull();
    expect(doc.querySelector(".powered")).toBeNull();
    expect(doc.querySelector(".hdr .co")?.textContent).toContain("12345678");
    expect(doc.querySelector(".hdr")?.classList.contains("dark")).toBe(false);
    expect(Array.from(doc.querySelectorAll(".lh-guide")).map((g) => g.textContent)).toEqual(["رأس الورق المطبوع — 63 مم", "ذيل الورق المطبوع — 22 مم"]);
    const small = parse(htmlOf(invoiceOf(sampleItems(1), { letterhead: true, letterhead_top_mm: 5 }), "", { guides: true }));
    expect(small.querySelector(".lh-guide")?.textContent).toBe("");
  });

  it("a credit note with a QR ends with the credit-note wording", () => {
    const doc = parse(htmlOf(invoiceOf(sampleItems(1), {}, { is_credit_note: true, qr_code_base64: "iVBORw0KGgo=" }), ""));
    expect(doc.title).toBe("إشعار دائن INV-2026-0042");
    expect(doc.querySelector(".tw")?.textContent).toBe("إشعار دائن");
    expect(doc.querySelector(".einv")?.textContent).toContain("هذا الإشعار مصدر إلكترونياً");
  });

  it("a url() colour prints as the default; the logo rule drops a script address and an oversized data image", () => {
    const big = "data:image/png;base64," + "A".repeat(2_100_000);
    const html = htmlOf(invoiceOf(sampleItems(1), { primary_color: "url(https://x/y)" }, { company: { name: "X", logo_url: big } }), "");
    expect(html).not.toContain("url(https://x/y)");
    expect(html).toContain("background:#18181b");
    expect(parse(html).querySelector(".logo")).toBeNull();
  });

  it("quote and receipt voucher carry their words", () => {
    const quote = parse(
      htmlOf({ type: "quote", config: templateDefaults("quote") as PrintDocument["config"], data: { reference: "Q-7", issue_date: "2026-01-02", expiry_date: "2026-02-01", items: [], terms_conditions: "العرض صالح لمدة 30 يوماً." } }, ""),
    );
    expect(quote.title).toBe("عرض سعر Q-7");
    expect(quote.body.textContent).toContain("صالح لغاية");
    expect(quote.body.textContent).toContain("الشروط والأحكام");
    const receipt = parse(
      htmlOf({ type: "receipt", config: templateDefaults("receipt") as PrintDocument["config"], data: { reference: "REC-3", amount: 1234.5, payment_method: "cheque", check_number: "778899", currency: "JOD" } }, ""),
    );
    expect(receipt.body.textContent).toContain("شيك");
    expect(receipt.body.textContent).toContain("1,234.500 JOD");
    expect(receipt.body.textContent).toContain("استلمنا من (العميل)");
  });
});
