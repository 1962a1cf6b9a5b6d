import { describe, expect, it } from "vitest";
import {
  blankLine,
  blockingChecks,
  buildLinePayload,
  clampToCap,
  creditCap,
  invoiceBody,
  linesForCredit,
  newForm,
  restoreForm,
  totalsOf,
  withCreditQuantity,
  withCustomer,
  withIssueDate,
  type CheckContext,
  type DocumentLine,
  type FormState,
} from "./document-form";
import { exactPick, matchHint, normalForm, pickerOptions, rawForm, type CatalogProduct } from "./product-match";

const TODAY = "2026-03-10";
const line = (over: Partial<DocumentLine>): DocumentLine => ({ ...blankLine(16), description: "بند", quantity: 1, unit_price: 10, ...over });
const form = (over: Partial<FormState> = {}): FormState => ({ ...newForm("invoice", TODAY), customer: { id: "c1", name: "عميل" }, ...over });
const ctx = (over: Partial<CheckContext> = {}): CheckContext => ({ kind: "invoice", registered: true, isNew: true, catalog: [], creditRoom: null, locked: false, ...over });

describe("opening and dates", () => {
  it("a new invoice is due after the customer's terms, a quote after 30 days", () => {
    expect(newForm("invoice", TODAY, { customer: { id: "c", name: "x", payment_terms: 14 } })).toMatchObject({ dueDays: 14, dueDate: "2026-03-24" });
    expect(newForm("invoice", TODAY, { customer: { id: "c", name: "x", payment_terms: 20 } })).toMatchObject({ dueDays: "custom", dueDate: "2026-03-30" });
    expect(newForm("quote", TODAY, { customer: { id: "c", name: "x", payment_terms: 7 } })).toMatchObject({ dueDate: "2026-04-09" });
  });

  it("moving the issue date moves the due date unless custom; a customer brings its terms", () => {
    const f = newForm("invoice", TODAY);
    expect(withIssueDate(f, "2026-03-20").dueDate).toBe("2026-04-19");
    expect(withIssueDate({ ...f, dueDays: "custom", dueDate: "2026-05-01" }, "2026-03-20").dueDate).toBe("2026-05-01");
    expect(withCustomer(f, { id: "c", name: "x", payment_terms: 7 }, "invoice")).toMatchObject({ dueDays: 7, dueDate: "2026-03-17" });
  });

  it("a restored draft keeps its discount and reads the type as debit note only when stored so", () => {
    const fallback = newForm("invoice", TODAY);
    const r = restoreForm({ ...form(), invoiceType: "weird", docDisc: undefined }, fallback)!;
    expect(r.invoiceType).toBe("standard");
    expect(r.docDisc).toEqual({ type: "percent", value: null });
    expect(restoreForm({ ...form(), invoiceType: "debit_note" }, fallback)!.invoiceType).toBe("debit_note");
    expect(restoreForm("junk", fallback)).toBeNull();
  });
});

