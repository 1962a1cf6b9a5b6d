// The public company page and its booking form: the public requests and their
// error value, and the rules (opening hours, free slots, times, colours,
// links). No React here.
import { config } from "../boot/config";
import { clientHeaders } from "../bridge/client-headers";
import { toAsciiDigits } from "../lib/search";

type Rec = Record<string, any>;
export type ProfileErrorKind = "not_found" | "rate_limited" | "taken" | "rejected" | "unavailable";

export class ProfileError extends Error {
  readonly kind: ProfileErrorKind;
  readonly retryAfter: number | null;
  readonly detail: string | null;
  constructor(kind: ProfileErrorKind, retryAfter: number | null = null, detail: string | null = null) {
    super(detail ?? kind);
    this.name = "ProfileError";
    this.kind = kind;
    this.retryAfter = retryAfter;
    this.detail = detail;
  }
}

function seconds(raw: unknown): number | null {
  const digits = String(raw ?? "").replace(/\D/g, "");
  if (!digits) return null;
  const n = Number(digits);
  return n > 0 ? Math.min(n, 3600) : null;
}

export function kindOfStatus(status: number): ProfileErrorKind {
  if (status === 404) return "not_found";
  if (status === 429) return "rate_limited";
  if (status === 409) return "taken";
  if ([400, 413, 415, 422].includes(status)) return "rejected";
  return "unavailable";
}

async function request<T>(method: "GET" | "POST", path: string, body?: unknown, signal?: AbortSignal): Promise<T> {
  let res: Response;
  try {
    res = await fetch(config.apiUrl + path, {
      method,
      signal,
      credentials: "omit",
      cache: "no-store",
      referrerPolicy: "no-referrer",
      headers: {
        Accept: "application/json",
        ...clientHeaders(),
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    if (signal?.aborted) throw e;
    throw new ProfileError("unavailable");
  }
  let parsed: Rec | null = null;
  try {
    parsed = await res.json();
  } catch {
    if (res.ok) throw new ProfileError("unavailable");
  }
  if (res.ok) return parsed as T;
  const kind = kindOfStatus(res.status);
  const field = Array.isArray(parsed?.fields) ? parsed!.fields.find((f: Rec) => f?.path === "retry_after_seconds") : null;
  const retry = kind === "rate_limited" ? seconds(res.headers.get("retry-after")) ?? seconds(field?.message) : null;
  throw new ProfileError(kind, retry, typeof parsed?.detail_ar === "string" ? parsed.detail_ar : null);
}

const base = (slug: string) => "/v1/public/companies/" + encodeURIComponent(slug);
export const companyPageApi = {
  read: (slug: string, signal?: AbortSignal) => request<Rec>("GET", base(slug), undefined, signal),
  busy: (slug: string, date: string, signal?: AbortSignal) =>
    request<{ busy: Array<{ start: string; end: string }> }>("GET", base(slug) + "/busy?date=" + encodeURIComponent(date), undefined, signal),
  book: (slug: string, body: Rec) => request<Rec>("POST", base(slug) + "/appointments", body),
};

export const WEEKDAYS = ["الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة", "السبت"];

function minutes(t: string): number {
  const [h, m] = t.split(":").map(Number);
  return h * 60 + m;
}
function clock(mins: number): string {
  return String(Math.floor(mins / 60) % 24).padStart(2, "0") + ":" + String(mins % 60).padStart(2, "0");
}

/** The weekday of a calendar date "YYYY-MM-DD", whatever the device's zone (0 = Sunday). */
export function weekdayOf(date: string): number {
  const [y, m, d] = date.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d)).getUTCDay();
}

export type Hours = { closed: boolean; open: string; close: string };
export function hoursOf(workingHours: Rec | null | undefined, date: string): Hours {
  const day: Hours = { closed: false, open: "08:00", close: "18:00" };
  const wd = weekdayOf(date);
  if (!workingHours) return { ...day, closed: wd === 5 };
  const e = workingHours[String(wd)];
  if (!e) return day;
  if (e.closed === true) return { ...day, closed: true };
  if (e.open && e.close) return { closed: false, open: e.open, close: e.close };
  return day;
}

export function freeSlots(hours: Hours, duration: number | null | undefined, busy: Array<{ start: string; end: string }>): string[] {
  if (hours.closed) return [];
  const d = duration && duration > 0 ? duration : 30;
  const out: string[] = [];
  for (let s = minutes(hours.open); s + d <= minutes(hours.close); s += 30) {
    const start = clock(s);
    const end = clock(s + d);
    if (busy.some((b) => start < b.end && end > b.start)) continue;
    out.push(start);
  }
  return out;
}

export function endOf(start: string, duration: number | null | undefined): string {
  return clock(minutes(start) + (duration && duration > 0 ? duration : 30));
}

export function twelveHour(t: string): string {
  const [h, m] = t.split(":").map(Number);
  const hour = h === 0 ? 12 : h > 12 ? h - 12 : h;
  return hour + ":" + String(m).padStart(2, "0") + (h < 12 ? " AM" : " PM");
}

export function inkOn(colour: string): string {
  const m = /^#([0-9a-f]{6})$/i.exec(colour);
  if (!m) return "#ffffff";
  const lin = (i: number) => {
    const c = parseInt(m[1].slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const l = 0.2126 * lin(0) + 0.7152 * lin(2) + 0.0722 * lin(4);
  return l > 0.4 ? "#0f172a" : "#ffffff";
}

/** The phone a booking sends: the dial code and the number without leading zeros, or null. */
export function bookingPhone(dial: string, local: string): string | null {
  const n = toAsciiDigits(local).replace(/\D/g, "").replace(/^0+/, "");
  const phone = dial + n;
  return /^\+[1-9]\d{6,14}$/.test(phone) ? phone : null;
}

export function price(x: unknown, currency: string, decimals: number): string {
  const n = Number(x);
  return Number.isFinite(n) ? n.toFixed(decimals) + " " + currency : "";
}

export function telLink(phone: string): string {
  return "tel:" + phone.replace(/\s+/g, "").replace(/[^\d+\-().#*,;]/g, "");
}

const SOCIAL: ReadonlyArray<[string, string, string]> = [
  ["whatsapp", "واتساب", "https://wa.me/"],
  ["instagram", "انستغرام", "https://instagram.com/"],
  ["linkedin", "لينكدإن", "https://www.linkedin.com/company/"],
  ["facebook", "فيسبوك", "https://facebook.com/"],
  ["twitter", "تويتر", "https://x.com/"],
  ["tiktok", "تيك توك", "https://www.tiktok.com/@"],
  ["website", "الموقع", "https://"],
];

/** The social links of a company, in order; only http(s) addresses survive. */
export function socialLinks(company: Rec): Array<{ label: string; href: string }> {
  const out: Array<{ label: string; href: string }> = [];
  for (const [key, label, prefix] of SOCIAL) {
    const raw = String(company[key] ?? "").trim();
    if (!raw) continue;
    const value = key === "whatsapp" ? raw.replace(/\D/g, "") : key === "tiktok" ? raw.replace(/^@/, "") : raw;
    const href = raw.startsWith("http") ? raw : prefix + value;
    if (/^https?:\/\//.test(href)) out.push({ label, href });
  }
  return out;
}

/** Catalogue items by category ("عام" for none), in order of first appearance. */
export function groupCatalog(items: Rec[]): Array<[string, Rec[]]> {
  const groups = new Map<string, Rec[]>();
  for (const item of items) {
    const key = String(item.category ?? "").trim() || "عام";
    groups.set(key, [...(groups.get(key) ?? []), item]);
  }
  return [...groups.entries()];
}
