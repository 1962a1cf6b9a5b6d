import { deriveInvoiceState, type InvoiceLike } from "../sales/invoice-state";
import {
  cardKind,
  cardText,
  isValidUuid,
  needsLinking,
  notesCarryOriginal,
  originalAcceptance,
  resendOffered,
  retryDeadline,
  canGuardedRetry,
  zeroPriceLines,
  zeroPriceMessage,
  type EinvDocument,
} from "./rules";

const TODAY = "2026-12-31";
const UUID = "3f2b8c1e-9a4d-4e2f-8b7c-1d2e3f4a5b6c";
const ZERO = "00000000-0000-0000-0000-000000000000";
const view = (d: EinvDocument) => deriveInvoiceState(d as InvoiceLike, TODAY);

describe("card and resend", () => {
  it.each<[string, EinvDocument, boolean, string, boolean]>([
    ["not linked", { id: "1", status: "issued" }, false, "not_linked", false],
    ["plain draft", { id: "1", status: "draft" }, true, "draft", false],
    ["approved", { id: "1", status: "issued", jofotara: { status: "approved" } }, true, "accepted", false],
    ["submitted is still pending", { id: "1", status: "issued", jofotara: { status: "submitted" } }, true, "pending", false],
    ["rejected numbered draft", { id: "1", status: "draft", invoice_reference: "INV-1", jofotara: { status: "rejected" } }, true, "rejected", true],
    ["issued, never sent", { id: "1", status: "issued" }, true, "not_sent", true],
    ["cancelled", { id: "1", status: "cancelled" }, true, "cancelled", false],
  ])("%s", (_n, doc, linked, kind, resend) => {
    const v = view(doc);
    expect(cardKind(v, linked)).toBe(kind);
    expect(resendOffered(v, linked, false)).toBe(resend);
  });

  it("an unknown outcome pending hides resend", () => {
    expect(resendOffered(view({ id: "1", status: "issued" }), true, true)).toBe(false);
  });

  it("a rejected card shows the stored error, else the default, then what became of the document", () => {
    const doc: EinvDocument = { id: "1", status: "draft", invoice_reference: "INV-1", jofotara: { status: "rejected", error: "الرقم الضريبي غير صحيح" } };
    expect(cardText("rejected", doc)).toBe("الرقم الضريبي غير صحيح عادت الفاتورة «مسودة مرقّمة» بالرقم نفسه، بلا قيد ولا رصيد حتى تُقبل.");
    expect(cardText("rejected", { ...doc, jofotara: { status: "rejected" } })).toMatch(/^رفضتها الفوترة الإلكترونية\. عادت/);
  });
});

describe("zero-price lines", () => {
  it("reads the original's price for copied lines and rounds to the fil", () => {
    const lines = [{ unit_price: 5 }, { unit_price: 5, original_unit_price: 0 }, { unit_price: 0.0004 }, { unit_price: 0.0005 }, { unit_price: "" }];
    expect(zeroPriceLines(lines)).toEqual([2, 3, 5]);
  });
  it.each([
    [[], null],
    [[2], "سعر الوحدة في السطر 2 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة."],
    [[1, 3], "سعر الوحدة في الأسطر 1، 3 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل الأسعار ثم أرسل الفاتورة."],
  ])("message for %j", (lines, text) => {
    expect(zeroPriceMessage(lines)).toBe(text);
  });
});

