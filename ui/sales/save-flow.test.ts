import { describe, expect, it } from "vitest";
import { ApiError } from "../api/errors";
import { INITIAL_SUBMIT, submitTransition, type SubmitState } from "../einvoicing/submit-machine";
import {
  endingOf,
  issuesOnCreate,
  nextStep,
  reduce,
  runFlow,
  startFlow,
  UNKNOWN_KEPT_AR,
  type EndingContext,
  type FlowEvent,
  type FlowRun,
  type FlowState,
  type Phase,
  type Step,
  type StepResult,
} from "./save-flow";

describe("save flow transitions", () => {
  const s = (phase: Phase): FlowState => ({ phase });
  const cases: Array<[string, FlowState, FlowEvent, FlowState]> = [
    ["a created draft is saved", s("new"), { type: "created", issued: false }, s("saved")],
    ["a create that issued is issued", s("new"), { type: "created", issued: true }, s("issued")],
    ["a cut create may have landed", s("new"), { type: "create_failed", uncertain: true }, s("maybe_created")],
    ["a refused create stored nothing", s("new"), { type: "create_failed", uncertain: false }, s("new")],
    ["a refusal after a cut create keeps the doubt", s("maybe_created"), { type: "create_failed", uncertain: false }, s("maybe_created")],
    ["the id taken by the earlier create: update it", s("maybe_created"), { type: "create_exists" }, s("saved")],
    ["a failed issue leaves the saved draft", s("saved"), { type: "issue_failed" }, s("saved")],
    ["issued", s("saved"), { type: "issued" }, s("issued")],
  ];
  it.each(cases)("%s", (_n, from, e, to) => expect(reduce(from, e)).toEqual(to));

  it.each([
    ["new draft", s("new"), "draft", false, false, { kind: "create", isDraft: true }, true],
    ["new credit sale issue creates a draft first", s("new"), "issue", false, false, { kind: "create", isDraft: true }, true],
    ["new cash sale issues in the create", s("new"), "issue", true, false, { kind: "create", isDraft: false }, true],
    ["saved draft updates first", s("saved"), "issue", false, false, { kind: "update" }, true],
    ["saved and updated: issue", s("saved"), "issue", false, true, { kind: "issue" }, true],
    ["saved draft, draft intent, updated: done", s("saved"), "draft", false, true, null, true],
    ["issued under edit saves", s("issued"), "draft", false, false, { kind: "update" }, true],
    ["issued: never issued again", s("issued"), "issue", false, false, null, true],
    ["a saved credit note is issued as it is, never updated", s("saved"), "issue", false, false, { kind: "issue" }, false],
    ["a saved credit note, draft intent: nothing to send", s("saved"), "draft", false, false, null, false],
  ] as const)("%s", (_n, st, intent, direct, updated, want, editable) => {
    expect(nextStep(st, intent, direct, updated, editable)).toEqual(want);
  });

  it.each([
    ["cash sale", "invoice", "cash", false, true],
    ["credit sale", "invoice", "credit", false, false],
    ["credit note", "credit_note", "credit", false, true],
    ["quote", "quote", "credit", false, false],
    ["linked cash sale goes through the submission", "invoice", "bank", true, false],
    ["linked credit note goes through the submission", "credit_note", "cash", true, false],
  ] as const)("issues on create: %s", (_n, kind, payment, linked, want) => {
    expect(issuesOnCreate(kind, payment, linked)).toBe(want);
  });
});

