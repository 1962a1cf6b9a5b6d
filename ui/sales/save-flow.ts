// Save and issue of a sales document as one pure state machine. The outcome
// of each request can be uncertain (a cut connection), so the machine keeps
// what the server is known, or may be known, to hold:
//  - once a create may have landed, the next press repeats it with the same
//    id (replayed, not doubled); when the id is already taken by this form's
//    earlier create, the document is updated instead — never a second one;
//  - after the create answered, later presses update and issue that draft;
//  - an issue keeps its request id until it is known to have failed, so a
//    retry after a cut connection gives one number and one entry.
import { newId } from "../api/ids";

export type Phase = "new" | "maybe_created" | "saved" | "issued";

export interface FlowState {
  phase: Phase;
  /** The issue's request id while its outcome is unknown. */
  issueRequestId: string | null;
}

export type Intent = "draft" | "issue";

export type Step = { kind: "create"; isDraft: boolean } | { kind: "update" } | { kind: "issue"; requestId: string };

export type FlowEvent =
  | { type: "created"; issued: boolean }
  | { type: "create_failed"; uncertain: boolean }
  | { type: "create_exists" }
  | { type: "updated" }
  | { type: "update_failed" }
  | { type: "issue_started"; requestId: string }
  | { type: "issued" }
  | { type: "issue_failed"; uncertain: boolean };

export function startFlow(phase: Phase = "new"): FlowState {
  return { phase, issueRequestId: null };
}

/**
 * The next request towards an intent, or null when it is reached. `direct` is
 * a document the create issues itself (a cash or bank sale, a credit note);
 * `updated` says the current press already sent its changes.
 */
export function nextStep(s: FlowState, intent: Intent, direct: boolean, updated: boolean): Step | null {
  switch (s.phase) {
    case "new":
    case "maybe_created":
      return { kind: "create", isDraft: intent === "draft" || !direct };
    case "saved":
      if (!updated) return { kind: "update" };
      return intent === "issue" ? { kind: "issue", requestId: s.issueRequestId ?? newId() } : null;
    case "issued":
      // An issued document under edit only saves its changes.
      return intent === "draft" && !updated ? { kind: "update" } : null;
  }
}

export function reduce(s: FlowState, e: FlowEvent): FlowState {
  switch (e.type) {
    case "created":
      return { ...s, phase: e.issued ? "issued" : "saved" };
    case "create_failed":
      // A refused create stored nothing, unless an earlier attempt may have.
      if (e.uncertain) return { ...s, phase: "maybe_created" };
      return s;
    case "create_exists":
      return { ...s, phase: "saved" };
    case "updated":
    case "update_failed":
      return s;
    case "issue_started":
      return { ...s, issueRequestId: e.requestId };
    case "issued":
      return { ...s, phase: "issued", issueRequestId: null };
    case "issue_failed":
      return e.uncertain ? s : { ...s, issueRequestId: null };
  }
}

export type StepResult = { ok: true; issued?: boolean; value?: unknown } | { ok: false; error: unknown; uncertain: boolean; exists?: boolean };

export interface FlowRun {
  state: FlowState;
  ok: boolean;
  error: unknown;
  /** What the last successful request answered. */
  value: unknown;
  /** The steps that ran, in order. */
  steps: Step["kind"][];
}

/** Runs the steps of one press until the intent is reached or a step fails. */
export async function runFlow(
  start: FlowState,
  intent: Intent,
  direct: boolean,
  exec: (step: Step, state: FlowState) => Promise<StepResult>,
  onState: (s: FlowState) => void = () => {},
): Promise<FlowRun> {
  let s = start;
  let updated = false;
  let value: unknown = undefined;
  const steps: Step["kind"][] = [];
  for (let guard = 0; guard < 6; guard++) {
    const step = nextStep(s, intent, direct, updated);
    if (!step) return { state: s, ok: true, error: null, value, steps };
    steps.push(step.kind);
    if (step.kind === "issue") {
      s = reduce(s, { type: "issue_started", requestId: step.requestId });
      onState(s);
    }
    const r = await exec(step, s);
    if (r.ok) {
      value = r.value ?? value;
      if (step.kind === "create") {
        s = reduce(s, { type: "created", issued: r.issued === true });
        // The create carried this press's changes.
        updated = true;
      } else if (step.kind === "update") {
        s = reduce(s, { type: "updated" });
        updated = true;
      } else s = reduce(s, { type: "issued" });
      onState(s);
      continue;
    }
    if (step.kind === "create" && r.exists) {
      s = reduce(s, { type: "create_exists" });
      onState(s);
      continue;
    }
    s = reduce(s, step.kind === "create" ? { type: "create_failed", uncertain: r.uncertain } : step.kind === "update" ? { type: "update_failed" } : { type: "issue_failed", uncertain: r.uncertain });
    onState(s);
    return { state: s, ok: false, error: r.error, value, steps };
  }
  return { state: s, ok: false, error: new Error("save flow did not settle"), value, steps };
}
