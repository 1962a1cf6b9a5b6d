import { describe, expect, it } from "vitest";
import { customerBody, customerProblems, emailProblem, phoneProblem, taxNumberProblem, EMAIL_AR, PHONE_AR, TAX_NUMBER_AR } from "./customer-rules";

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

  it("the name is required; empty texts are not checked", () => {
    expect(customerProblems({ name: " ", is_company: true, phone: "", tax_number: "" })).toEqual({ name: "اكتب اسم الشركة" });
    expect(customerProblems({ name: "x", is_company: false, phone: "", tax_number: "" })).toEqual({});
  });

  it("a new customer sends everything with nulls; an edit only what changed", () => {
    const f = { name: " الريان ", is_company: true, phone: "", tax_number: "١٢٣٤٥٦" };
    expect(customerBody(f, null, "id1")).toEqual({ id: "id1", name: "الريان", is_company: true, phone: null, tax_number: "123456" });
    expect(customerBody({ ...f, phone: "0791234567" }, { ...f, tax_number: "123456" }, "id1")).toEqual({ phone: "0791234567" });
  });
});
