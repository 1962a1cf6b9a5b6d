import { describe, expect, it } from "vitest";
import { EMPTY_CUSTOMER, customerBody, customerProblems, emailProblem, phoneProblem, taxNumberProblem, EMAIL_AR, PAYMENT_TERMS_AR, PHONE_AR, TAX_NUMBER_AR, type CustomerFields } from "./customer-rules";

describe("customer checks", () => {
  it.each([
    ["a@b.jo", null],
    ["a b@c.jo", EMAIL_AR],
    ["a@b", EMAIL_AR],
  ])("email %s", (e, want) => expect(emailProblem(e)).toBe(want));
  it.each([
    ["123456", null],
    ["١٢٣٤٥٦٧", null],
    ["12345", TAX_NUMBER_AR],
    ["1234567890123456", TAX_NUMBER_AR],
    ["12345a", TAX_NUMBER_AR],
  ])("tax number %s", (t, want) => expect(taxNumberProblem(t)).toBe(want));
  it.each([
    ["+962 79-123-4567", null],
    ["0791234567", null],
    ["079+1234567", PHONE_AR],
    ["123456", PHONE_AR],
    ["12345678901234567", PHONE_AR],
  ])("phone %s", (p, want) => expect(phoneProblem(p)).toBe(want));

  const blank = (over: Partial<CustomerFields>): CustomerFields => ({ ...EMPTY_CUSTOMER, ...over });

  it("the name is required; empty texts are not checked; the tax number only for a company", () => {
    expect(customerProblems(blank({ name: " ", is_company: true }))).toEqual({ name: "اكتب اسم الشركة" });
    expect(customerProblems(blank({ name: "x", payment_terms: "" }))).toEqual({});
    expect(customerProblems(blank({ name: "x", email: "a@b", phone: "12", tax_number: "1", payment_terms: "3651" }))).toEqual({ email: EMAIL_AR, phone: PHONE_AR, payment_terms: PAYMENT_TERMS_AR });
    expect(customerProblems(blank({ name: "x", is_company: true, tax_number: "1" }))).toEqual({ tax_number: TAX_NUMBER_AR });
    expect(customerProblems(blank({ name: "x", contacts: [{ name: "", role: "", phone: "1", email: "b" }] }))).toEqual({ "contacts[0].phone": PHONE_AR, "contacts[0].email": EMAIL_AR });
  });

  it("a new customer sends everything with nulls and no limit as 0; an edit only what changed", () => {
    const f = blank({ name: " الريان ", is_company: true, tax_number: "١٢٣٤٥٦", national_id: "999", city: " عمّان " });
    expect(customerBody(f, null, "id1")).toEqual({
      id: "id1", name: "الريان", is_company: true, phone: null, tax_number: "123456", national_id: null, email: null, contact_person: null,
      address: null, city: "عمّان", website: null, notes: null, payment_terms: 30, credit_limit: 0, contacts: [],
    });
    const withMore = { ...f, opening_balance: -12.5, contacts: [{ name: " ليلى ", role: "", phone: "", email: "" }, { name: "", role: " ", phone: "", email: "" }] };
    expect(customerBody(withMore, null, "id1")).toMatchObject({ opening_balance: -12.5, contacts: [{ name: "ليلى", role: null, phone: null, email: null }] });
    const before = { ...f, tax_number: "123456" };
    expect(customerBody({ ...before, phone: "0791234567", credit_limit: 500 }, before, "id1")).toEqual({ phone: "0791234567", credit_limit: 500 });
    expect(customerBody({ ...before, city: "" }, before, "id1")).toEqual({ city: null });
    // The opening balance is never sent by an edit; an untouched contact list is not sent either.
    const listed = { ...before, contacts: [{ name: "ليلى", role: "", phone: "", email: "" }] };
    expect(customerBody({ ...listed, opening_balance: 5 }, listed, "id1")).toEqual({});
    // A company that becomes a person drops its tax number for the national id.
    expect(customerBody({ ...before, is_company: false }, before, "id1")).toEqual({ is_company: false, tax_number: null, national_id: "999" });
  });
});

describe("customer details on the customer page", () => {
  it("lists the filled details with the day count's plural, the person's national id and no empty rows", async () => {
    const { customerDetails } = await import("./CustomerDetailPage");
    expect(customerDetails({ id: "c", name: "سامي", is_company: false, national_id: "9981", phone: "", payment_terms: 11, credit_limit: 0, city: "عمّان" })).toEqual([
      ["الرقم الوطني", "9981"],
      ["العنوان", "عمّان"],
      ["مدة السداد", "11 يوماً"],
    ]);
    expect(customerDetails({ id: "c", name: "الريان", is_company: true, tax_number: "123456", payment_terms: 2, credit_limit: 1500 })).toEqual([
      ["الرقم الضريبي", "123456"],
      ["مدة السداد", "يومين"],
      ["سقف الائتمان", "1,500.000 د.أ"],
    ]);
  });
});
