import { ApiError } from "../api/errors";
import { classifyJoFotaraError, formatCountdown, isTransportFailure, parseRejection } from "./problems";
import { INITIAL_SUBMIT, submitTransition, type SubmitEvent, type SubmitState } from "./submit-machine";

const err = (status: number, body: Record<string, unknown> = {}) => new ApiError(status, body);

describe("parseRejection", () => {
  it.each([
    ["A | B\nC", ["A", "B"], "C"],
    [" A |  | B \n  C1 \n\n C2 ", ["A", "B"], "C1 C2"],
    ["واحد", ["واحد"], null],
    ["", [], null],
    [" | \nتحذير", [], "تحذير"],
    ["A | B\r\nC", ["A", "B"], "C"],
  ])("%j", (text, reasons, warning) => {
    expect(parseRejection(text)).toEqual({ reasons, warning });
  });
});

describe("classifyJoFotaraError", () => {
  it.each([
    ["credentials first, whatever the code", err(401, { reason: "credentials_rejected", code: "jofotara_rejected", detail_ar: "x", request_id: "r1" }), { kind: "credentials_rejected", text: "x", requestId: "r1" }],
    ["backoff with seconds rounds up", err(429, { reason: "backoff", detail_ar: "t", fields: { retry_after_seconds: 12.2 } }), { kind: "rate_limited", seconds: 13, text: "t" }],
    ["backoff without seconds waits 60", err(429, { reason: "backoff", detail_ar: "t" }), { kind: "rate_limited", seconds: 60, text: "t" }],
    ["backoff with 0 waits 60", err(429, { reason: "backoff", detail_ar: "t", fields: { retry_after_seconds: 0 } }), { kind: "rate_limited", seconds: 60, text: "t" }],
    ["too soon without seconds waits 300", err(409, { reason: "retry_too_soon", code: "jofotara_unknown", detail_ar: "t" }), { kind: "too_soon", seconds: 300, text: "t" }],
    ["too soon with seconds", err(409, { reason: "retry_too_soon", detail_ar: "t", fields: [{ path: "retry_after_seconds", message: "41" }] }), { kind: "too_soon", seconds: 41, text: "t" }],
    ["reason required", err(422, { reason: "retry_reason_required", detail_ar: "t" }), { kind: "reason_required", text: "t" }],
    ["forbidden", err(403, { reason: "retry_forbidden", detail_ar: "t" }), { kind: "forbidden", text: "t" }],
    ["rejected with reasons", err(422, { code: "jofotara_rejected", detail_ar: "A | B\nC", request_id: "r2" }), { kind: "rejected", reasons: ["A", "B"], warning: "C", requestId: "r2" }],
    ["unknown", err(504, { code: "jofotara_unknown", detail_ar: "t" }), { kind: "unknown", text: "t", requestId: null }],
    ["busy", err(409, { code: "jofotara_busy", detail_ar: "t" }), { kind: "busy", text: "t" }],
    ["disabled", err(503, { code: "jofotara_disabled", detail_ar: "t" }), { kind: "disabled", text: "t" }],
  ])("%s", (_name, e, expected) => {
    expect(classifyJoFotaraError(e)).toEqual(expected);
  });

  it.each([
    ["an ordinary validation error", err(422, { code: "validation", detail_ar: "t" })],
    ["a network failure", err(0, { code: "network_error" })],
    ["not an ApiError", new Error("x")],
  ])("%s is no problem kind", (_name, e) => {
    expect(classifyJoFotaraError(e)).toBeNull();
  });
});

describe("isTransportFailure", () => {
  it.each([
    [err(0, { code: "network_error" }), true],
    [err(502), true],
    [err(504), true],
    [err(500, { code: "timeout" }), true],
    [err(500, { code: "upstream_unavailable" }), true],
    [err(503), false],
    [err(500), false],
    [err(504, { code: "jofotara_unknown" }), false],
    [err(502, { code: "jofotara_busy" }), false],
    [err(422, { code: "jofotara_rejected" }), false],
  ])("%o → %s", (e, expected) => {
    expect(isTransportFailure(e)).toBe(expected);
  });
});

