import { describe, expect, it } from "vitest";
import { deriveInvoiceState, isDeletableDraft, payChipText, type InvoiceLike } from "./invoice-state";

const TODAY = "2026-03-10";

describe("deriveInvoiceState", () => {
  const cases: Array<[string, InvoiceLike, Partial<ReturnType<typeof deriveInvoiceState>>]> = [
    ["rejected draft without a reference is a plain draft", { status: "draft", jofotara: { status: "rejected" } }, { doc: "draft", ref: "مسودة", isDraftLabel: true, einv: "rejected" }],
    ["rejected draft with a reference is numbered", { status: "draft", invoice_reference: "INV-1", jofotara: { status: "rejected" } }, { doc: "draft_numbered", ref: "INV-1" }],
    ["credited without an amount has net 0", { status: "credited", total: 50 }, { doc: "credited", credited: 50, net: 0, posted: true }],
    ["remaining of 0.0004 counts as paid", { status: "issued", total: 10, paid_amount: 9.9996, due_date: "2026-04-01" }, { remaining: 0, pay: { kind: "paid" } }],
    ["due in exactly 7 days is due soon", { status: "issued", total: 10, due_date: "2026-03-17" }, { pay: { kind: "due_soon", days: 7 } }],
    ["due in 8 days is unpaid", { status: "issued", total: 10, due_date: "2026-03-18" }, { pay: { kind: "unpaid" } }],
    ["partly paid, due later", { status: "partially_paid", total: 10, paid_amount: 4, due_date: "2026-05-01" }, { pay: { kind: "partial" }, remaining: 6 }],
    ["past due", { status: "issued", total: 10, due_date: "2026-03-07" }, { pay: { kind: "overdue", days: 3 } }],
    ["overdue status without a due date", { status: "overdue", total: 10 }, { pay: { kind: "overdue", days: null } }],
    ["submitted is not accepted yet", { status: "issued", total: 10, jofotara: { status: "submitted" } }, { einv: "pending" }],
    ["approved is accepted", { status: "issued", total: 10, jofotara: { status: "approved" } }, { einv: "accepted" }],
    ["credit note has no remaining", { type: "credit_note", status: "issued", total: 5 }, { remaining: null, isCreditNote: true, pay: null }],
    ["cancelled is outside balances", { status: "cancelled", total: 5 }, { posted: false, remaining: null, einv: "not_sent" }],
    ["cheque pending while something remains", { status: "issued", total: 10, pending_cheque_amount: 3, due_date: "2026-09-01" }, { chequeNote: true }],
  ];
  it.each(cases)("%s", (_name, record, want) => {
    expect(deriveInvoiceState(record, TODAY)).toMatchObject(want);
  });
});

describe("chips", () => {
  it.each([
    [{ kind: "overdue", days: 1 } as const, "متأخرة يوم واحد"],
    [{ kind: "overdue", days: 2 } as const, "متأخرة يومين"],
    [{ kind: "overdue", days: 5 } as const, "متأخرة 5 أيام"],
    [{ kind: "overdue", days: 11 } as const, "متأخرة 11 يوماً"],
    [{ kind: "due_soon", days: 0 } as const, "تستحق اليوم"],
    [{ kind: "due_soon", days: 1 } as const, "تستحق غداً"],
    [{ kind: "due_soon", days: 2 } as const, "تستحق بعد يومين"],
    [{ kind: "due_soon", days: 6 } as const, "تستحق بعد 6 أيام"],
  ])("%o → %s", (pay, text) => expect(payChipText(pay)).toBe(text));

  it("only plain drafts with empty or DRAFT- references are deletable", () => {
    expect(isDeletableDraft({ status: "draft" })).toBe(true);
    expect(isDeletableDraft({ status: "draft", invoice_reference: "DRAFT-1" })).toBe(true);
    expect(isDeletableDraft({ status: "draft", invoice_reference: "INV-1", is_numbered_draft: true })).toBe(false);
    expect(isDeletableDraft({ status: "issued" })).toBe(false);
  });
});
