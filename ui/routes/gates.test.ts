import { describe, expect, it } from "vitest";
import { canSwitchNow, decideGate, defaultCompanyId, handBackDecision, isRecent, keepKnownV2, publicCompanySlug, showWelcome, type GateInput } from "./gates";
import { composeTitle } from "./title";
import { addToast, remainingAfterPause, toastDuration, type Toast } from "./toasts";
import { collapsedLine } from "./banners";
import type { CompanyEntry, Me } from "./types";

const A = "11111111-1111-4111-8111-111111111111";
const B = "22222222-2222-4222-8222-222222222222";
const company = (id: string, v2: CompanyEntry["v2"], role = "owner"): CompanyEntry => ({ id, name: "ش", role, v2 });
const me = (...companies: CompanyEntry[]): Me => ({ user: { email: "a@b.jo" }, companies });
const on = { enabled: true, can_switch: true };
const off = { enabled: false, can_switch: true };

function gate(over: Partial<GateInput>) {
  return decideGate({
    pathname: "/c/" + A + "/invoices",
    search: "",
    auth: "signed_in",
    me: { data: me(company(A, on), company(B, on)), pending: false, failed: false },
    storedCompanyId: null,
    lock: null,
    recentArrival: false,
    ...over,
  });
}

describe("gate chain", () => {
  it.each([
    ["public page before anything", { pathname: "/c/my-shop/", auth: "loading" as const }, { kind: "public", slug: "my-shop" }],
    ["auth loading", { auth: "loading" as const }, { kind: "splash" }],
    ["signed out", { auth: "signed_out" as const, search: "?x=1" }, { kind: "signin", to: "/signin?next=" + encodeURIComponent("/c/" + A + "/invoices?x=1") }],
    ["user record pending", { me: { data: undefined, pending: true, failed: false } }, { kind: "splash" }],
    ["user record failed", { me: { data: undefined, pending: false, failed: true } }, { kind: "load_error" }],
    ["no company", { me: { data: me(), pending: false, failed: false } }, { kind: "first_company" }],
    ["root goes to the dashboard", { pathname: "/" }, { kind: "redirect", to: "/c/" + A + "/dashboard" }],
    ["outside path keeps its path and query", { pathname: "/invoices/new", search: "?a=1", storedCompanyId: B }, { kind: "redirect", to: "/c/" + B + "/invoices/new?a=1" }],
    ["unknown company", { pathname: "/c/" + "33333333-3333-4333-8333-333333333333" + "/x", storedCompanyId: "gone" }, { kind: "redirect", to: "/c/" + A + "/dashboard" }],
  ])("%s", (_name, over, want) => expect(gate(over)).toEqual(want));

  it.each([
    ["v2 unknown", company(A, null), {}, "verify_failed"],
    ["switched", company(A, on), {}, "frame"],
    ["older system, switch address", company(A, off), { pathname: "/c/" + A + "/switch" }, "switch"],
    ["older system, help page", company(A, off), { pathname: "/c/" + A + "/help/new-system/" }, "switch"],
    ["older system, elsewhere", company(A, off), {}, "leave"],
    ["older system, back a moment ago", company(A, off), { recentArrival: true }, "switch"],
    ["older system, platform admin", company(A, off, "super_admin"), {}, "frame"],
    ["lock on a switched company", company(A, on), { lock: { canSwitch: true } }, "frame"],
    ["lock while enabled is unknown", company(A, { can_switch: false } as never), { lock: { canSwitch: false }, pathname: "/c/" + A + "/switch" }, "switch"],
  ])("%s", (_name, c, over, kind) => {
    expect(gate({ me: { data: me(c), pending: false, failed: false }, ...over }).kind).toBe(kind);
  });

  it.each([
    [{ side: "v2", role: "super_admin", enabled: false, recentArrival: false }, "stay"],
    [{ side: "v2", role: "owner", enabled: null, recentArrival: false }, "stay"],
    [{ side: "v2", role: "owner", enabled: true, recentArrival: true }, "stay"],
    [{ side: "v2", role: "owner", enabled: false, recentArrival: true }, "fallback"],
    [{ side: "live", role: "owner", enabled: false, recentArrival: false }, "to_v2"],
    [{ side: "v2", role: "cashier", enabled: false, recentArrival: false }, "to_live"],
  ] as const)("hand-back %o → %s", (input, want) => expect(handBackDecision(input)).toBe(want));

  it("treats only a handoff of the last minute, not in the future, as recent", () => {
    const now = 1_000_000;
    expect(isRecent(String(now - 59_999), now)).toBe(true);
    expect(isRecent(String(now - 60_000), now)).toBe(false);
    expect(isRecent(String(now + 1), now)).toBe(false);
    expect(isRecent("x", now)).toBe(false);
    expect(isRecent(null, now)).toBe(false);
  });

  it("knows public company addresses and default companies", () => {
    expect(publicCompanySlug("/c/" + A)).toBeNull();
    expect(publicCompanySlug("/c/shop/invoices")).toBeNull();
    expect(defaultCompanyId(me(company(A, on), company(B, on)), B)).toBe(B);
    expect(defaultCompanyId(me(company(A, on)), B)).toBe(A);
  });

  it("keeps a known v2 state when a later answer cannot tell", () => {
    const before = me(company(A, on), company(B, null));
    const after = keepKnownV2(before, me(company(A, null), company(B, null)));
    expect(after.companies.map((c) => c.v2)).toEqual([on, null]);
  });

  it("decides whether switching is offered and when the welcome card shows", () => {
    const c = company(A, off);
    expect(canSwitchNow({ can_switch: false }, { canSwitch: true }, c)).toBe(false);
    expect(canSwitchNow(undefined, { canSwitch: false }, c)).toBe(false);
    expect(canSwitchNow(undefined, null, c)).toBe(true);
    expect(showWelcome({ status: { enabled: true, enabled_via: "v2" }, dismissedAt: null, onHelpPage: false })).toBe(true);
    expect(showWelcome({ status: { enabled: true, enabled_via: "import" }, dismissedAt: null, onHelpPage: false })).toBe(false);
    expect(showWelcome({ status: { enabled: true, enabled_via: "admin" }, dismissedAt: "1", onHelpPage: false })).toBe(false);
    expect(showWelcome({ status: { enabled: true, enabled_via: "live" }, dismissedAt: null, onHelpPage: true })).toBe(false);
  });
});

