// Customer service subscriptions: labels, the list's views and figures, row
// markers and the new-subscription form's checks.
import { addDays } from "../lib/dates";

export const SUBSCRIPTION_STATUS_AR: Readonly<Record<string, string>> = {
  active: "فعّال",
  inactive: "غير مفعّل",
  expired: "منتهٍ",
  cancelled: "ملغى",
};
export const BILLING_CYCLE_AR: Readonly<Record<BillingCycle, string>> = { monthly: "شهري", quarterly: "ربع سنوي", yearly: "سنوي" };
export type BillingCycle = "monthly" | "quarterly" | "yearly";

export interface SubscriptionRow {
  id: string;
  customer: { id: string; name: string } | null;
  name: string;
  status: string;
  start_date: string;
  end_date: string | null;
  duration_months: number | null;
  price: number;
  notes: string | null;
}

export type SubscriptionView = "active" | "renewal" | "expired" | "cancelled" | "all";
export const VIEWS: ReadonlyArray<[SubscriptionView, string]> = [
  ["active", "فعّالة"],
  ["renewal", "تجديد قريب"],
  ["expired", "منتهية"],
  ["cancelled", "ملغاة"],
  ["all", "الكل"],
];
export const RENEWAL_DAYS = 30;

/** The list's query for a view: the renewal view is the active ones ending within 30 days. */
export function viewFilters(view: SubscriptionView, q: string, today: string): Record<string, string> {
  const f: Record<string, string> = {};
  if (q.trim()) f.q = q.trim();
  if (view === "renewal") {
    f.status = "active";
    f.ends_before = addDays(today, RENEWAL_DAYS);
  } else if (view !== "all") f.status = view;
  return f;
}

const renewsSoon = (r: SubscriptionRow, today: string) =>
  r.status === "active" && !!r.end_date && r.end_date <= addDays(today, RENEWAL_DAYS);

/** The marker of an active row: ended, or renewing within 30 days. */
export function rowMarker(r: SubscriptionRow, today: string): string | null {
  if (r.status !== "active" || !r.end_date) return null;
  if (r.end_date < today) return "انتهى";
  return renewsSoon(r, today) ? "يتجدد قريباً" : null;
}

export function figures(rows: readonly SubscriptionRow[], today: string): { renewing: number; monthly: number } {
  let renewing = 0;
  let monthly = 0;
  for (const r of rows) {
    if (renewsSoon(r, today)) renewing += 1;
    if (r.status === "active" && r.duration_months && r.duration_months > 0) monthly += r.price / r.duration_months;
  }
  return { renewing, monthly: Math.round(monthly * 1000) / 1000 };
}

export interface NewSubscription {
  customer_id: string;
  product_id: string;
  billing_cycle: BillingCycle;
  start_date: string;
  end_date: string;
  price: string;
  notes: string;
}

/** The missing or wrong items of the form, by their labels. */
export function missingItems(f: NewSubscription): string[] {
  const out: string[] = [];
  if (!f.customer_id) out.push("العميل");
  if (!f.product_id) out.push("الخدمة");
  const price = Number(f.price.trim());
  if (!f.price.trim() || !Number.isFinite(price) || price <= 0) out.push("السعر");
  if (f.end_date && f.start_date && f.end_date < f.start_date) out.push("تاريخ الانتهاء");
  return out;
}

/** The request body: the end date and notes only when given, the price to three decimals. */
export function newSubscriptionBody(id: string, f: NewSubscription): Record<string, unknown> {
  const body: Record<string, unknown> = {
    id,
    customer_id: f.customer_id,
    product_id: f.product_id,
    billing_cycle: f.billing_cycle,
    start_date: f.start_date,
    price: Math.round(Number(f.price.trim()) * 1000) / 1000,
  };
  if (f.end_date) body.end_date = f.end_date;
  if (f.notes.trim()) body.notes = f.notes.trim();
  return body;
}

/** Only the changed dates and notes; a cleared note is sent as null. */
export function changedFields(
  before: Pick<SubscriptionRow, "start_date" | "end_date" | "notes">,
  after: { start_date: string; end_date: string; notes: string },
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (after.start_date !== before.start_date) out.start_date = after.start_date;
  if (after.end_date && after.end_date !== (before.end_date ?? "")) out.end_date = after.end_date;
  const note = after.notes.trim();
  if (note !== (before.notes ?? "")) out.notes = note || null;
  return out;
}
