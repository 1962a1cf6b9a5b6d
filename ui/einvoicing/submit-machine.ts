// One submission to the national e-invoicing system (issue, resend, the
// guarded retry) as a pure state machine: one request at a time, and a
// request id that survives only a failure of transport, so that pressing again
// after a lost answer repeats the same request and the server recognises it.
import { classifyJoFotaraError, isTransportFailure, REFRESHING_KINDS, type JoFotaraProblem } from "./problems";

export const RETRY_REASON_MAX = 300;

export interface SubmissionBody {
  request_id: string;
  retry_unknown?: true;
  retry_reason?: string;
}

export interface SubmitAnswer {
  invoice_reference?: string | null;
  replayed?: boolean;
  [k: string]: unknown;
}

export type SubmitOutcome =
  | { ok: true; answer: SubmitAnswer }
  | { ok: false; error: unknown; problem: JoFotaraProblem | null; at: number };

export interface SubmitState {
  running: boolean;
  /** The request id a repeated press sends again (kept after a transport failure only). */
  keptRequestId: string | null;
  /** What is on the way now. */
  inFlight: SubmissionBody | null;
  last: SubmitOutcome | null;
}

export type SubmitEvent =
  | { type: "press"; freshId: string; retry?: { reason: string } }
  | { type: "answered"; answer: SubmitAnswer }
  | { type: "failed"; error: unknown; now: number };

export type SubmitEffect = { type: "send"; body: SubmissionBody } | { type: "refresh" };

export const INITIAL_SUBMIT: SubmitState = { running: false, keptRequestId: null, inFlight: null, last: null };

export function submissionBody(requestId: string, retry?: { reason: string }): SubmissionBody {
  if (!retry) return { request_id: requestId };
  const reason = retry.reason.trim().slice(0, RETRY_REASON_MAX);
  return reason === "" ? { request_id: requestId, retry_unknown: true } : { request_id: requestId, retry_unknown: true, retry_reason: reason };
}

export function submitTransition(state: SubmitState, event: SubmitEvent): { state: SubmitState; effects: SubmitEffect[] } {
  switch (event.type) {
    case "press": {
      if (state.running) return { state, effects: [] };
      // A guarded retry is a new attempt by the user's decision: never the old id.
      const requestId = event.retry ? event.freshId : (state.keptRequestId ?? event.freshId);
      const body = submissionBody(requestId, event.retry);
      return { state: { ...state, running: true, keptRequestId: requestId, inFlight: body }, effects: [{ type: "send", body }] };
    }
    case "answered": {
      if (!state.running) return { state, effects: [] };
      return { state: { running: false, keptRequestId: null, inFlight: null, last: { ok: true, answer: event.answer } }, effects: [{ type: "refresh" }] };
    }
    case "failed": {
      if (!state.running) return { state, effects: [] };
      const problem = classifyJoFotaraError(event.error);
      const kept = isTransportFailure(event.error) ? (state.inFlight?.request_id ?? null) : null;
      const effects: SubmitEffect[] = problem && REFRESHING_KINDS.has(problem.kind) ? [{ type: "refresh" }] : [];
      return { state: { running: false, keptRequestId: kept, inFlight: null, last: { ok: false, error: event.error, problem, at: event.now } }, effects };
    }
  }
}