describe("blocking checks", () => {
  const goods: CatalogProduct = { id: "p1", name_ar: "سكر أبيض", code: "S1", barcode: "6251", track_stock: true };
  const cases: Array<[string, Partial<FormState>, Partial<CheckContext>, string]> = [
    ["no lines", { lines: [blankLine(16)] }, {}, "أضف بنداً واحداً على الأقل"],
    ["a line without a price", { lines: [line({ unit_price: "" })] }, {}, "أكمل بيانات البنود المعلّمة"],
    ["a zero quantity", { lines: [line({ quantity: 0 })] }, {}, "أكمل بيانات البنود المعلّمة"],
    ["a discount above the line", { lines: [line({ disc_type: "amount", disc_value: 11 })] }, {}, "البند 1: الخصم (11.000) أكبر من قيمة البند (10.000)"],
    ["cash sale without an account", { paymentType: "cash" }, {}, "اختر الصندوق أو الحساب البنكي"],
    ["credit sale without a customer", { customer: null }, {}, "اختر العميل — البيع الآجل يحتاج حساب عميل"],
    ["quote without a customer", { customer: null }, { kind: "quote" }, "اختر العميل"],
    ["due before issue", { dueDays: "custom", dueDate: "2026-03-01" }, {}, "تاريخ الاستحقاق قبل تاريخ الإصدار — غيّره"],
    ["a locked date", {}, { locked: true }, "تاريخ المستند داخل فترة مقفلة — غيّره"],
    [
      "two lines of one service with a period",
      { lines: [line({ product_id: "s", selected_period: "m" }), line({ product_id: "s", selected_period: "y" })] },
      {},
      "اخترت فترة اشتراك لبندين من الخدمة نفسها — اجعلها بنداً واحداً بالكمية المطلوبة",
    ],
    [
      "an unlinked line that names a stocked product",
      { lines: [line({}), line({ description: "سُكّر ابيض" })] },
      { catalog: [goods] },
      "البند 2 غير مربوط بمنتج، ووصفه يطابق «سكر أبيض» — اضغط «ربط بالصنف» تحت البند حتى يُخصم من المخزون، أو «لا، سطر يدوي» إن كان بنداً بدون منتج.",
    ],
    ["credit note above its room", { lines: [line({ unit_price: 100 })] }, { kind: "credit_note", creditRoom: { remaining: 50, returnable: null } }, "قيمة الإشعار أكبر من المتاح (50.000)"],
  ];
  it.each(cases)("%s", (_n, over, c, message) => {
    expect(blockingChecks(form(over), ctx(c)).messages).toContain(message);
  });

  it("a complete invoice passes; a manual line naming a product passes too", () => {
    const goods2: CatalogProduct = { id: "p1", name_ar: "سكر", track_stock: true };
    expect(blockingChecks(form({ lines: [line({ description: "سكر", manual: true })] }), ctx({ catalog: [goods2] })).messages).toEqual([]);
  });
});

describe("totals and payload", () => {
  it("three lines and a document discount: tax per line in whole fils, the total the server computes", () => {
    const f = form({
      lines: [line({ unit_price: 10, quantity: 3 }), line({ unit_price: 2.5, quantity: 2 }), line({ unit_price: 7.333, quantity: 1, tax_rate: 0 })],
      docDisc: { type: "amount", value: 5 },
    });
    const t = totalsOf(f, "invoice", true);
    expect(t.gross).toBe(42.333);
    expect(t.subtotal).toBe(37.333);
    expect(t.discount).toBe(5);
    expect(t.total).toBeCloseTo(37.333 + t.tax, 6);
    expect(t.lines.reduce((s, l) => s + l.tax, 0)).toBeCloseTo(t.tax, 9);
  });

  it("line payload: zero rate takes a category, a removed discount is cleared on edit, units capped", () => {
    const f = form({ lines: [line({ tax_rate: 0, unit: "  " + "x".repeat(40) }), blankLine(16), line({ product_id: "p", disc_value: 10 })] });
    const sent = buildLinePayload(f, { kind: "invoice", registered: true, editing: true, showUnit: true });
    expect(sent).toHaveLength(2);
    expect(sent[0]).toMatchObject({ tax_category: "exempt", discount: null, unit: "x".repeat(30) });
    expect(sent[1]).toMatchObject({ product_id: "p", discount: { type: "percent", value: 10 }, unit: null });
    expect(buildLinePayload({ ...f, locale: "export" }, { kind: "invoice", registered: true, editing: false, showUnit: false })[0]).toMatchObject({ tax_category: "zero_rated" });
  });

  it("create body: cash sale carries its account and no due date; the edit body has no id, type or is_draft", () => {
    const opts = { kind: "invoice" as const, registered: true, editing: false, showUnit: false, isDraft: false, multiWarehouse: false, useWarehouse: false };
    const cash = invoiceBody(form({ paymentType: "cash", cashAccount: "1110", lines: [line({})] }), opts);
    expect(cash).toMatchObject({ payment_type: "cash", cash_account_id: "1110", is_draft: false });
    expect(cash).not.toHaveProperty("due_date");
    const edit = invoiceBody(form({ lines: [line({})] }), { ...opts, editing: true });
    expect(edit).not.toHaveProperty("id");
    expect(edit).not.toHaveProperty("is_draft");
    expect(edit.due_date).toBe("2026-04-09");
  });
});

