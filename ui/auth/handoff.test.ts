const verify = vi.hoisted(() => vi.fn<(t: string) => Promise<unknown>>());
vi.mock("./auth", () => ({ auth: { verifyMagicLink: verify, accessToken: () => Promise.resolve("tok") } }));

import { HandoffOtherUserError } from "./errors";
import { HANDOFF_LINK_FAILED_AR, HANDOFF_STATE_KEY, makeState, resetHandoffForTests, runHandoff } from "./handoff";

const HASH = "a".repeat(40);

function arriveWith(fragment: string, stored: { s: string; t: number } | null) {
  if (stored) sessionStorage.setItem(HANDOFF_STATE_KEY, JSON.stringify(stored));
  window.history.replaceState(null, "", "/auth/handoff#" + fragment);
  resetHandoffForTests();
  return runHandoff();
}

beforeEach(() => {
  verify.mockReset().mockResolvedValue({ id: "u1", email: "a@b.jo" });
});

describe("handoff arrival", () => {
  const state = "S".repeat(32);
  const now = Date.now();
  const cases: [string, string, { s: string; t: number } | null][] = [
    ["no state at all", `token_hash=${HASH}&type=magiclink`, { s: state, t: now }],
    ["a state this window never made", `token_hash=${HASH}&type=magiclink&state=${state}`, null],
    ["another state", `token_hash=${HASH}&type=magiclink&state=${"T".repeat(32)}`, { s: state, t: now }],
    ["a wrong type", `token_hash=${HASH}&type=signup&state=${state}`, { s: state, t: now }],
    ["a 39-character token hash", `token_hash=${"a".repeat(39)}&type=magiclink&state=${state}`, { s: state, t: now }],
    ["a state older than 120 s", `token_hash=${HASH}&type=magiclink&state=${state}`, { s: state, t: now - 121_000 }],
    ["a state from the future", `token_hash=${HASH}&type=magiclink&state=${state}`, { s: state, t: now + 60_000 }],
  ];
  it.each(cases)("fails with the expired-link text for %s", async (_n, fragment, stored) => {
    await expect(arriveWith(fragment, stored)).resolves.toEqual({ kind: "failed", message: HANDOFF_LINK_FAILED_AR });
    expect(verify).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(HANDOFF_STATE_KEY)).toBeNull();
    expect(window.location.hash).toBe("");
  });

  it("signs in with a matching fresh state and maps the continuation", async () => {
    const s = makeState();
    expect(s).toMatch(/^[A-Za-z0-9_-]{32}$/);
    const r = await arriveWith(`token_hash=${HASH}&type=magiclink&state=${s}&next=switch`, { s, t: Date.now() - 1000 });
    expect(r).toEqual({ kind: "ok", next: "/switch" });
    expect(verify).toHaveBeenCalledWith(HASH);
    expect(sessionStorage.getItem("kestrim.handoff.arrivedAt")).toMatch(/^\d+$/);
  });

  it("changes nothing and names the signed-in account when another user is here", async () => {
    verify.mockRejectedValue(new HandoffOtherUserError("owner@kestrim.jo"));
    const s = makeState();
    const r = await arriveWith(`token_hash=${HASH}&type=magiclink&state=${s}&next=elsewhere`, { s, t: Date.now() });
    expect(r).toEqual({ kind: "other_user", email: "owner@kestrim.jo" });
    expect(sessionStorage.getItem("kestrim.handoff.arrivedAt")).toBeNull();
  });

  it("runs once per page life", async () => {
    const s = makeState();
    const first = arriveWith(`token_hash=${HASH}&type=magiclink&state=${s}`, { s, t: Date.now() });
    expect(runHandoff()).toBe(first);
    await first;
    expect(verify).toHaveBeenCalledTimes(1);
  });
});

describe("hand-back to the older system", () => {
  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  async function handBack(url: unknown, toLiveAt: number | null = Date.now() - 1000) {
    const { runToLive, TO_LIVE_AT_KEY, FAILED_AT_KEY } = await import("./handoff");
    if (toLiveAt !== null) sessionStorage.setItem(TO_LIVE_AT_KEY, String(toLiveAt));
    window.history.replaceState(null, "", "/auth/handoff/to-live#state=" + "S".repeat(32));
    const posted: string[] = [];
    globalThis.fetch = (async (input: RequestInfo | URL) => {
      posted.push(String(input));
      return new Response(JSON.stringify({ url }), { status: 200, headers: { "content-type": "application/json" } });
    }) as typeof fetch;
    const signOut = vi.fn(() => Promise.resolve());
    resetHandoffForTests();
    const replace = vi.fn();
    const loc = window.location;
    Object.defineProperty(window, "location", { configurable: true, value: { ...loc, href: loc.href, hash: loc.hash, pathname: loc.pathname, search: loc.search, protocol: loc.protocol, host: loc.host, replace, assign: replace } });
    try {
      const result = await runToLive(signOut);
      return { result, signOut, replace, posted, failedAt: sessionStorage.getItem(FAILED_AT_KEY) };
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: loc });
    }
  }

  const legacy = "https://app.kestrim.jo";
  const cases: [string, unknown][] = [
    ["another origin", "https://evil.example/auth/handoff#token_hash=" + HASH + "&type=magiclink"],
    ["another path", legacy + "/elsewhere#token_hash=" + HASH + "&type=magiclink"],
    ["a query", legacy + "/auth/handoff?x=1#token_hash=" + HASH + "&type=magiclink"],
    ["its own state", legacy + "/auth/handoff#token_hash=" + HASH + "&type=magiclink&state=x"],
    ["a short token", legacy + "/auth/handoff#token_hash=abc&type=magiclink"],
    ["no text", 42],
  ];
  it.each(cases)("refuses an answer with %s and stays signed in", async (_n, url) => {
    const r = await handBack(url);
    expect(r.result).toEqual({ kind: "failed" });
    expect(r.signOut).not.toHaveBeenCalled();
    expect(r.replace).not.toHaveBeenCalled();
    expect(r.failedAt).toMatch(/^\d+$/);
  });

  it("signs out here and leaves with the rebuilt link carrying this window's state", async () => {
    const r = await handBack(legacy + "/auth/handoff#token_hash=" + HASH + "&type=magiclink");
    expect(r.posted).toEqual([legacy + "/api/v1-handoff"]);
    expect(r.signOut).toHaveBeenCalledTimes(1);
    expect(r.replace).toHaveBeenCalledWith(legacy + "/auth/handoff#token_hash=" + HASH + "&type=magiclink&state=" + "S".repeat(32));
  });

  it("treats a visit without a fresh hand-back time as stray", async () => {
    const r = await handBack(legacy + "/auth/handoff#token_hash=" + HASH + "&type=magiclink", Date.now() - 121_000);
    expect(r.result).toEqual({ kind: "stray" });
    expect(r.posted).toEqual([]);
  });
});
