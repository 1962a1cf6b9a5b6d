import { blankLine, pickProduct, typeDescription } from "./document-form";
import { serviceDescription, servicePrice, subscriptionLines, withOptionValue, withPeriod } from "./document-form-service";

const HOSTING = {
  id: "p2",
  name_ar: "استضافة",
  price: 50,
  tax_rate: 16,
  service_periods: [
    { id: "m", name: "شهري", duration_months: 1, price: 5.25 },
    { id: "y", name: "سنوي", duration_months: 12, price: 60 },
  ],
  options: [
    { id: "disk", name: "المساحة", values: [{ id: "d1", value: "10 غ.ب", price_adjustment: 1.125 }, { id: "d2", value: "50 غ.ب", price_adjustment: 4 }] },
    { id: "sup", name: "الدعم", values: [{ id: "s1", value: "هاتفي", price_adjustment: 0.333 }] },
  ],
};
const TAX = { registered: true, defaultRate: 16 };
const picked = () => pickProduct(blankLine(16), HOSTING, TAX, false);

describe("service lines", () => {
  it.each([
    { what: "one time, no options", period: null, values: [] as Array<[string, string]>, price: 50, text: "استضافة" },
    { what: "a period", period: "y", values: [], price: 60, text: "استضافة - سنوي" },
    { what: "a period and two options", period: "m", values: [["disk", "d1"], ["sup", "s1"]], price: 6.708, text: "استضافة - شهري - (10 غ.ب, هاتفي)" },
    { what: "an option without a period", period: null, values: [["disk", "d2"]], price: 54, text: "استضافة - (50 غ.ب)" },
  ] as const)("$what", ({ period, values, price, text }) => {
    let l = withPeriod(picked(), period);
    for (const [o, v] of values) l = withOptionValue(l, o, v);
    expect(servicePrice(l)).toBe(price);
    expect(l.unit_price).toBe(price);
    expect(l.description).toBe(text);
    expect(serviceDescription(l)).toBe(text);
  });

  it("choosing the same value again removes it; another value of the option replaces it", () => {
    const once = withOptionValue(picked(), "disk", "d1");
    expect(withOptionValue(once, "disk", "d1").selected_options).toEqual({});
    expect(withOptionValue(once, "disk", "d2").selected_options).toEqual({ disk: "d2" });
  });

  it("typing keeps the product of a line with choices and unlinks one without", () => {
    expect(typeDescription(withPeriod(picked(), "y"), "نص").product_id).toBe("p2");
    expect(typeDescription(picked(), "نص").product_id).toBeNull();
  });

  it("one subscription per product with a period, the first line winning", () => {
    const a = withPeriod(picked(), "y");
    const b = withPeriod(picked(), "m");
    const once = withPeriod({ ...picked(), product_id: "p9" }, null);
    expect(subscriptionLines([once, a, b])).toEqual([{ product_id: "p2", period_id: "y" }]);
  });
});
