import { describe, expect, it } from "vitest";
import { buildView, companyPhone, currencyLabel } from "./shared-document";

const company = { name_ar: "شركة الندى", country_code: "JO", print_settings: {} };
const item = (over: object = {}) => ({ description: "خدمة", quantity: 2, unit_price: 5, tax_rate: 16, discount_amount: 0, line_total: 10, tax_amount: 1.6, ...over });

describe("shared document view", () => {
  it("titles a credit note and gives a Jordanian one with a QR the note-form approval", () => {
    const v = buildView({ invoice: { type: "credit_note", invoice_number: 4, qr_code_url: "QR", subtotal: 10, tax_amount: 1.6, total: 11.6 }, company, items: [item()] });
    expect(v.title).toBe("إشعار دائن");
    expect(v.reference).toBe("#4");
    expect(v.approval).toBe("هذا الإشعار مصدر ومتوافق مع نظام الفوترة الوطني الأردني وموثّق ضريبياً.");
    expect(v.fileName).toBe("شركة الندى - إشعار دائن #4");
  });

  it("computes line amounts from price and rate without discounts, from stored amounts with one", () => {
    const plain = buildView({ invoice: { subtotal: 10, tax_amount: 1.6, total: 11.6 }, company, items: [item({ line_total: 9, tax_amount: 1 })] });
    expect(plain.columns).not.toContain("الخصم");
    expect(plain.rows[0].amount).toBe("11.600 د.أ");
    const discounted = buildView({
      invoice: { subtotal: 19, tax_amount: 3.04, total: 22.04 },
      company,
      items: [item({ line_total: 9, tax_amount: 1.44, discount_amount: 1 }), item()],
    });
    expect(discounted.columns).toContain("الخصم");
    expect(discounted.rows.map((r) => r.amount)).toEqual(["10.440 د.أ", "11.600 د.أ"]);
    expect(discounted.totals[0]).toEqual(["الإجمالي قبل الخصم", "20.000 د.أ"]);
  });

  it("lays a thermal quote out in four columns", () => {
    const v = buildView({ quote: { quote_reference: "Q-1", subtotal: 10, tax_amount: 1.6, total: 11.6 }, company: { ...company, print_settings: { quote: { paper_size: "thermal80" } } }, items: [item()] });
    expect(v.thermal).toBe(true);
    expect(v.columns).toEqual(["البيان", "الكمية", "السعر", "الإجمالي"]);
    expect(v.approval).toBeNull();
  });

  it.each([["jd", undefined, "د.أ"], ["", "JOD", "د.أ"], ["USD", undefined, "USD"], [undefined, undefined, "د.أ"]])(
    "currency %j %j is %s",
    (symbol, currency, label) => expect(currencyLabel(symbol, currency)).toBe(label),
  );

  it("writes a doubled dial prefix once", () => {
    expect(companyPhone("+962 +962 791234567")).toBe("+962 791234567");
    expect(companyPhone("+962791234567")).toBe("+962791234567");
  });
});
