import { einvCardData } from "./dashboard-card";
import { formFromSettings, isDirty, linkBody, linkStateText, saveBlocker, secretPlaceholder, secretStateText, type LinkSettings } from "./link-settings";
import { checkOutsideForm, missingText, newOutsideForm, outsideBody, outsideTotal, type OutsideForm } from "./outside-credit-note";

const TODAY = "2026-12-31";
const UUID = "3F2B8C1E-9A4D-4E2F-8B7C-1D2E3F4A5B6C";

function filled(over: Partial<OutsideForm> = {}): OutsideForm {
  return {
    ...newOutsideForm(TODAY, "k1", true),
    reference: " OLD-2025-17 ",
    uuid: ` ${UUID} `,
    customerName: "مؤسسة الريان",
    lines: [
      { key: "a", description: "مرتجع", quantity: "2", price: "1.5", rate: 16 },
      { key: "b", description: "", quantity: "1", price: "9", rate: 16 },
      { key: "c", description: "سطر بلا سعر", quantity: "1", price: "", rate: 0 },
    ],
    ...over,
  };
}

describe("outside credit note", () => {
  it("an empty form lists everything still missing, in order", () => {
    const f = newOutsideForm(TODAY, "k", true);
    f.refMode = "manual";
    f.post = false;
    expect(missingText(checkOutsideForm(f, TODAY).missing)).toBe(
      "أكمل: رقم الفاتورة الأصلية، معرّف الفاتورة الأصلية (UUID)، رقم الإشعار، العميل، بند واحد على الأقل، سبب عدم التسجيل في القيود (5 أحرف على الأقل)",
    );
  });

  it.each<[string, Partial<OutsideForm>, string]>([
    ["a reference with a space", { reference: "OLD 17" }, "reference"],
    ["the all-zero UUID", { uuid: "00000000-0000-0000-0000-000000000000" }, "uuid"],
    ["a UUID without dashes", { uuid: "3f2b8c1e9a4d4e2f8b7c1d2e3f4a5b6c" }, "uuid"],
    ["a date after today", { issueDate: "2027-01-01" }, "issueDate"],
    ["a reason of four letters", { post: false, noPostReason: " أربع " }, "noPostReason"],
    ["an original total of 0", { originalTotal: "0" }, "originalTotal"],
    ["a price finer than a fil", { lines: [{ key: "a", description: "مرتجع", quantity: "1", price: "1.2345", rate: 16 }] }, "lines"],
  ])("%s is refused", (_n, over, field) => {
    expect(checkOutsideForm(filled(over), TODAY).errors).toHaveProperty(field);
  });

  it("a complete form passes", () => {
    expect(checkOutsideForm(filled(), TODAY)).toEqual({ errors: {}, missing: [] });
  });

  it("the body: trimmed reference, lower-case UUID, automatic number, only full lines, posted by default", () => {
    expect(outsideBody(filled(), "req-1")).toEqual({
      client_request_id: "req-1",
      original_invoice_reference: "OLD-2025-17",
      original_invoice_uuid: UUID.toLowerCase(),
      credit_note_reference: "CN-OLD-2025-17",
      credit_note_type: "invoice",
      ref_mode: "auto",
      issue_date: TODAY,
      customer_name: "مؤسسة الريان",
      items: [{ description: "مرتجع", quantity: 2, unit_price: 1.5, tax_rate: 16 }],
    });
  });

  it("the body: manual number, a picked customer, the total when given, not posted with its reason", () => {
    const body = outsideBody(
      filled({ refMode: "manual", manualRef: " CN-77 ", customerId: "cu1", customerTax: "123", originalTotal: "٣٫٤٨", post: false, noPostReason: "  سُجّل يدوياً  ", noteType: "pos" }),
      "req-2",
    );
    expect(body).toMatchObject({ credit_note_reference: "CN-77", ref_mode: "manual", customer_id: "cu1", original_invoice_total: 3.48, post_to_books: false, no_post_reason: "سُجّل يدوياً", credit_note_type: "pos" });
    expect(body).not.toHaveProperty("customer_name");
    expect(body).not.toHaveProperty("customer_tax_number");
  });

  it("the total rounds once, to the fil, after summing", () => {
    const lines = [
      { key: "a", description: "x", quantity: "3", price: "0.3335", rate: 16 },
      { key: "b", description: "y", quantity: "1", price: "0.0005", rate: 0 },
    ];
    // 3 × 0.3335 × 1.16 = 1.16058, + 0.0005 = 1.16108 → 1.161
    expect(outsideTotal(lines)).toBe(1.161);
  });
});

