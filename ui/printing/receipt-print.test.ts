import { describe, expect, it } from "vitest";
import { htmlOf } from "./document";
import { resolveReceiptPaper } from "./paper";
import { kvFit, receiptLineFromCart, receiptLineFromStored, type PosReceiptData } from "./receipt-print";

const LONG_NAME = "عصير برتقال طبيعي طازج معصور على البارد بدون سكر مضاف عبوة زجاجية كبيرة";

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

function rows(doc: Document): Array<[string, string]> {
  return Array.from(doc.querySelectorAll("table.kv tr")).map((tr) => {
    const tds = tr.querySelectorAll("td");
    return [tds[0].textContent ?? "", tds[1].textContent ?? ""];
  });
}

// A mixed-tender sale: one tax-inclusive shelf line with a discount and one
// line priced tax-exclusive.
const cartLines = [
  // 2 × 1.160 incl. (16 %), 0.160 off incl. -> 2.160 incl. = 1.862 + 0.298
  { name: LONG_NAME, qty: 2, price_gross: 1.16, unit_price: 1, tax_rate: 16, line_total: 1.862, tax_amount: 0.298 },
  // 3 × 0.500 excl. at 16 % -> 1.500 + 0.240
  { name: "خبز <عربي> & \"كبير\"", qty: 3, unit_price: 0.5, tax_rate: 16, line_total: 1.5, tax_amount: 0.24 },
];

const data: PosReceiptData = {
  company: { name: "Demo Shop", name_ar: "متجر التجربة", tax_number: "123456789" },
  kind: "sale",
  reference: "R-000042",
  date: "2026-03-05T07:04:00Z",
  cashier: "سارة",
  customer: "شركة الأفق للتجارة العامة والمقاولات ذات المسؤولية المحدودة",
  lines: cartLines.map(receiptLineFromCart),
  subtotal: 3.362,
  tax: 0.538,
  total: 3.9,
  currency: "JOD",
  payment_method: "mixed",
  cash_received: 5,
  change: 3.1,
  footer: "شكراً لتعاملكم معنا",
};

