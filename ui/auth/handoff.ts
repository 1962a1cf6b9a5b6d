// Moving a signed-in user between this system and the older one with a
// one-time magic-link token, guarded by a state only the starting window knows.
import { LEGACY_URL } from "../boot/config";
import { followUrl } from "../links/links";
import { auth } from "./auth";
import { arabicMessageOr, handoffErrorAr, HandoffOtherUserError } from "./errors";

export const HANDOFF_STATE_KEY = "kestrim.handoff.state";
export const ARRIVED_AT_KEY = "kestrim.handoff.arrivedAt";
export const FAILED_AT_KEY = "kestrim.handoff.failedAt";
export const TO_LIVE_AT_KEY = "kestrim.handoff.toLiveAt";
export const HANDOFF_STATE_TTL_MS = 120_000;
export const HANDOFF_LINK_FAILED_AR =
  "انتهت صلاحية رابط الدخول أو لم يُفتح من هذه النافذة. سجّل الدخول بالبريد الإلكتروني وكلمة المرور.";

const TOKEN_HASH = /^[0-9a-f]{40,128}$/;
const STATE = /^[A-Za-z0-9_-]{32}$/;
const NEXT_TARGETS: Record<string, string> = { switch: "/switch" };

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function makeState(): string {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
}

function sameText(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

/** Reads and removes the stored state; true when it matches and is fresh. */
export function takeAndCheckState(returned: string | null, now: number = Date.now()): boolean {
  const s = session();
  const raw = s?.getItem(HANDOFF_STATE_KEY) ?? null;
  s?.removeItem(HANDOFF_STATE_KEY);
  if (!raw || !returned) return false;
  let rec: { s?: unknown; t?: unknown };
  try {
    rec = JSON.parse(raw);
  } catch {
    return false;
  }
  if (typeof rec.s !== "string" || typeof rec.t !== "number") return false;
  if (rec.t > now || now - rec.t > HANDOFF_STATE_TTL_MS) return false;
  return sameText(rec.s, returned);
}

export function mapNext(next: string | null): string | null {
  return next && Object.hasOwn(NEXT_TARGETS, next) ? NEXT_TARGETS[next] : null;
}

function dropFragment(): URLSearchParams {
  const params = new URLSearchParams(window.location.hash.replace(/^#/, ""));
  window.history.replaceState(window.history.state, "", window.location.pathname + window.location.search);
  return params;
}

function record(key: string, now: number): void {
  session()?.setItem(key, String(now));
}

/** Leaves for the older system, which answers with a magic link back here. */
export function beginForward(next: string | null, goSignIn: () => void): void {
  try {
    const state = makeState();
    session()!.setItem(HANDOFF_STATE_KEY, JSON.stringify({ s: state, t: Date.now() }));
    const target = next && mapNext(next) ? "&next=" + next : "";
    followUrl(LEGACY_URL + "/api/v2-handoff?state=" + state + target, "replace");
  } catch {
    goSignIn();
  }
}

export type HandoffResult =
  | { kind: "ok"; next: string }
  | { kind: "other_user"; email: string }
  | { kind: "failed"; message: string };

async function arrive(): Promise<HandoffResult> {
  const now = Date.now();
  const frag = dropFragment();
  const tokenHash = frag.get("token_hash");
  // The state is required: without it anyone could send a link that signs
  // this window into their own account.
  const stateOk = takeAndCheckState(frag.get("state"), now);
  if (!tokenHash || !TOKEN_HASH.test(tokenHash) || frag.get("type") !== "magiclink" || !stateOk) {
    return { kind: "failed", message: HANDOFF_LINK_FAILED_AR };
  }
  try {
    await auth.verifyMagicLink(tokenHash);
  } catch (err) {
    if (err instanceof HandoffOtherUserError) return { kind: "other_user", email: err.email };
    return { kind: "failed", message: arabicMessageOr(err, handoffErrorAr) };
  }
  record(ARRIVED_AT_KEY, Date.now());
  return { kind: "ok", next: mapNext(frag.get("next")) ?? "/" };
}

let arrival: Promise<HandoffResult> | null = null;
export function runHandoff(): Promise<HandoffResult> {
  arrival ??= arrive();
  return arrival;
}

export type ToLiveResult = { kind: "stray" } | { kind: "left" } | { kind: "failed" };

function validMagicLink(raw: unknown): { origin: string; tokenHash: string } | null {
  if (typeof raw !== "string") return null;
  let u: URL;
  try {
    u = new URL(raw);
  } catch {
    return null;
  }
  if (u.origin !== new URL(LEGACY_URL).origin || u.pathname !== "/auth/handoff" || u.search !== "") return null;
  const f = new URLSearchParams(u.hash.replace(/^#/, ""));
  const th = f.get("token_hash");
  if (!th || !TOKEN_HASH.test(th) || f.get("type") !== "magiclink" || f.has("state")) return null;
  return { origin: u.origin, tokenHash: th };
}

async function toLive(forceSignOut: () => Promise<void>): Promise<ToLiveResult> {
  const now = Date.now();
  const raw = dropFragment().get("state");
  const state = raw && STATE.test(raw) ? raw : null;
  const s = session();
  const at = Number(s?.getItem(TO_LIVE_AT_KEY) ?? NaN);
  s?.removeItem(TO_LIVE_AT_KEY);
  if (!Number.isFinite(at) || at > now || now - at > HANDOFF_STATE_TTL_MS) return { kind: "stray" };
  const fail = (): ToLiveResult => {
    record(FAILED_AT_KEY, Date.now());
    return { kind: "failed" };
  };
  const token = await auth.accessToken().catch(() => null);
  if (!state || !token) return fail();
  try {
    const res = await fetch(LEGACY_URL + "/api/v1-handoff", {
      method: "POST",
      headers: { Authorization: "Bearer " + token },
      credentials: "omit",
      cache: "no-store",
      referrerPolicy: "no-referrer",
    });
    if (!res.ok) return fail();
    const link = validMagicLink(((await res.json()) as { url?: unknown })?.url);
    if (!link) return fail();
    await forceSignOut();
    followUrl(link.origin + "/auth/handoff#token_hash=" + link.tokenHash + "&type=magiclink&state=" + state, "replace");
    return { kind: "left" };
  } catch {
    return fail();
  }
}

let leaving: Promise<ToLiveResult> | null = null;
export function runToLive(forceSignOut: () => Promise<void>): Promise<ToLiveResult> {
  leaving ??= toLive(forceSignOut);
  return leaving;
}

export function resetHandoffForTests(): void {
  arrival = null;
  leaving = null;
}
