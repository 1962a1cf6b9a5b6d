// What the national system needs before the document editor may issue a
// linked company's document: no line without a price, and for a credit note
// an original the system accepted. Saving a draft is never held back here.
import { round3 } from "../sales/money";
import { ORIGINAL_PENDING_BLOCK_AR, originalAcceptance, zeroPriceMessage, type EinvDocument } from "./rules";

export const CREDIT_ORIGINAL_BLOCK_AR = "لا يمكن إصدار الإشعار: الفاتورة الأصلية لم تُقبل في الفوترة الوطنية — أرسلها أولاً، أو احفظ الإشعار مسودة.";

export const CONFIRM_TITLE_AR = "إصدار وإرسال للفوترة الوطنية";
export const CONFIRM_TEXT_AR = "سيُرقَّم المستند ويُرسل للفوترة الوطنية ولا يمكن تعديله بعد القبول";
export const CONFIRM_KEPT_AR = "إن رُفض أو لم يصل الرد يبقى مسودة مرقَّمة تفتحها لتصحيحها وإعادة إرسالها.";
export const ISSUE_AND_SEND_AR = "إصدار وإرسال";

export type EditorKind = "invoice" | "credit_note" | "quote";

export interface EditorLine {
  key: string;
  unit_price: number | "";
  /** Sent with the document (it has a description or a product). */
  counted: boolean;
}

export interface IssueBlock {
  /** The one message that stops issuing, or null. */
  message: string | null;
  /** Lines whose unit price rounds to 0 fils. */
  zeroLines: ReadonlySet<string>;
  /** A credit note's original the system has not accepted. */
  original: { id: string; ref: string; pending: boolean } | null;
}

const NO_BLOCK: IssueBlock = { message: null, zeroLines: new Set(), original: null };

export function issueBlock(p: {
  linked: boolean;
  kind: EditorKind;
  /** An issued document under edit: it is not sent again. */
  issuedEdit: boolean;
  lines: readonly EditorLine[];
  original?: (EinvDocument & { invoice_reference?: string | null }) | null;
}): IssueBlock {
  if (!p.linked || p.kind === "quote" || p.issuedEdit) return NO_BLOCK;
  const zero = new Set<string>();
  const numbers: number[] = [];
  p.lines.forEach((l, i) => {
    if (!l.counted || l.unit_price === "" || Math.abs(round3(l.unit_price)) >= 0.0005) return;
    zero.add(l.key);
    numbers.push(i + 1);
  });
  let original: IssueBlock["original"] = null;
  if (p.kind === "credit_note" && p.original) {
    // Only an approved original counts: a submitted one is still being processed.
    const state = originalAcceptance(p.original);
    if (state !== "accepted") original = { id: p.original.id, ref: p.original.invoice_reference ?? "", pending: state === "pending" };
  }
  const message = zeroPriceMessage(numbers) ?? (original ? (original.pending ? ORIGINAL_PENDING_BLOCK_AR : CREDIT_ORIGINAL_BLOCK_AR) : null);
  return { message, zeroLines: zero, original };
}

/** Issuing a document not yet numbered asks first when it goes to the national system. */
export function confirmsIssue(p: { linked: boolean; kind: EditorKind; issuedEdit: boolean; numbered: boolean }): boolean {
  return p.linked && p.kind === "invoice" && !p.issuedEdit && !p.numbered;
}

export function issueLabel(kind: EditorKind, linked: boolean): string {
  if (kind === "credit_note") return "إصدار الإشعار";
  return linked ? ISSUE_AND_SEND_AR : "إصدار";
}