/** A fake server: a document set, counting creates and issues, with scripted failures. */
function fakeServer() {
  const docs = new Map<string, { body: string; issued: boolean }>();
  let issues = 0;
  const seenIssue = new Set<string>();
  const failures: Array<{ kind: Step["kind"]; mode: "cut_after" | "cut_before" | "refuse" }> = [];
  // The issue goes through the e-invoicing submission, which owns its request id.
  let submission: SubmitState = INITIAL_SUBMIT;
  const cut = new ApiError(0, { code: "network_error" });
  const exec = (id: string, body: () => string) => async (step: Step): Promise<StepResult> => {
    const f = failures.length && failures[0].kind === step.kind ? failures.shift()! : null;
    if (step.kind === "issue") {
      const pressed = submitTransition(submission, { type: "press", freshId: crypto.randomUUID() });
      submission = pressed.state;
      const requestId = submission.inFlight!.request_id;
      const fail = (error: unknown): StepResult => {
        submission = submitTransition(submission, { type: "failed", error, now: 0 }).state;
        return { ok: false, error, uncertain: true };
      };
      if (f?.mode === "cut_before") return fail(cut);
      if (f?.mode === "refuse") return fail(new ApiError(422, { code: "jofotara_rejected", detail_ar: "لا" }));
      if (!seenIssue.has(requestId)) {
        seenIssue.add(requestId);
        issues++;
        docs.get(id)!.issued = true;
      }
      if (f?.mode === "cut_after") return fail(cut);
      submission = submitTransition(submission, { type: "answered", answer: {} }).state;
      return { ok: true, issued: true };
    }
    if (f?.mode === "cut_before") return { ok: false, error: "cut", uncertain: true };
    if (f?.mode === "refuse") return { ok: false, error: "no", uncertain: false };
    let r: StepResult;
    if (step.kind === "create") {
      const known = docs.get(id);
      if (known && known.body !== body()) r = { ok: false, error: "reused", uncertain: false, exists: true };
      else {
        if (!known) docs.set(id, { body: body(), issued: !step.isDraft });
        r = { ok: true, issued: docs.get(id)!.issued };
      }
    } else {
      docs.get(id)!.body = body();
      r = { ok: true };
    }
    if (f?.mode === "cut_after") return { ok: false, error: "cut", uncertain: true };
    return r;
  };
  return { docs, failures, exec, issues: () => issues };
}

describe("runFlow against a fake server", () => {
  it("create ok, issue cut, body changed, pressed again: one document, one issue", async () => {
    const srv = fakeServer();
    let body = "a";
    const exec = srv.exec("doc1", () => body);
    srv.failures.push({ kind: "issue", mode: "cut_after" });
    const first = await runFlow(startFlow(), "issue", false, exec);
    expect(first.ok).toBe(false);
    expect(first.state.phase).toBe("saved");
    body = "b";
    const second = await runFlow(first.state, "issue", false, exec);
    expect(second.ok).toBe(true);
    expect(second.steps).toEqual(["update", "issue"]);
    expect(srv.docs.size).toBe(1);
    expect(srv.issues()).toBe(1);
    expect(srv.docs.get("doc1")!.body).toBe("b");
  });

  it("a cut create then a changed body updates the landed document", async () => {
    const srv = fakeServer();
    let body = "a";
    const exec = srv.exec("doc1", () => body);
    srv.failures.push({ kind: "create", mode: "cut_after" });
    const first = await runFlow(startFlow(), "draft", false, exec);
    expect(first.state.phase).toBe("maybe_created");
    body = "b";
    const second = await runFlow(first.state, "draft", false, exec);
    expect(second.ok).toBe(true);
    expect(second.steps).toEqual(["create", "update"]);
    expect(srv.docs.get("doc1")!.body).toBe("b");
  });

  it("a create cut before it reached the server is made on the next press", async () => {
    const srv = fakeServer();
    const exec = srv.exec("doc1", () => "a");
    srv.failures.push({ kind: "create", mode: "cut_before" });
    const first = await runFlow(startFlow(), "issue", true, exec);
    const second = await runFlow(first.state, "issue", true, exec);
    expect(second.ok).toBe(true);
    expect(second.state.phase).toBe("issued");
    expect(srv.docs.size).toBe(1);
  });

  it("a refused issue, fixed and pressed again, updates and issues once", async () => {
    const srv = fakeServer();
    let body = "a";
    const exec = srv.exec("doc1", () => body);
    srv.failures.push({ kind: "issue", mode: "refuse" });
    const first = await runFlow(startFlow(), "issue", false, exec);
    expect(first.ok).toBe(false);
    expect(first.state.phase).toBe("saved");
    body = "b";
    const second = await runFlow(first.state, "issue", false, exec);
    expect(second.steps).toEqual(["update", "issue"]);
    expect(srv.issues()).toBe(1);
    expect(srv.docs.get("doc1")!.body).toBe("b");
  });

  it("a credit note saved before its issue failed is issued as saved on the next press", async () => {
    const srv = fakeServer();
    const exec = srv.exec("cn1", () => "a");
    srv.failures.push({ kind: "issue", mode: "refuse" });
    const first = await runFlow(startFlow(), "issue", false, exec, undefined, false);
    expect(first.steps).toEqual(["create", "issue"]);
    const second = await runFlow(first.state, "issue", false, exec, undefined, false);
    expect(second.ok).toBe(true);
    expect(second.steps).toEqual(["issue"]);
    expect(srv.issues()).toBe(1);
  });
});

