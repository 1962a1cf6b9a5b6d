import { describe, expect, it } from "vitest";
import { nextStep, reduce, runFlow, startFlow, type FlowEvent, type FlowState, type Phase, type Step, type StepResult } from "./save-flow";

describe("save flow transitions", () => {
  const s = (phase: Phase, issueRequestId: string | null = null): FlowState => ({ phase, issueRequestId });
  const cases: Array<[string, FlowState, FlowEvent, FlowState]> = [
    ["a created draft is saved", s("new"), { type: "created", issued: false }, s("saved")],
    ["a create that issued is issued", s("new"), { type: "created", issued: true }, s("issued")],
    ["a cut create may have landed", s("new"), { type: "create_failed", uncertain: true }, s("maybe_created")],
    ["a refused create stored nothing", s("new"), { type: "create_failed", uncertain: false }, s("new")],
    ["a refusal after a cut create keeps the doubt", s("maybe_created"), { type: "create_failed", uncertain: false }, s("maybe_created")],
    ["the id taken by the earlier create: update it", s("maybe_created"), { type: "create_exists" }, s("saved")],
    ["an issue keeps its id while unknown", s("saved", "r1"), { type: "issue_failed", uncertain: true }, s("saved", "r1")],
    ["a refused issue drops its id", s("saved", "r1"), { type: "issue_failed", uncertain: false }, s("saved")],
    ["issued", s("saved", "r1"), { type: "issued" }, s("issued")],
  ];
  it.each(cases)("%s", (_n, from, e, to) => expect(reduce(from, e)).toEqual(to));

  it.each([
    ["new draft", s("new"), "draft", false, false, { kind: "create", isDraft: true }],
    ["new credit sale issue creates a draft first", s("new"), "issue", false, false, { kind: "create", isDraft: true }],
    ["new cash sale issues in the create", s("new"), "issue", true, false, { kind: "create", isDraft: false }],
    ["saved draft updates first", s("saved"), "issue", false, false, { kind: "update" }],
    ["saved and updated: issue with the kept id", s("saved", "r9"), "issue", false, true, { kind: "issue", requestId: "r9" }],
    ["saved draft, draft intent, updated: done", s("saved"), "draft", false, true, null],
    ["issued under edit saves", s("issued"), "draft", false, false, { kind: "update" }],
    ["issued: never issued again", s("issued"), "issue", false, false, null],
  ] as const)("%s", (_n, st, intent, direct, updated, want) => {
    expect(nextStep(st, intent, direct, updated)).toEqual(want);
  });
});

/** A fake server: a document set, counting creates and issues, with scripted failures. */
function fakeServer() {
  const docs = new Map<string, { body: string; issued: boolean }>();
  let issues = 0;
  const seenIssue = new Set<string>();
  const failures: Array<{ kind: Step["kind"]; mode: "cut_after" | "cut_before" | "refuse" }> = [];
  const exec = (id: string, body: () => string) => async (step: Step): Promise<StepResult> => {
    const f = failures.length && failures[0].kind === step.kind ? failures.shift()! : null;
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
    } else if (step.kind === "update") {
      docs.get(id)!.body = body();
      r = { ok: true };
    } else {
      if (!seenIssue.has(step.requestId)) {
        seenIssue.add(step.requestId);
        issues++;
        docs.get(id)!.issued = true;
      }
      r = { ok: true, issued: true };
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
});
