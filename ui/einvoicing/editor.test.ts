import { confirmsIssue, CREDIT_ORIGINAL_BLOCK_AR, issueBlock, type EditorKind, type EditorLine } from "./editor";
import { ORIGINAL_PENDING_BLOCK_AR } from "./rules";

const line = (key: string, unit_price: number | "", counted = true): EditorLine => ({ key, unit_price, counted });
const original = (status: string) => ({ id: "o1", invoice_reference: "INV-2026-000003", jofotara: { status } });

describe("issueBlock", () => {
  const priced = [line("a", 5)];
  it.each([
    ["unlinked: nothing held back", { linked: false, lines: [line("a", 0)] }, null, []],
    ["one zero-price line", { lines: [line("a", 5), line("b", 0)] }, "سعر الوحدة في السطر 2 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة.", ["b"]],
    ["several, numbered as the editor shows them", { lines: [line("a", 0.0004), line("x", "", false), line("c", 0)] }, "سعر الوحدة في الأسطر 1، 3 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل الأسعار ثم أرسل الفاتورة.", ["a", "c"]],
    ["half a fil rounds up to a price", { lines: [line("a", 0.0005)] }, null, []],
    ["a blank line is not sent", { lines: [line("a", 5), line("b", 0, false)] }, null, []],
    ["a quote is never sent", { kind: "quote" as EditorKind, lines: [line("a", 0)] }, null, []],
    ["an issued invoice under edit is not sent again", { issuedEdit: true, lines: [line("a", 0)] }, null, []],
    ["credit note on an approved original", { kind: "credit_note" as EditorKind, original: original("approved") }, null, []],
    ["credit note on a submitted original waits for approval", { kind: "credit_note" as EditorKind, original: original("submitted") }, ORIGINAL_PENDING_BLOCK_AR, []],
    ["credit note on a rejected original", { kind: "credit_note" as EditorKind, original: original("rejected") }, CREDIT_ORIGINAL_BLOCK_AR, []],
    ["credit note on an original never sent", { kind: "credit_note" as EditorKind, original: { id: "o1" } }, CREDIT_ORIGINAL_BLOCK_AR, []],
    ["zero-price lines are told first", { kind: "credit_note" as EditorKind, original: original("rejected"), lines: [line("a", 0)] }, "سعر الوحدة في السطر 1 صفر. نظام الفوترة لا يقبل سطراً بلا سعر — عدّل السعر ثم أرسل الفاتورة.", ["a"]],
  ])("%s", (_n, over, message, zero) => {
    const b = issueBlock({ linked: true, kind: "invoice", issuedEdit: false, lines: priced, ...over });
    expect(b.message).toBe(message);
    expect([...b.zeroLines]).toEqual(zero);
  });

  it("names the original not accepted, and whether it is only pending", () => {
    expect(issueBlock({ linked: true, kind: "credit_note", issuedEdit: false, lines: priced, original: original("rejected") }).original).toEqual({ id: "o1", ref: "INV-2026-000003", pending: false });
    expect(issueBlock({ linked: true, kind: "credit_note", issuedEdit: false, lines: priced, original: original("submitted") }).original?.pending).toBe(true);
  });
});

describe("confirmsIssue", () => {
  it.each([
    [{ linked: true, kind: "invoice", issuedEdit: false, numbered: false }, true],
    [{ linked: false, kind: "invoice", issuedEdit: false, numbered: false }, false],
    [{ linked: true, kind: "invoice", issuedEdit: false, numbered: true }, false],
    [{ linked: true, kind: "credit_note", issuedEdit: false, numbered: false }, false],
  ] as const)("%o → %s", (p, want) => {
    expect(confirmsIssue(p)).toBe(want);
  });
});