describe("window title", () => {
  it.each([
    [{ record: "INV-12", recordSection: "الفواتير", navPage: "x" }, "INV-12 · الفواتير · كسترم"],
    [{ record: "INV-12", navPage: "الفواتير", navGroup: "المبيعات وإدارة العملاء" }, "INV-12 · الفواتير · كسترم"],
    [{ header: "فاتورة جديدة", navPage: "الفواتير", navGroup: "المبيعات وإدارة العملاء" }, "فاتورة جديدة · المبيعات وإدارة العملاء · كسترم"],
    [{ header: "الإعدادات والإدارة", navPage: "الإعدادات والإدارة" }, "الإعدادات والإدارة · كسترم"],
    [{ navPage: "العملاء", navGroup: "المبيعات وإدارة العملاء" }, "العملاء · المبيعات وإدارة العملاء · كسترم"],
    [{}, "كسترم"],
  ])("%o → %s", (parts, want) => expect(composeTitle(parts)).toBe(want));
});

describe("toasts and banners", () => {
  it("keeps the last three of four toasts", () => {
    let list: Toast[] = [];
    for (let id = 1; id <= 4; id++) list = addToast(list, { id, text: String(id), tone: "info" });
    expect(list.map((t) => t.id)).toEqual([2, 3, 4]);
  });

  it("times errors longer and resumes with at least 400 ms", () => {
    expect([toastDuration("success"), toastDuration("info"), toastDuration("error")]).toEqual([4000, 4000, 8000]);
    expect(remainingAfterPause(4000, 0, 1000)).toBe(3000);
    expect(remainingAfterPause(4000, 0, 3900)).toBe(400);
  });

  it("collapses banner summaries", () => {
    expect(collapsedLine([])).toBeNull();
    expect(collapsedLine(["أ"])).toEqual({ text: "أ", count: null });
    expect(collapsedLine(["أ", "ب"])).toEqual({ text: "أ · ب", count: 2 });
  });
});