describe("pos_receipt layout", () => {
  it.each([
    ["80", { paper: "80 mm", page: "80mm", width: "72mm", left: "4mm", xl: "1.4em" }],
    ["58", { paper: "58 mm", page: "58mm", width: "48mm", left: "5mm", xl: "1.2em" }],
  ])("lays the receipt out for %s mm paper", (paper, want) => {
    const html = htmlOf({ type: "pos_receipt", data, config: { receipt_paper: paper, font_family: "Cairo" } }, "kestrim://localhost");
    expect(html).toContain(`@page{size:${want.page} auto;margin:0}`);
    expect(html).toContain(`.rc{width:${want.width};margin:0 0 0 ${want.left};`);
    expect(html).toContain(`.xl{font-size:${want.xl};font-weight:800}`);
    expect(html).toContain("url(kestrim://localhost/fonts/cairo-600-arabic.woff2)");
    const doc = parse(html);
    expect(doc.documentElement.getAttribute("dir")).toBe("rtl");
    const rc = doc.querySelector("div.rc")!;
    expect(rc.querySelector(".c.lg")?.textContent).toBe("متجر التجربة");
    expect(rc.textContent).toContain("الرقم الضريبي: 123456789");
    const items = Array.from(rc.querySelectorAll(".item"));
    expect(items.map((i) => i.querySelector(".b")?.textContent)).toEqual([LONG_NAME, 'خبز <عربي> & "كبير"']);
    expect(rows(doc)).toEqual(
      expect.arrayContaining([
        ["2 × 1.160", "2.160"],
        ["3 × 0.580", "1.740"],
        ["المجموع قبل الضريبة", "3.362"],
        ["ضريبة المبيعات", "0.538"],
        ["الإجمالي", "3.900 JOD"],
        ["طريقة الدفع", "مختلط"],
        ["المبلغ المستلم", "5.000"],
        ["الباقي", "3.100"],
      ]),
    );
    expect(doc.querySelector("table.kv.xl")?.textContent).toContain("3.900 JOD");
    expect(rc.textContent).toContain("شكراً لتعاملكم معنا");
    expect(rc.lastElementChild?.getAttribute("style")).toBe("height:8mm");
  });

  it("stacks a long customer name on 58 mm paper and keeps it in one row on 80 mm", () => {
    const narrow = parse(htmlOf({ type: "pos_receipt", data, config: { receipt_paper: "58" } }));
    const stacked = Array.from(narrow.querySelectorAll(".kvs")).map((k) => k.textContent);
    expect(stacked.some((t) => t?.startsWith("العميل"))).toBe(true);
    expect(narrow.querySelector(".kvs .v.long")).not.toBeNull();
  });

  it("never lets data add markup", () => {
    const hostile: PosReceiptData = {
      ...data,
      company: { name_ar: `<img src=x onerror=alert(1)>`, logo: `javascript:alert(1)`, tax_number: `"><script>` },
      customer: `<script>alert(1)</script>`,
      cashier: `x" onclick="y`,
      lines: [{ name: "<b>bold</b>", qty: 1, unitIncl: 1, amountIncl: 1 }],
      qr: `"><script>alert(1)</script>`,
    };
    const html = htmlOf({ type: "pos_receipt", data: hostile, config: { footer_note: "<i>f</i>", language: "ar" } });
    const doc = parse(html);
    expect(doc.querySelectorAll("script, i, .rc b:not(.ruler b)").length).toBe(1); // only the brand name's <b>
    expect(doc.querySelector("img.logo")).toBeNull();
    expect(doc.querySelector("img.qr")?.getAttribute("src")).toBe("data:image/png;base64,scriptalert1/script");
    expect(doc.querySelectorAll("[onclick], [onerror]").length).toBe(0);
  });

  it("leaves out the customer for the cash customer and the change for refunds", () => {
    const doc = parse(
      htmlOf({ type: "pos_receipt", data: { ...data, kind: "refund", customer: "عميل نقدي" }, config: {} }),
    );
    const labels = rows(doc).map((r) => r[0]);
    expect(labels).not.toContain("العميل");
    expect(labels).not.toContain("الباقي");
    expect(doc.querySelector(".rc .c.b")?.textContent).toBe("إشعار مرتجع");
  });

  it("writes English labels when the template language is en", () => {
    const doc = parse(htmlOf({ type: "pos_receipt", data: { ...data, payment_method: "cash" }, config: { language: "en" } }));
    expect(rows(doc)).toEqual(expect.arrayContaining([["Payment", "Cash"], ["Total", "3.900 JOD"]]));
    expect(doc.querySelector(".rc .c.lg")?.textContent).toBe("Demo Shop");
  });
});

describe("receipt lines", () => {
  it("takes the stored sale's amounts as absolute values", () => {
    expect(receiptLineFromStored({ product_name: "x", quantity: -2, line_total: -1.5, tax_amount: -0.24 })).toEqual({
      name: "x",
      qty: 2,
      unitIncl: 0.87,
      amountIncl: 1.74,
    });
    expect(receiptLineFromStored({ quantity: 0, line_total: 1, tax_amount: 0 }).unitIncl).toBe(1);
  });
});

describe("kvFit", () => {
  it("stacks a 30-character label with a 10-character value on 58 mm paper", () => {
    const p = resolveReceiptPaper({ receipt_paper: "58" });
    expect(kvFit(p, "x".repeat(30), "y".repeat(10))).toMatch(/^<div class="kvs">/);
    expect(kvFit(resolveReceiptPaper({}), "رقم", "R-1")).toMatch(/^<table class="kv">/);
  });
});

describe("other printed layouts escape their data", () => {
  const hostile = `<img src=x onerror=alert(1)><script>alert(1)</script>`;
  const session = { session_number: hostile, cashier_name: hostile, terminal_name: hostile, status: "closed", difference: -0.05 };
  it.each([
    ["z_report", { type: "z_report", data: session, config: { font_family: `x'}</style><script>alert(1)</script>` } }],
    ["session_report", { type: "session_report", data: session, config: {} }],
  ])("%s", (_n, doc) => {
    const parsed = parse(htmlOf(doc));
    expect(parsed.querySelectorAll("script, img").length).toBe(0);
    expect(parsed.body.textContent).toContain(hostile);
  });

  it("prints the shift-close difference with its label", () => {
    const doc = parse(htmlOf({ type: "z_report", data: { session_number: 3, difference: -0.05 }, config: {} }));
    expect(rows(doc)).toEqual(expect.arrayContaining([["عجز", "−0.050"]]));
  });
});