describe("guarded retry wait", () => {
  const now = Date.parse("2026-12-31T10:00:00Z");
  it("an attempt two minutes ago leaves about three minutes", () => {
    const deadline = retryDeadline(new Date(now - 120_000).toISOString(), null);
    expect(Math.ceil((deadline - now) / 1000)).toBe(180);
  });
  it("a later too-soon deadline wins, an earlier one does not", () => {
    const at = new Date(now - 120_000).toISOString();
    expect(retryDeadline(at, now + 400_000)).toBe(now + 400_000);
    expect(retryDeadline(at, now + 10_000)).toBe(now + 180_000);
  });
  it("an unreadable time holds nobody back beyond a too-soon answer", () => {
    expect(retryDeadline("not a date", null)).toBe(0);
    expect(retryDeadline(null, now + 5000)).toBe(now + 5000);
  });
  it.each([
    [{ confirmed: true, reason: "لم أجده", now, deadline: now, running: false }, true],
    [{ confirmed: false, reason: "لم أجده", now, deadline: now, running: false }, false],
    [{ confirmed: true, reason: "  ab  ", now, deadline: now, running: false }, false],
    [{ confirmed: true, reason: "x".repeat(301), now, deadline: now, running: false }, false],
    [{ confirmed: true, reason: "لم أجده", now, deadline: now + 1, running: false }, false],
    [{ confirmed: true, reason: "لم أجده", now, deadline: now, running: true }, false],
  ])("may retry %o: %s", (p, ok) => {
    expect(canGuardedRetry(p)).toBe(ok);
  });
});

describe("credit notes and their original", () => {
  it.each([
    [UUID, true],
    [UUID.toUpperCase(), true],
    [ZERO, false],
    ["3f2b8c1e9a4d4e2f8b7c1d2e3f4a5b6c", false],
    ["3f2b8c1e-9a4d-4e2f-8b7c-1d2e3f4a5b6", false],
    ["3f2b8c1e-9a4d-4e2f-8b7c-1d2e3f4a5b6g", false],
  ])("uuid %s valid: %s", (u, ok) => {
    expect(isValidUuid(u)).toBe(ok);
  });

  it.each([
    [`مرتجع الفاتورة: INV-2025-000123 [UUID: ${UUID}]`, true],
    [`الفاتورة:INV-9\n[UUID:${UUID}]`, true],
    [`الفاتورة: INV-2025-000123 [UUID: ${ZERO}]`, false],
    [`[UUID: ${UUID}]`, false],
    ["الفاتورة: INV-2025-000123", false],
    [null, false],
  ])("notes %j carry the original: %s", (notes, ok) => {
    expect(notesCarryOriginal(notes)).toBe(ok);
  });

  const cn = (over: Partial<EinvDocument>): EinvDocument => ({ id: "cn", type: "credit_note", status: "issued", ...over });
  it.each<[string, EinvDocument, boolean]>([
    ["issued, no original", cn({}), true],
    ["notes carry the original", cn({ notes: `الفاتورة: OLD-7 [UUID: ${UUID}]` }), false],
    ["notes carry the all-zero UUID", cn({ notes: `الفاتورة: OLD-7 [UUID: ${ZERO}]` }), true],
    ["has its original", cn({ original_invoice_id: "inv1" }), false],
    ["approved", cn({ jofotara: { status: "approved" } }), false],
    ["submitted is not yet accepted", cn({ jofotara: { status: "submitted" } }), true],
    ["plain draft", cn({ status: "draft" }), false],
    ["numbered draft", cn({ status: "draft", is_numbered_draft: true } as Partial<EinvDocument>), true],
    ["cancelled", cn({ status: "cancelled" }), false],
    ["company outside Jordan", cn({ company: { country_code: "AE" } }), false],
    ["no country means Jordan", cn({ company: { country_code: null } }), true],
    ["an invoice", { id: "i", type: "standard", status: "issued" }, false],
  ])("%s needs linking: %s", (_n, doc, needs) => {
    expect(needsLinking(doc, view(doc))).toBe(needs);
  });

  it.each([
    ["approved", "accepted"],
    ["submitted", "pending"],
    ["rejected", "not_accepted"],
    [undefined, "not_accepted"],
  ])("original with status %s is %s", (status, acceptance) => {
    expect(originalAcceptance({ jofotara: status === undefined ? undefined : { status } })).toBe(acceptance);
  });
});
