// The customer page's pure parts: which tab the address opens and the aging bar's segments.

export const CUSTOMER_TABS = [
  ["statement", "كشف الحساب"],
  ["invoices", "الفواتير"],
  ["receipts", "سندات القبض"],
  ["subscriptions", "الاشتراكات"],
  ["quotes", "عروض الأسعار"],
  ["info", "البيانات"],
] as const;

export type CustomerTab = (typeof CUSTOMER_TABS)[number][0];

/** The tab named by `tab` (`open` and `open=1` open the invoices), else the statement. */
export function customerTab(params: URLSearchParams): CustomerTab {
  const tab = params.get("tab");
  if (tab === "open" || params.get("open") === "1") return "invoices";
  return CUSTOMER_TABS.some(([k]) => k === tab) ? (tab as CustomerTab) : "statement";
}

export interface AgingBucket {
  key?: string;
  label_ar: string;
  amount: number;
  count: number;
}

export interface AgingSegment extends AgingBucket {
  /** Share of the open total, in percent. */
  share: number;
}

/** The buckets holding something, each with its share of what is open; none when nothing is owed. */
export function agingSegments(buckets: readonly AgingBucket[]): AgingSegment[] {
  const open = buckets.filter((b) => b.amount > 0);
  const total = open.reduce((s, b) => s + b.amount, 0);
  return total > 0 ? open.map((b) => ({ ...b, share: (b.amount / total) * 100 })) : [];
}