it.each([
  [0, "0:00"],
  [59, "0:59"],
  [60, "1:00"],
  [180, "3:00"],
  [61.2, "1:02"],
  [-5, "0:00"],
  [3600, "60:00"],
])("formatCountdown(%s) = %s", (s, text) => {
  expect(formatCountdown(s)).toBe(text);
});

describe("submission machine", () => {
  type Step = [SubmitEvent, { sent?: string | null; kept: string | null; running: boolean; refresh?: boolean }];
  const press = (freshId: string, reason?: string): SubmitEvent => ({ type: "press", freshId, retry: reason === undefined ? undefined : { reason } });
  const fail = (e: unknown): SubmitEvent => ({ type: "failed", error: e, now: 1000 });
  const ok: SubmitEvent = { type: "answered", answer: { invoice_reference: "INV-1" } };

  const walk = (steps: Step[]) => {
    let s: SubmitState = INITIAL_SUBMIT;
    steps.forEach(([event, want], i) => {
      const out = submitTransition(s, event);
      s = out.state;
      const send = out.effects.find((e) => e.type === "send");
      const where = `step ${i + 1} (${event.type})`;
      if (want.sent !== undefined) expect(send && send.type === "send" ? send.body.request_id : null, where).toBe(want.sent);
      expect(s.keptRequestId, where).toBe(want.kept);
      expect(s.running, where).toBe(want.running);
      if (want.refresh !== undefined) expect(out.effects.some((e) => e.type === "refresh"), where).toBe(want.refresh);
    });
    return s;
  };

  it("a lost answer keeps the request id, so the second press repeats it", () => {
    walk([
      [press("id-1"), { sent: "id-1", kept: "id-1", running: true }],
      [fail(err(0, { code: "network_error" })), { kept: "id-1", running: false, refresh: false }],
      [press("id-2"), { sent: "id-1", kept: "id-1", running: true }],
      [ok, { kept: null, running: false, refresh: true }],
      [press("id-3"), { sent: "id-3", kept: "id-3", running: true }],
    ]);
  });

  it("a rejection drops the request id, so the next press makes a new one", () => {
    walk([
      [press("id-1"), { sent: "id-1", kept: "id-1", running: true }],
      [fail(err(422, { code: "jofotara_rejected", detail_ar: "A" })), { kept: null, running: false, refresh: true }],
      [press("id-2"), { sent: "id-2", kept: "id-2", running: true }],
    ]);
  });

  it("a press while one runs sends nothing", () => {
    walk([
      [press("id-1"), { sent: "id-1", kept: "id-1", running: true }],
      [press("id-2"), { sent: null, kept: "id-1", running: true }],
    ]);
  });

  it("a guarded retry always takes a fresh id, with its reason trimmed", () => {
    const s = walk([
      [press("id-1"), { sent: "id-1", kept: "id-1", running: true }],
      [fail(err(502)), { kept: "id-1", running: false }],
      [press("id-2", "  لم أجده في البوابة  "), { sent: "id-2", kept: "id-2", running: true }],
    ]);
    expect(s.inFlight).toEqual({ request_id: "id-2", retry_unknown: true, retry_reason: "لم أجده في البوابة" });
  });

  it.each([
    [err(504, { code: "jofotara_unknown" }), true],
    [err(409, { code: "jofotara_busy" }), true],
    [err(429, { reason: "backoff" }), false],
    [err(503, { code: "jofotara_disabled" }), false],
    [err(422, { code: "validation" }), false],
  ])("failure %o refreshes the caches: %s", (e, refresh) => {
    walk([
      [press("a"), { sent: "a", kept: "a", running: true }],
      [fail(e), { kept: null, running: false, refresh }],
    ]);
  });

  it("an empty reason is not sent", () => {
    const out = submitTransition(INITIAL_SUBMIT, press("x", "   "));
    expect(out.state.inFlight).toEqual({ request_id: "x", retry_unknown: true });
  });
});
