import { fetchMock, json } from "../test/fetch-mock";
import { signInBarrier } from "../auth/barrier";

const authMock = vi.hoisted(() => ({
  token: "tok-1" as string | null,
  refresh: vi.fn<() => Promise<boolean>>(),
  signOut: vi.fn<(o?: { forced?: boolean }) => Promise<void>>(),
}));
vi.mock("../auth/auth", () => ({
  auth: {
    accessToken: () => Promise.resolve(authMock.token),
    refresh: () => authMock.refresh(),
    signOut: (o?: { forced?: boolean }) => authMock.signOut(o),
  },
}));

import { apiGet, apiSend, readTimeoutMs, REPORT_TIMEOUT_MS, REQUEST_TIMEOUT_MS, SESSION_REPLACED_KEY } from "./client";
import { ApiError } from "./errors";
import { lockStore } from "./lock-store";

const API = "http://127.0.0.1:8787";

beforeEach(() => {
  authMock.token = "tok-1";
  authMock.refresh.mockReset();
  authMock.signOut.mockReset().mockResolvedValue(undefined);
  lockStore.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("building a request", () => {
  it("sends the base URL, query, token, X-Client and JSON body", async () => {
    fetchMock.on("POST", "/v1/companies/c1/invoices", json({ ok: 1 }, 201));
    await expect(apiSend("POST", "/v1/companies/c1/invoices", { id: "i1" })).resolves.toEqual({ ok: 1 });
    fetchMock.on("GET", "/v1/me", json({ me: 1 }));
    await apiGet("/v1/me", { query: { a: "1", b: "" } });
    const [post, get] = fetchMock.calls();
    expect(post.url).toBe(API + "/v1/companies/c1/invoices");
    expect(post.headers).toMatchObject({
      accept: "application/json, application/problem+json",
      "content-type": "application/json",
      authorization: "Bearer tok-1",
      "x-client": "desktop/unknown+ui.20261128.1.0 (unknown-unknown)",
    });
    expect(post.body).toEqual({ id: "i1" });
    expect(get.url).toBe(API + "/v1/me?a=1");
    expect(get.headers["content-type"]).toBeUndefined();
  });

  it("sends no body with DELETE and marks its failure as carrying no client id", async () => {
    fetchMock.on("DELETE", "/v1/x", json({ code: "conflict" }, 409));
    const err = (await apiSend("DELETE", "/v1/x", { id: "i1" }).catch((e: unknown) => e)) as ApiError;
    expect(fetchMock.calls()[0].init.body).toBeUndefined();
    expect(err).toBeInstanceOf(ApiError);
    expect(err.carriesClientId).toBe(false);
  });

  it("a 500 without JSON keeps the request id of the header", async () => {
    fetchMock.on("GET", "/v1/x", new Response("boom", { status: 500, headers: { "x-request-id": "r-0123456789" } }));
    const err = await apiGet("/v1/x").catch((e) => e);
    expect(err).toMatchObject({ status: 500, requestId: "r-0123456789", detailAr: "حدث خطأ في الخادم. أعد المحاولة بعد قليل." });
  });

  it("turns a network failure into status 0 and passes an abort through", async () => {
    fetchMock.on("GET", "/v1/down", () => Promise.reject(new TypeError("Failed to fetch")));
    await expect(apiGet("/v1/down")).rejects.toMatchObject({ status: 0, code: "network_error" });
    const ctrl = new AbortController();
    ctrl.abort();
    fetchMock.on("GET", "/v1/abort", json({}));
    await expect(apiGet("/v1/abort", { signal: ctrl.signal })).rejects.toMatchObject({ name: "AbortError" });
  });

  it("ends a stalled request as status 0 so a write button is released", async () => {
    vi.useFakeTimers();
    fetchMock.on(
      "POST",
      "/v1/slow",
      (call) =>
        new Promise((_r, reject) =>
          call.init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        ),
    );
    const p = apiSend("POST", "/v1/slow", { id: "i1" }).catch((e) => e);
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS + 1);
    const err = await p;
    expect(err).toMatchObject({ status: 0, code: "timeout", carriesClientId: true });
  });
});

describe("read time-outs", () => {
  it.each([
    ["/v1/companies/c1/reports/sales", REPORT_TIMEOUT_MS],
    ["/v1/companies/c1/statements/trial-balance", REPORT_TIMEOUT_MS],
    ["/v1/companies/c1/invoices", REQUEST_TIMEOUT_MS],
    ["/v1/companies/c1/invoices/reports", REQUEST_TIMEOUT_MS],
  ])("%s waits %i ms", (path, ms) => expect(readTimeoutMs(path)).toBe(ms));
  it("a report read outlasts the ordinary limit", async () => {
    vi.useFakeTimers();
    let aborted = false;
    fetchMock.on("GET", "/v1/companies/c1/reports/sales", (call) => {
      call.init.signal!.addEventListener("abort", () => (aborted = true));
      return new Promise(() => undefined);
    });
    void apiGet("/v1/companies/c1/reports/sales").catch(() => undefined);
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS + 1);
    expect(aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(REPORT_TIMEOUT_MS);
    expect(aborted).toBe(true);
  });
});

describe("expired and replaced sessions", () => {
  it("ten 401s share one refresh and, when it fails, one forced sign-out", async () => {
    fetchMock.on("GET", "/v1/r", json({ code: "unauthorized" }, 401));
    authMock.refresh.mockImplementation(() => new Promise((r) => setTimeout(() => r(false), 5)));
    const results = await Promise.all(Array.from({ length: 10 }, () => apiGet("/v1/r").catch((e) => e)));
    expect(authMock.refresh).toHaveBeenCalledTimes(1);
    expect(authMock.signOut).toHaveBeenCalledTimes(1);
    expect(authMock.signOut).toHaveBeenCalledWith({ forced: true });
    for (const r of results) expect(r).toMatchObject({ status: 401, code: "session_expired" });
  });

  it("retries once after a successful refresh", async () => {
    let n = 0;
    fetchMock.on("GET", "/v1/r", () => (n++ === 0 ? json({}, 401) : json({ fine: true })));
    authMock.refresh.mockResolvedValue(true);
    await expect(apiGet("/v1/r")).resolves.toEqual({ fine: true });
    expect(authMock.signOut).not.toHaveBeenCalled();
  });

  it("keeps the session when the refresh cannot reach the service", async () => {
    fetchMock.on("GET", "/v1/r", json({}, 401));
    authMock.refresh.mockRejectedValue(new Error("unreachable"));
    await expect(apiGet("/v1/r")).rejects.toMatchObject({ status: 0, code: "network_error" });
    expect(authMock.signOut).not.toHaveBeenCalled();
  });

  it("retries a session_replaced answer that raced a sign-in, once", async () => {
    let n = 0;
    fetchMock.on("GET", "/v1/me", () => (n++ === 0 ? json({ code: "session_replaced", detail_ar: "سُجّل دخولك من جهاز آخر" }, 401) : json({ me: 1 })));
    signInBarrier.open();
    const p = apiGet("/v1/me");
    await new Promise((r) => setTimeout(r, 5));
    signInBarrier.close();
    await expect(p).resolves.toEqual({ me: 1 });
    expect(authMock.signOut).not.toHaveBeenCalled();
  });

  it("signs out with the server's text when the session was replaced elsewhere", async () => {
    fetchMock.on("GET", "/v1/me", json({ code: "session_replaced", detail_ar: "سُجّل دخولك من جهاز آخر" }, 401));
    await expect(apiGet("/v1/me")).rejects.toMatchObject({ status: 401, code: "session_replaced" });
    expect(sessionStorage.getItem(SESSION_REPLACED_KEY)).toBe("سُجّل دخولك من جهاز آخر");
    expect(authMock.signOut).toHaveBeenCalledTimes(1);
    expect(authMock.refresh).not.toHaveBeenCalled();
  });
});

describe("companies not yet switched", () => {
  const path = "/v1/companies/C1/invoices";

  it("retries v2_not_enabled every 1.5 s inside the grace after a switch", async () => {
    vi.useFakeTimers();
    let n = 0;
    fetchMock.on("GET", path, () => (n++ < 1 ? json({ code: "v2_not_enabled" }, 403) : json({ rows: [] })));
    lockStore.markSwitched(Date.now() - 3000);
    const p = apiGet(path);
    await vi.advanceTimersByTimeAsync(1499);
    expect(fetchMock.calls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2);
    await expect(p).resolves.toEqual({ rows: [] });
    expect(lockStore.lockOf("c1")).toBeNull();
  });

  it("records the lock at once after the grace", async () => {
    fetchMock.on("GET", path, json({ code: "v2_not_enabled", can_switch: true }, 403));
    lockStore.markSwitched(Date.now() - 11_000);
    const seen = vi.fn();
    const off = lockStore.subscribe(seen);
    await expect(apiGet(path)).rejects.toMatchObject({ code: "v2_not_enabled" });
    await expect(apiGet(path)).rejects.toMatchObject({ code: "v2_not_enabled" });
    off();
    expect(fetchMock.calls()).toHaveLength(2);
    expect(lockStore.lockOf("C1")).toEqual({ canSwitch: true });
    expect(seen).toHaveBeenCalledTimes(1);
  });
});
