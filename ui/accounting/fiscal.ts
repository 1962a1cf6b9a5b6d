// Rules of the fiscal-years page and the opening balances page.
import { round3 } from "../sales/money";
import { moneyText } from "../sales/money-format";
import { addDays } from "../lib/dates";
import { normalSide, type Side } from "./balance-side";
import { CUSTOMER_CONTROL_CODE, OPENING_BALANCES_CODE, SUPPLIER_CONTROL_CODE } from "./build-accounts";

export const YEAR_STATUS_LABELS: Readonly<Record<string, string>> = { open: "مفتوحة", closed: "مقفلة", reopened: "أُعيد فتحها" };

export interface FiscalYear {
  start: string;
  end: string;
  label: string;
  status: "open" | "closed" | "reopened";
  record?: unknown;
}

export interface FiscalYears {
  start_month: number;
  closed_through: string | null;
  years: FiscalYear[];
  closable: { start: string; label: string } | null;
  can_close: boolean;
  can_reopen: boolean;
}

export interface ClosePreview {
  net_income: number;
  total_revenue: number;
  total_expense: number;
  lines: Array<{ account_id: string; code: string; name: string; account_type: string; balance: number; target?: string }>;
  has_capital_account: boolean;
  has_retained_earnings_account: boolean;
  end_date: string;
  drawings: number;
  draft_invoices: number;
  draft_expenses: number;
}

export const DRAWINGS_TOLERANCE = 0.0005;

export function needsDrawingsTarget(drawings: number | null | undefined): boolean {
  return Math.abs(Number(drawings) || 0) > DRAWINGS_TOLERANCE;
}

export function yearOf(date: string): string {
  return date.slice(0, 4);
}

/** "صافي الربح" / "صافي الخسارة" with the absolute amount. */
export function netLabel(net: number): { label: string; amount: number } {
  const v = round3(net);
  return v < 0 ? { label: "صافي الخسارة", amount: -v } : { label: "صافي الربح", amount: v };
}

export function confirmCloseText(p: Pick<ClosePreview, "net_income" | "end_date">): string {
  const v = round3(p.net_income);
  return `راجعت الأرقام؛ أقفل السنة ${yearOf(p.end_date)} بصافي ${v < 0 ? "خسارة" : "ربح"} ${moneyText(Math.abs(v), "د.أ")}.`;
}

export function missingAccountsText(p: Pick<ClosePreview, "has_capital_account" | "has_retained_earnings_account">): string[] {
  const out: string[] = [];
  if (!p.has_capital_account) out.push("ينقص حساب «رأس المال» في شجرة الحسابات — أضفه قبل الإقفال.");
  if (!p.has_retained_earnings_account) out.push("ينقص حساب «الأرباح المحتجزة» في شجرة الحسابات — أضفه قبل الإقفال.");
  return out;
}

export interface CloseChoice {
  confirmed: boolean;
  drawingsTarget: "capital" | "retained_earnings" | null;
}

/** Whether the close button may send, given a loaded preview and today's date. */
export function canClose(p: ClosePreview | null | undefined, today: string, choice: CloseChoice): boolean {
  if (!p) return false;
  if (!p.has_capital_account || !p.has_retained_earnings_account) return false;
  if (!(p.end_date < today)) return false;
  if (!choice.confirmed) return false;
  if (needsDrawingsTarget(p.drawings) && !choice.drawingsTarget) return false;
  return true;
}

export function closeBody(start: string, p: ClosePreview, choice: CloseChoice): Record<string, unknown> {
  const body: Record<string, unknown> = { start, expected_net: p.net_income };
  if (needsDrawingsTarget(p.drawings) && choice.drawingsTarget) body.drawings_target = choice.drawingsTarget;
  return body;
}

export const REASON_MIN = 5;
export const REASON_SHORT_AR = "اكتب السبب (5 أحرف على الأقل)";

export function reopenReasonError(reason: string): string | null {
  return reason.trim().length < REASON_MIN ? REASON_SHORT_AR : null;
}

export function cancelReasonError(reason: string): string | null {
  const r = reason.trim();
  if (r.length < REASON_MIN) return REASON_SHORT_AR;
  if (r.length > 300) return "السبب حتى 300 حرف";
  return null;
}

// ---- opening balances ----

export interface OpeningAccount {
  id: string;
  code: string;
  name: string;
  account_type: string;
  current_balance?: number | null;
  party_kind?: string | null;
  is_header?: boolean;
}

/** Accounts an opening balance may be entered on (not 3200, not the party control accounts, no headers). */
export function openingEligible(accounts: readonly OpeningAccount[]): OpeningAccount[] {
  return accounts.filter(
    (a) => a.code !== OPENING_BALANCES_CODE && a.code !== CUSTOMER_CONTROL_CODE && a.code !== SUPPLIER_CONTROL_CODE && !a.party_kind && !a.is_header,
  );
}

export function defaultOpeningSide(type: string | null | undefined): Side {
  return type === "asset" || type === "expense" ? "debit" : "credit";
}

export function isAgainstNature(type: string | null | undefined, side: Side): boolean {
  return side !== normalSide(type);
}

/** The day after the closed-through date, else 1 January of this year. */
export function defaultOpeningDate(closedThrough: string | null | undefined, today: string): string {
  const d = closedThrough ? addDays(closedThrough, 1) : "";
  const out = d || today.slice(0, 4) + "-01-01";
  return out > today ? today : out;
}

export function openingDescription(name: string): string {
  return "رصيد افتتاحي — " + name;
}

export interface OpeningForm {
  account: OpeningAccount | null;
  amount: number | null;
  side: Side;
  entry_date: string;
  description: string;
}

export function openingError(f: OpeningForm, today: string, locked: boolean): string | null {
  if (!f.account) return "اختر الحساب";
  if (f.account.code === OPENING_BALANCES_CODE) return "اختر حساباً غير حساب الأرصدة الافتتاحية";
  if (!(round3(Number(f.amount) || 0) > 0)) return "أدخل المبلغ";
  if (!/^\d{4}-\d{2}-\d{2}$/.test(f.entry_date) || f.entry_date > today) return "التاريخ لا يكون بعد اليوم";
  if (locked) return "التاريخ داخل فترة مقفلة";
  return null;
}

export function openingBody(id: string, f: OpeningForm): Record<string, unknown> {
  return {
    id,
    account_code: f.account!.code,
    amount: round3(Number(f.amount) || 0),
    side: f.side,
    entry_date: f.entry_date,
    description: f.description.trim() || openingDescription(f.account!.name),
  };
}