describe("the end of a press", () => {
  const run = (ok: boolean, steps: Step["kind"][], phase: Phase, error: unknown = null, value: unknown = undefined): FlowRun => ({ ok, steps, state: { phase }, error, value });
  const newInvoice: EndingContext = { kind: "invoice", editing: false, issuedEdit: false, editable: true };
  const editInvoice: EndingContext = { ...newInvoice, editing: true };
  const creditNote: EndingContext = { kind: "credit_note", editing: false, issuedEdit: false, editable: false };
  const rejected = new ApiError(422, { code: "jofotara_rejected", detail_ar: "الرقم الضريبي للمشتري غير صحيح | المجموع لا يطابق\nتحذير" });
  const unknown = new ApiError(504, { code: "jofotara_unknown", detail_ar: "لا رد" });
  const limited = new ApiError(429, { reason: "backoff", detail_ar: "محاولات كثيرة" });
  const kept = "رفضت الفوترة الوطنية الفاتورة: الرقم الضريبي للمشتري غير صحيح — بقيت مسودة بالرقم نفسه لتصحيحها وإعادة إرسالها.";
  it.each([
    ["issued invoice", run(true, ["create", "issue"], "issued", null, { invoice_reference: "INV-2026-000007" }), newInvoice, { type: "open", tone: "success", text: "صدرت الفاتورة INV-2026-000007" }],
    ["saved draft", run(true, ["create"], "saved"), newInvoice, { type: "open", tone: "success", text: "حُفظت المسودة" }],
    ["issued invoice edited", run(true, ["update"], "issued"), { ...editInvoice, issuedEdit: true }, { type: "open", tone: "success", text: "حُفظت التعديلات" }],
    ["issued credit note", run(true, ["create", "issue"], "issued", null, { invoice_reference: "CN-2026-000002" }), creditNote, { type: "open", tone: "success", text: "صدر الإشعار CN-2026-000002" }],
    ["quote", run(true, ["create"], "saved", null, { quote_reference: "QT-1" }), { ...newInvoice, kind: "quote" }, { type: "open", tone: "success", text: "حُفظ عرض السعر QT-1" }],
    ["rejected new invoice opens its page", run(false, ["create", "issue"], "saved", rejected), newInvoice, { type: "open", tone: "error", text: kept }],
    ["rejected while editing stays in the form", run(false, ["update", "issue"], "saved", rejected), editInvoice, { type: "stay", text: kept }],
    ["rejected credit note opens its page", run(false, ["create", "issue"], "saved", rejected), creditNote, { type: "open", tone: "error", text: kept }],
    [
      "rejected without a reason",
      run(false, ["create", "issue"], "saved", new ApiError(422, { code: "jofotara_rejected", detail_ar: " | " })),
      newInvoice,
      { type: "open", tone: "error", text: "رفضت الفوترة الوطنية الفاتورة: لم تذكر الفوترة الوطنية سبباً — بقيت مسودة بالرقم نفسه لتصحيحها وإعادة إرسالها." },
    ],
    ["no answer opens the page of the guarded retry", run(false, ["create", "issue"], "saved", unknown), newInvoice, { type: "open", tone: "error", text: UNKNOWN_KEPT_AR }],
    ["no answer while editing too", run(false, ["update", "issue"], "saved", unknown), editInvoice, { type: "open", tone: "error", text: UNKNOWN_KEPT_AR }],
    ["rate limited stays with its panel", run(false, ["create", "issue"], "saved", limited), newInvoice, { type: "stay", text: null }],
    ["a cut issue stays for the same press again", run(false, ["create", "issue"], "saved", new ApiError(0, { code: "network_error" })), newInvoice, { type: "stay", text: null }],
    ["rate limited credit note opens the saved draft", run(false, ["create", "issue"], "saved", limited), creditNote, { type: "open", tone: "error", text: "حُفظت مسودة الإشعار — محاولات كثيرة" }],
    ["a refused create stays", run(false, ["create"], "new", rejected), newInvoice, { type: "stay", text: null }],
  ] as const)("%s", (_n, r, ctx, want) => {
    expect(endingOf(r, ctx)).toEqual(want);
  });
});
