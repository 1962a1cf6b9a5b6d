// The server refuses a transfer or a cheque action that would take a cash box
// or bank account below zero until the same body comes back with
// `confirm_negative` true; the user is asked first.
import { isApiError } from "../api/errors";

export const NEGATIVE_TITLE_AR = "سيصبح الرصيد سالباً";
export const NEGATIVE_QUESTION_AR = "هل تسجّل العملية رغم ذلك؟";
export const NEGATIVE_CONFIRM_AR = "نعم، سجّلها";
export const NEGATIVE_DECLINE_AR = "رجوع";

export function isNegativeBalance(e: unknown): boolean {
  return isApiError(e) && e.status === 409 && e.code === "confirm_negative";
}

/** A refused body waiting for the user's answer. */
export interface NegativeAsk {
  body: Record<string, unknown>;
  error: unknown;
}

/** The question to ask after `body` failed with `e`, or null when the failure is another one (a confirmed body is never asked again). */
export function negativeAsk(e: unknown, body: Record<string, unknown>): NegativeAsk | null {
  return isNegativeBalance(e) && !body.confirm_negative ? { body, error: e } : null;
}

/** The same body, confirmed. */
export function confirmedBody(body: Record<string, unknown>): Record<string, unknown> {
  return { ...body, confirm_negative: true };
}

/** The question, inside the dialog or form that sent the request. */
export function NegativeBalanceConfirm({ error, busy, onConfirm, onDecline }: { error: unknown; busy: boolean; onConfirm: () => void; onDecline: () => void }) {
  const detail = isApiError(error) ? error.detailAr : "";
  return (
    <div role="alertdialog" aria-label={NEGATIVE_TITLE_AR} className="acc-card">
      <h3>{NEGATIVE_TITLE_AR}</h3>
      <p>{detail}</p>
      <p>{NEGATIVE_QUESTION_AR}</p>
      <div className="inv-actions">
        <button type="button" className="button danger" disabled={busy} onClick={onConfirm}>
          {NEGATIVE_CONFIRM_AR}
        </button>
        <button type="button" className="button" disabled={busy} onClick={onDecline}>
          {NEGATIVE_DECLINE_AR}
        </button>
      </div>
    </div>
  );
}
