// The gate chain between a signed-in address and the company frame, as pure
// decisions. The React side only renders what these return.
import { isUuid, type CompanyEntry, type Me } from "./types";

export const RECENT_HANDOFF_MS = 60_000;
export const HANDOFF_ARRIVED_KEY = "kestrim.handoff.arrivedAt";
export const HANDOFF_FAILED_KEY = "kestrim.handoff.failedAt";
export const HANDOFF_TO_LIVE_KEY = "kestrim.handoff.toLiveAt";
export const ACTIVE_COMPANY_KEY = "kestrim.activeCompany";

/** "/c/" + one segment that is not a UUID, optionally with a trailing "/". */
export function publicCompanySlug(pathname: string): string | null {
  const m = /^\/c\/([^/]+)\/?$/.exec(pathname);
  if (!m || isUuid(m[1])) return null;
  return m[1];
}

/** The default company: the stored one while it is still the user's, else the first. */
export function defaultCompanyId(me: Me | null | undefined, stored: string | null): string | null {
  const companies = me?.companies ?? [];
  if (stored && companies.some((c) => c.id === stored)) return stored;
  return companies[0]?.id ?? null;
}

/** A handoff time (ms, as text) within the last 60 s and not in the future. */
export function isRecent(at: string | null | undefined, now: number): boolean {
  if (!at) return false;
  const t = Number(at);
  return Number.isFinite(t) && t <= now && now - t < RECENT_HANDOFF_MS;
}

export type HandBack = "stay" | "fallback" | "to_v2" | "to_live";

/**
 * Where a user who reached a company still on the older system goes.
 * A recent arrival from the older system falls back to the switch screen
 * instead of leaving again, which breaks a back-and-forth loop.
 */
export function handBackDecision(input: { side: "v2" | "live"; role: string; enabled: boolean | null | undefined; recentArrival: boolean }): HandBack {
  if (input.role === "super_admin") return "stay";
  if (typeof input.enabled !== "boolean") return "stay";
  if (input.enabled) return "stay";
  if (input.recentArrival) return "fallback";
  if (input.side === "live") return "to_v2";
  return "to_live";
}

export type AuthStatus = "loading" | "signed_in" | "signed_out";

export interface GateInput {
  pathname: string;
  search: string;
  auth: AuthStatus;
  me: { data: Me | undefined; pending: boolean; failed: boolean };
  storedCompanyId: string | null;
  /** The lock the request layer recorded for this company, if any. */
  lock: { canSwitch: boolean } | null;
  recentArrival: boolean;
}

export type Gate =
  | { kind: "public"; slug: string }
  | { kind: "splash" }
  | { kind: "signin"; to: string }
  | { kind: "load_error" }
  | { kind: "first_company" }
  | { kind: "redirect"; to: string }
  | { kind: "verify_failed"; company: CompanyEntry }
  | { kind: "switch"; company: CompanyEntry }
  | { kind: "leave"; company: CompanyEntry }
  | { kind: "frame"; company: CompanyEntry };

const SWITCH_ADDRESSES = new Set(["switch", "help/new-system"]);

export function decideGate(input: GateInput): Gate {
  const slug = publicCompanySlug(input.pathname);
  if (slug) return { kind: "public", slug };
  if (input.auth === "loading") return { kind: "splash" };
  if (input.auth === "signed_out") {
    return { kind: "signin", to: "/signin?next=" + encodeURIComponent(input.pathname + input.search) };
  }
  const me = input.me.data;
  if (!me) return input.me.failed && !input.me.pending ? { kind: "load_error" } : { kind: "splash" };
  if (me.companies.length === 0) return { kind: "first_company" };

  const fallbackId = defaultCompanyId(me, input.storedCompanyId)!;
  const m = /^\/c\/([^/]+)(?:\/(.*))?$/.exec(input.pathname);
  if (!m) {
    const rest = input.pathname === "/" || input.pathname === "" ? "/dashboard" : input.pathname;
    return { kind: "redirect", to: "/c/" + fallbackId + rest + input.search };
  }
  const company = me.companies.find((c) => c.id === m[1]);
  if (!company) return { kind: "redirect", to: "/c/" + fallbackId + "/dashboard" };

  if (company.v2 === null) return { kind: "verify_failed", company };
  const enabled = company.v2?.enabled;
  if (enabled === false || (input.lock && enabled !== true)) {
    const sub = (m[2] ?? "").replace(/\/+$/, "");
    if (SWITCH_ADDRESSES.has(sub)) return { kind: "switch", company };
    const decision = handBackDecision({ side: "v2", role: company.role, enabled, recentArrival: input.recentArrival });
    if (decision === "fallback") return { kind: "switch", company };
    if (decision === "to_live") return { kind: "leave", company };
  }
  return { kind: "frame", company };
}

/** A later user record whose company lost its `v2` (null) keeps the value it had before. */
export function keepKnownV2(prev: Me | undefined, next: Me): Me {
  if (!prev) return next;
  let changed = false;
  const companies = next.companies.map((c) => {
    if (c.v2 !== null) return c;
    const before = prev.companies.find((p) => p.id === c.id)?.v2;
    if (!before) return c;
    changed = true;
    return { ...c, v2: before };
  });
  return changed ? { ...next, companies } : next;
}

/** Whether the switch screen can offer switching: the status, else the lock's hint, else the company's flag. */
export function canSwitchNow(status: { can_switch?: boolean } | undefined, lock: { canSwitch: boolean } | null, company: CompanyEntry): boolean {
  if (status && typeof status.can_switch === "boolean") return status.can_switch;
  if (lock) return lock.canSwitch;
  return company.v2?.can_switch === true;
}

/** The welcome card shows after a switch, once per user, never on the help page itself. */
export function showWelcome(input: { status: { enabled: boolean; enabled_via?: string | null } | undefined; dismissedAt: string | null; onHelpPage: boolean }): boolean {
  if (input.dismissedAt || input.onHelpPage || !input.status?.enabled) return false;
  return ["admin", "v2", "live"].includes(input.status.enabled_via ?? "");
}