describe("credit notes", () => {
  const orig = [
    { id: "l1", product_id: "p1", description: "أ", quantity: 3, unit_price: 10, tax_rate: 16, discount_amount: 3 },
    { id: "l2", product_id: "p2", description: "ب", quantity: 2, unit_price: 5, tax_rate: 16 },
  ];

  it("an original discount of 3.000 on 3 units, reduced to 1 unit, is 1.000", () => {
    const { lines } = linesForCredit(orig, null);
    expect(lines[0]).toMatchObject({ orig_id: "l1", disc_type: "amount", disc_value: 3 });
    expect(withCreditQuantity(lines[0], 1).disc_value).toBe(1);
    expect(withCreditQuantity(lines[0], 5).disc_value).toBe(3);
  });

  it("restocking cuts lines to what is returnable and drops what was fully returned", () => {
    const room = { remaining: 40, returnable: new Map([["p1", 2], ["p2", 0]]) };
    const { lines, dropped } = linesForCredit(orig, room);
    expect(dropped).toBe(true);
    expect(lines.map((l) => [l.product_id, l.quantity])).toEqual([["p1", 2]]);
  });

  it("a quantity raised above its cap is clamped to the cap, shared with the other lines of the product", () => {
    const room = { remaining: 40, returnable: new Map([["p1", 3]]) };
    const a = { ...linesForCredit(orig, null).lines[0], quantity: 1 };
    const b = { ...a, key: "other", quantity: 5 };
    expect(creditCap(b, [a, b], room)).toBe(2);
    expect(clampToCap(b, [a, b], room).quantity).toBe(2);
  });

  it("a product not on the original or above the returnable blocks", () => {
    const room = { remaining: 1000, returnable: new Map([["p1", 1]]) };
    const f = form({ lines: [line({ product_id: "p1", product_name: "أ", quantity: 2 }), line({ product_id: "zz", product_name: "غريب" })] });
    const m = blockingChecks(f, ctx({ kind: "credit_note", creditRoom: room })).messages;
    expect(m.some((x) => x.includes("الكمية المرتجعة من «أ» (2) أكبر من المتاح للإرجاع (1)") || x.includes("«غريب» غير موجود في الفاتورة الأصلية"))).toBe(true);
  });
});

describe("product matching", () => {
  const products: CatalogProduct[] = [
    { id: "a", name_ar: "قهوة تركية", code: "C-1", barcode: "111" },
    { id: "b", name_ar: "قهوة عربية", code: "C-2", barcode: "222" },
    { id: "c", name: "Tea", code: "T1", barcode: "111" },
    { id: "d", name_ar: "شاي", code: "X", is_active: false },
  ];
  it("normal and raw forms", () => {
    expect(normalForm("  إِسْمُ  الـمُنتَج-٣ ")).toBe("اسم المنتج 3");
    expect(normalForm("مدرسة إلى")).toBe("مدرسه الي");
    expect(rawForm("\t٦٢٥١\n")).toBe("6251");
  });
  it("exact pick: one barcode wins, two give none, then the code", () => {
    expect(exactPick(products, "222")?.id).toBe("b");
    expect(exactPick(products, "111")).toBeNull();
    expect(exactPick(products, "c-1")?.id).toBe("a");
    expect(exactPick(products, "X")).toBeNull();
  });
  it("ranking puts the exact pick first and never offers inactive products", () => {
    expect(pickerOptions(products, "قهوة").slice(0, 2).map((p) => p.id)).toEqual(["a", "b"]);
    expect(pickerOptions(products, "222")[0].id).toBe("b");
    expect(pickerOptions(products, "شاي").map((p) => p.id)).not.toContain("d");
  });
  it("the hint needs stocked goods and a clear winner", () => {
    const stocked = products.map((p) => ({ ...p, track_stock: true }));
    expect(matchHint("قهوه تركيه", stocked)?.id).toBe("a");
    expect(matchHint("قهوه تركيه", products)).toBeNull();
    expect(matchHint("قهوة", stocked)).toBeNull();
  });
});
