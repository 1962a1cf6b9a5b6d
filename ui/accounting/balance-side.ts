// Which side a balance sits on, measured against the account type's normal side.
import { round3 } from "../sales/money";
import { MINUS } from "../sales/money-format";

export type AccountType = "asset" | "liability" | "equity" | "revenue" | "expense";
export type Side = "debit" | "credit";

export const ACCOUNT_TYPES: readonly AccountType[] = ["asset", "liability", "equity", "revenue", "expense"];

export const ACCOUNT_TYPE_LABELS: Readonly<Record<AccountType, string>> = {
  asset: "أصول",
  liability: "خصوم",
  equity: "حقوق ملكية",
  revenue: "إيرادات",
  expense: "مصروفات",
};

/** The shorter labels of the type filters. */
export const ACCOUNT_TYPE_FILTER_LABELS: Readonly<Record<AccountType, string>> = { ...ACCOUNT_TYPE_LABELS, equity: "ملكية" };

export const SIDE_LABELS: Readonly<Record<Side, string>> = { debit: "مدين", credit: "دائن" };
export const CONTRA_TITLE_AR = "الرصيد على عكس الجهة الطبيعية للحساب";

export function typeLabel(type: string | null | undefined): string {
  return ACCOUNT_TYPE_LABELS[type as AccountType] ?? type ?? "";
}

export function normalSide(type: string | null | undefined): Side {
  return type === "liability" || type === "equity" || type === "revenue" ? "credit" : "debit";
}

export interface BalanceSide {
  amount: number;
  side: Side;
  contra: boolean;
}

/** A signed value (debit positive) as an amount on a side. */
export function balanceSide(type: string | null | undefined, value: number): BalanceSide {
  const v = round3(value);
  const normal = normalSide(type);
  if (v === 0) return { amount: 0, side: normal, contra: false };
  const side: Side = v > 0 ? "debit" : "credit";
  return { amount: Math.abs(v), side, contra: side !== normal };
}

/** Like balanceSide for a value that is positive on the type's normal side. */
export function naturalBalanceSide(type: string | null | undefined, value: number): BalanceSide {
  return balanceSide(type, normalSide(type) === "credit" ? -value : value);
}

/** "ربح" for a profit, "خسارة" for a loss, with the absolute value. */
export function resultLabel(value: number): { label: string; amount: number } {
  const v = round3(value);
  return v < 0 ? { label: "خسارة", amount: -v } : { label: "ربح", amount: v };
}

/** A percentage with `digits` decimals; the minus sign only when the rounded value is not zero. */
export function formatPercent(value: number, digits = 1): string {
  const f = 10 ** digits;
  const r = Math.round(Math.abs(value) * f) / f;
  const sign = value < 0 && r !== 0 ? MINUS : "";
  return sign + r.toFixed(digits) + "%";
}
