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
