// Which dashboard cards a member sees, the range choices, and whether the
// company is still empty (then first steps replace the zeros).
import { toAmount } from "../sales/money";

export type CardKey = "sales" | "till" | "cash" | "receivables" | "top_debtors" | "low_stock" | "einvoicing";

/** Each card and the permissions (any of them) that open the pages behind it. */
export const CARD_PERMISSIONS: ReadonlyArray<{ key: CardKey; any: readonly string[] }> = [
  { key: "sales", any: ["invoices.view", "pos.view"] },
  { key: "till", any: ["pos.view"] },
  { key: "cash", any: ["accounting.view"] },
  { key: "receivables", any: ["invoices.view"] },
  { key: "top_debtors", any: ["invoices.view"] },
  { key: "low_stock", any: ["inventory.view"] },
  { key: "einvoicing", any: ["invoices.view"] },
];

export function visibleCards(can: (permission: string) => boolean): CardKey[] {
  return CARD_PERMISSIONS.filter((c) => c.any.some(can)).map((c) => c.key);
}

export const RANGES = [
  { key: "today", label: "اليوم" },
  { key: "7days", label: "7 أيام" },
  { key: "14days", label: "14 يوماً" },
  { key: "30days", label: "30 يوماً" },
  { key: "month", label: "هذا الشهر" },
] as const;
export type RangeKey = (typeof RANGES)[number]["key"];
export const DEFAULT_RANGE: RangeKey = "14days";

export const rangeOf = (raw: string | null): RangeKey => (RANGES.some((r) => r.key === raw) ? (raw as RangeKey) : DEFAULT_RANGE);

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const len = (v: unknown) => (Array.isArray(v) ? v.length : 0);

export interface FirstSteps {
  products: boolean;
  till: boolean;
  invoice: boolean;
}

/**
 * The steps a new company has not taken yet, or null once it has activity.
 * The server's `setup` counts decide when given; otherwise a company whose
 * every figure is zero and every list empty counts as new.
 */
export function firstSteps(d: Obj): FirstSteps | null {
  const setup = obj(d.setup);
  if (Object.keys(setup).length) {
    const steps = { products: !toAmount(setup.products), till: !toAmount(setup.pos_sessions), invoice: !toAmount(setup.invoices) };
    return steps.products && steps.till && steps.invoice ? steps : null;
  }
  const figures = [obj(d.cash).total, obj(d.receivables).total, d.low_stock_count, obj(d.till ?? d.pos_today).sales, obj(d.sales).total];
  const e = obj(d.einvoicing);
  figures.push(e.accepted, e.rejected, e.not_sent);
  const quiet = figures.every((v) => !toAmount(v)) && len(d.top_debtors) === 0 && len(d.low_stock) === 0;
  return quiet ? { products: true, till: true, invoice: true } : null;
}
