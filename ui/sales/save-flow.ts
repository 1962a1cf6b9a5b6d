// Save and issue of a sales document as one pure state machine. The outcome
// of each request can be uncertain (a cut connection), so the machine keeps
// what the server is known, or may be known, to hold:
//  - once a create may have landed, the next press repeats it with the same
//    id (replayed, not doubled); when the id is already taken by this form's
//    earlier create, the document is updated instead — never a second one;
//  - after the create answered, later presses update and issue that draft;
//  - the issue goes through the e-invoicing submission, which keeps its
//    request id across a cut connection, so a retry gives one number and one
//    entry; what its outcome means for the form is decided by `endingOf`.
import { errorText } from "../api/errors";
import { classifyJoFotaraError, NO_REASON_AR, UNKNOWN_KINDS } from "../einvoicing/problems";

export type Phase = "new" | "maybe_created" | "saved" | "issued";

export interface FlowState {
  phase: Phase;
}

export type Intent = "draft" | "issue";

export type Step = { kind: "create"; isDraft: boolean } | { kind: "update" } | { kind: "issue" };

export type FlowEvent =
  | { type: "created"; issued: boolean }
  | { type: "create_failed"; uncertain: boolean }
  | { type: "create_exists" }
  | { type: "updated" }
  | { type: "update_failed" }
  | { type: "issued" }
  | { type: "issue_failed" };

export function startFlow(phase: Phase = "new"): FlowState {
  return { phase };
}

/**
 * Whether the create itself issues the document. A linked company's
 * documents never do: they are saved as drafts and then issued through the
 * e-invoicing submission, so every answer of the national system (and every
 * cut connection on the way to it) is read in one place.
 */
export function issuesOnCreate(kind: "invoice" | "credit_note" | "quote", paymentType: string, linked: boolean): boolean {
  if (linked || kind === "quote") return false;
  return kind === "credit_note" || paymentType !== "credit";
}

/**
 * The next request towards an intent, or null when it is reached. `direct` is
 * a document the create issues itself (a cash or bank sale, a credit note);
 * `updated` says the current press already sent its changes; `editable` is
 * false for a document the server does not change once saved (a credit
 * note): its saved draft is issued as it is.
 */
export function nextStep(s: FlowState, intent: Intent, direct: boolean, updated: boolean, editable = true): Step | null {
  switch (s.phase) {
    case "new":
    case "maybe_created":
      return { kind: "create", isDraft: intent === "draft" || !direct };
    case "saved":
      if (!updated && editable) return { kind: "update" };
      return intent === "issue" ? { kind: "issue" } : null;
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
    case "issued":
      return { ...s, phase: "issued" };
    case "issue_failed":
      // Refused, unanswered or cut: the server keeps the draft (numbered once it went out).
      return s;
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
  editable = true,
): Promise<FlowRun> {
  let s = start;
  let updated = false;
  let value: unknown = undefined;
  const steps: Step["kind"][] = [];
  for (let guard = 0; guard < 6; guard++) {
    const step = nextStep(s, intent, direct, updated, editable);
    if (!step) return { state: s, ok: true, error: null, value, steps };
    steps.push(step.kind);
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
    s = reduce(s, step.kind === "create" ? { type: "create_failed", uncertain: r.uncertain } : step.kind === "update" ? { type: "update_failed" } : { type: "issue_failed" });
    onState(s);
    return { state: s, ok: false, error: r.error, value, steps };
  }
  return { state: s, ok: false, error: new Error("save flow did not settle"), value, steps };
}

export interface EndingContext {
  kind: "invoice" | "credit_note" | "quote";
  /** The document existed before the form opened. */
  editing: boolean;
  /** An issued document under edit. */
  issuedEdit: boolean;
  /** False for a document the server does not change once saved (a credit note). */
  editable: boolean;
}

/** What the form does after a press: open the document's page with a toast, or stay and show the failure. */
export type Ending = { type: "open"; tone: "success" | "error"; text: string } | { type: "stay"; text: string | null };

export const UNKNOWN_KEPT_AR = "لم نعرف إن وصلت الفاتورة إلى الفوترة الوطنية — حُفظت مسودة بالرقم نفسه. تحقق من بوابة الضريبة قبل إعادة الإرسال.";

export function rejectedKeptText(firstReason: string | undefined): string {
  const reason = firstReason ?? NO_REASON_AR.replace(/\.$/, "");
  return `رفضت الفوترة الوطنية الفاتورة: ${reason} — بقيت مسودة بالرقم نفسه لتصحيحها وإعادة إرسالها.`;
}

function successText(run: FlowRun, ctx: EndingContext): string {
  const out = (run.value ?? {}) as { invoice_reference?: string | null; quote_reference?: string | null };
  const ref = out.invoice_reference ?? "";
  const issued = run.state.phase === "issued";
  if (ctx.kind === "quote") return "حُفظ عرض السعر " + (out.quote_reference ?? "");
  if (ctx.kind === "credit_note") return issued ? "صدر الإشعار " + ref : "حُفظت مسودة الإشعار";
  if (ctx.issuedEdit) return "حُفظت التعديلات";
  return issued ? "صدرت الفاتورة " + ref : "حُفظت المسودة";
}

/**
 * The end of one press. A refused or unanswered issue leaves a numbered
 * draft: the document's page opens (it offers the fix and the guarded
 * retry), except that a refusal while editing keeps the form open to correct
 * it. Other failures stay in the form with their panel, unless the saved
 * draft can no longer be changed from here.
 */
export function endingOf(run: FlowRun, ctx: EndingContext): Ending {
  if (run.ok) return { type: "open", tone: "success", text: successText(run, ctx) };
  if (run.steps[run.steps.length - 1] !== "issue") return { type: "stay", text: null };
  const problem = classifyJoFotaraError(run.error);
  if (problem?.kind === "rejected") {
    const text = rejectedKeptText(problem.reasons[0]);
    return ctx.editing && ctx.editable ? { type: "stay", text } : { type: "open", tone: "error", text };
  }
  if (problem && UNKNOWN_KINDS.has(problem.kind)) return { type: "open", tone: "error", text: UNKNOWN_KEPT_AR };
  if (!ctx.editable) return { type: "open", tone: "error", text: successText({ ...run, ok: true }, ctx) + " — " + errorText(run.error) };
  return { type: "stay", text: null };
}