describe("link settings", () => {
  const stored: LinkSettings = { status_available: true, linked: true, client_id: "cid", has_secret: true, environment: "testing", income_source_sequence: null };
  const none: LinkSettings = { status_available: true, linked: false, client_id: "", has_secret: false, environment: "testing" };
  const unknown: LinkSettings = { status_available: false, client_id: "cid" };

  it.each([
    [stored, "تم الحفظ — اتركه فارغاً للإبقاء عليه", "الربط مكتمل", "محفوظ"],
    [none, "الصق المفتاح السري هنا", "غير مربوطة", "غير محفوظ"],
    [{ ...none, client_id: "cid" }, "الصق المفتاح السري هنا", "ينقصه المفتاح السري", "غير محفوظ"],
    [unknown, "اتركه فارغاً للإبقاء على المحفوظ", "حالة المفتاح غير متاحة بعد", "غير معروف"],
  ])("%o", (s, placeholder, state, secret) => {
    expect(secretPlaceholder(s)).toBe(placeholder);
    expect(linkStateText(s)).toBe(state);
    expect(secretStateText(s)).toBe(secret);
  });

  it("changing the environment with a stored secret needs a new one", () => {
    const f = { ...formFromSettings(stored), environment: "production" as const };
    expect(saveBlocker(f, stored)).toMatch(/^غيّرت البيئة/);
    expect(saveBlocker({ ...f, secret: "new-secret" }, stored)).toBeNull();
    expect(saveBlocker({ ...formFromSettings(none), environment: "production" }, none)).toBeNull();
  });

  it("nothing changed is not dirty; a typed secret is", () => {
    expect(isDirty(formFromSettings(stored), stored)).toBe(false);
    expect(isDirty({ ...formFromSettings(stored), secret: " s " }, stored)).toBe(true);
    expect(isDirty({ ...formFromSettings(stored), clientId: "cid " }, stored)).toBe(false);
  });

  it("the secret is sent only when typed, and trimmed; an empty sequence is null", () => {
    expect(linkBody({ environment: "testing", clientId: " cid ", secret: "", incomeSource: "  " })).toEqual({ client_id: "cid", environment: "testing", income_source_sequence: null });
    expect(linkBody({ environment: "production", clientId: "cid", secret: " s3 ", incomeSource: " 17 " })).toEqual({
      client_id: "cid",
      environment: "production",
      income_source_sequence: "17",
      secret_key: "s3",
    });
  });
});

describe("dashboard card figures", () => {
  it("the raw block counts only approved as accepted; submitted is pending", () => {
    expect(einvCardData({ approved: 5, submitted: 2, rejected: 1, not_submitted: 3 })).toEqual({ connected: true, accepted: 5, pending: 2, rejected: 1, notSent: 3, lastRejected: null });
  });
  it("the flat form is taken as it is, with the last rejected document", () => {
    expect(einvCardData({ connected: false, accepted: 4, rejected: 1, not_sent: 0, last_rejected: { id: "i1", reference: "INV-9", reason_ar: "سبب" } })).toEqual({
      connected: false,
      accepted: 4,
      pending: 0,
      rejected: 1,
      notSent: 0,
      lastRejected: { id: "i1", reference: "INV-9", reason: "سبب" },
    });
  });
  it("no block, no card", () => {
    expect(einvCardData(undefined)).toBeNull();
  });
});
