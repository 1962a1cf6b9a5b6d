import { describe, expect, it } from "vitest";
import { shareMessage, whatsappNumber } from "./share";

describe("whatsappNumber", () => {
  it.each([
    ["0791234567", "962791234567"],
    ["00962 79 123 4567", "962791234567"],
    ["791234567", "962791234567"],
    ["٠٧٩١٢٣٤٥٦٧", "962791234567"],
    ["+962-79-123-4567", "962791234567"],
    ["", ""],
  ])("%s", (input, out) => expect(whatsappNumber(input)).toBe(out));
});

describe("shareMessage", () => {
  it("writes the greeting, the amount parts, the due date and the signature", () => {
    expect(
      shareMessage({ kind: "invoice", party: "أحمد ", title: "فاتورة INV-1", company: "متجر", total: "10.000", discount: "1.000", remaining: "4.000", dueDate: "01/02/2027" }),
    ).toBe(
      "مرحباً أحمد،\nمرفق لكم فاتورة INV-1 بقيمة 10.000 د.أ (بعد خصم 1.000 د.أ) — المتبقي 4.000 د.أ.\nتاريخ الاستحقاق: 01/02/2027\nشكراً لتعاملكم معنا — متجر",
    );
    expect(shareMessage({ kind: "pos_receipt", party: "سارة", title: "إيصال R-1", company: "متجر" })).toBe(
      "مرحباً سارة،\nمرفق لكم إيصال إيصال R-1.\nشكراً لتعاملكم معنا — متجر",
    );
  });
});
