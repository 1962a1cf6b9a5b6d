// Till sessions in the UI: labels, the drawer count, the posting chip, who
// may act, and the close dialog as a state machine (the close's outcome can
// be uncertain, so its client id lives in the state).
import { round3 } from "../../sales/money";
import { formatMoney } from "../../sales/money-format";

export type SessionLedgerBrief = { status?: string; blocked_reason?: string | null };

export type PosSession = {
  id: string;
  session_number: number | string;
  opened_at: string;
  closed_at: string | null;
  status: "open" | "closed";
  cashier_name: string;
  terminal_name: string;
  opening_balance: number;
  total_sales: number;
  total_cash_in: number;
  total_card_in: number;
  total_cliq_in: number;
  total_tax: number;
  transaction_count: number;
  total_refunds: number;
  refund_count: number;
  cash_refunds: number;
  refund_tax?: number;
  expected_closing_balance: number;
  actual_closing_balance: number | null;
  difference: number | null;
  posting_mode: "session" | "receipt";
  ledger: SessionLedgerBrief;
};

export type Posting = {
  posting_id: string;
  kind: "day" | "close" | "recount";
  business_day: string;
  entry_date: string;
  receipts_count: number;
  source_ref: string;
  reconciled: boolean;
  journal_entry_id: string;
  entry_number: number;
};

export type SessionLedger = {
  mode: "session" | "receipt";
  status: "open" | "closing" | "posted" | "blocked";
  blocked_reason: string | null;
  blocked_code: string | null;
  days: { business_day: string; pending: number }[];
  postings: Posting[];
  receipts_without_entry: number;
  receipts_posted_separately: number;
  expected_cash: number;
  counted_cash: number | null;
  difference?: number | null;
  cash_code: string;
  bank_code: string;
  shortage_account_code: string;
  overage_account_code: string;
  over_short_pending: boolean;
  over_short_booked: boolean;
};

export type OverShort = { kind: "none" | "shortage" | "overage"; amount: number; account_code: string | null; posted: boolean };

export type CloseAnswer = {
  posting: {
    status: string;
    entries: { kind: string; business_day: string; entry_number: number; journal_entry_id: string }[];
    pending_days: { business_day: string; pending: number }[];
    blocked_reason: string | null;
    over_short: OverShort;
  };
  closed_by_manager: boolean;
  expected_closing_balance: number;
  actual_closing_balance: number;
  difference: number;
  session?: PosSession;
};

const AMMAN_OFFSET_MS = 3 * 3600 * 1000;

function ammanParts(ms: number) {
  const d = new Date(ms + AMMAN_OFFSET_MS);
  const two = (n: number) => String(n).padStart(2, "0");
  return { day: two(d.getUTCDate()), month: two(d.getUTCMonth() + 1), hour: two(d.getUTCHours()), minute: two(d.getUTCMinutes()) };
}

/** "#" + number; a 10–13 digit number is a time stamp shown as day/month · hh:mm in Amman. */
export function sessionLabel(s: { session_number: number | string; opened_at?: string | null }): string {
  const text = String(s.session_number);
  if (/^\d{10,13}$/.test(text)) {
    const fromOpening = s.opened_at ? Date.parse(s.opened_at) : NaN;
    const ms = Number.isFinite(fromOpening) ? fromOpening : text.length === 13 ? Number(text) : Number(text) * 1000;
    const p = ammanParts(ms);
    return `${p.day}/${p.month} · ${p.hour}:${p.minute}`;
  }
  return "#" + text;
}

/** Dinar values of the drawer count, in this order. */
export const DENOMINATIONS = [50, 20, 10, 5, 1, 0.5, 0.25, 0.1, 0.05] as const;

export function denominationLabel(v: number): string {
  return v < 1 ? v.toFixed(2) : String(v);
}

/** Whole counts per denomination; anything that is not a whole number counts as invalid. */
export function parseCount(text: string): number | null {
  const t = text.trim().replace(/[٠-٩]/g, (d) => String("٠١٢٣٤٥٦٧٨٩".indexOf(d)));
  if (t === "") return 0;
  if (!/^\d{1,6}$/.test(t)) return null;
  return Number(t);
}

export function countedTotal(counts: readonly number[]): number {
  let fils = 0;
  DENOMINATIONS.forEach((v, i) => (fils += Math.round(v * 1000) * (counts[i] ?? 0)));
  return fils / 1000;
}

export function expectedCash(s: Pick<PosSession, "opening_balance" | "total_cash_in" | "cash_refunds">): number {
  return round3(s.opening_balance + s.total_cash_in - s.cash_refunds);
}

export function otherRefunds(s: Pick<PosSession, "total_refunds" | "cash_refunds">): number {
  return Math.max(0, round3(s.total_refunds - s.cash_refunds));
}

export type DifferenceView = { amount: number; text: string; label: "مطابق" | "نقص في الدرج" | "زيادة في الدرج" };

export function differenceOf(counted: number, expected: number): DifferenceView {
  const amount = round3(counted - expected);
  const label = amount === 0 ? "مطابق" : amount < 0 ? "نقص في الدرج" : "زيادة في الدرج";
  return { amount, text: (amount > 0 ? "+" : "") + formatMoney(amount), label };
}

export type Chip = { text: string; tone: "neutral" | "success" | "danger" | "warning"; title: string };

export function postingChip(mode: string, ledger: SessionLedgerBrief | null | undefined): Chip {
  if (mode === "receipt") return { text: "قيد لكل إيصال", tone: "neutral", title: "كل إيصال من هذه الفترة له قيده الخاص" };
  if (ledger?.status === "posted") return { text: "مرحّلة", tone: "success", title: "كل إيصالات الفترة في القيود" };
  if (ledger?.status === "blocked")
    return { text: "متوقفة", tone: "danger", title: ledger.blocked_reason || "تعذّر ترحيل ملخص الفترة" };
  return { text: "بانتظار الترحيل", tone: "warning", title: "تُرحَّل مبيعات الفترة بقيد ملخص عند إغلاقها" };
}

export const MODE_NAMES: Record<string, { name: string; note: string }> = {
  session: { name: "ترحيل مجمّع", note: "تُجمع مبيعات الفترة في قيد ملخص واحد لكل يوم، يُرحَّل عند الإغلاق." },
  receipt: { name: "قيد لكل إيصال", note: "كل إيصال من هذه الفترة له قيد محاسبي خاص به." },
};

export const POSTING_KINDS: Record<string, string> = { day: "ملخص يوم", close: "ملخص الإغلاق", recount: "جرد تصحيحي" };

type Who = { role?: string | null; can: (permission: string) => boolean };

export function mayPostPending({ role, can }: Who): boolean {
  if (role === "super_admin") return true;
  if (role === "viewer") return false;
  return role === "owner" || role === "admin" || role === "accountant" || can("pos.manage");
}

export function mayRecount({ role, can }: Who): boolean {
  if (role === "super_admin") return true;
  if (role === "viewer") return false;
  return role === "owner" || role === "admin" || can("pos.manage");
}

/** Whether the page offers posting pending days (summary mode only). */
export function offersPostPending(session: PosSession, ledger: SessionLedger, today: string, allowed: boolean): boolean {
  if (!allowed || ledger.mode !== "session" || ledger.status === "closing") return false;
  if (ledger.status === "blocked") return true;
  if (session.status === "closed") return ledger.days.length > 0 || ledger.over_short_pending;
  return ledger.days.some((d) => d.business_day < today);
}

// --- the close dialog ------------------------------------------------------

export type CloseState =
  | { kind: "counting"; closeId: string; error: unknown | null }
  | { kind: "sending"; closeId: string }
  | { kind: "closed"; answer: CloseAnswer };

export type CloseEvent =
  | { type: "send" }
  | { type: "failed"; error: unknown; uncertain: boolean; newId: string }
  | { type: "done"; answer: CloseAnswer };

/** An uncertain failure keeps the close id so the retry can only close once. */
export function closeStep(state: CloseState, event: CloseEvent): CloseState {
  switch (event.type) {
    case "send":
      return state.kind === "counting" ? { kind: "sending", closeId: state.closeId } : state;
    case "failed":
      if (state.kind !== "sending") return state;
      return { kind: "counting", closeId: event.uncertain ? state.closeId : event.newId, error: event.error };
    case "done":
      return state.kind === "sending" ? { kind: "closed", answer: event.answer } : state;
  }
}

export function closeToast(answer: CloseAnswer): string {
  return answer.posting.status === "blocked" ? "أُغلقت الفترة — الترحيل متوقف" : "أُغلقت الفترة";
}

export function overShortLine(o: OverShort, summary: boolean): string | null {
  if (o.kind === "none") return null;
  const head = (o.kind === "shortage" ? "نقص في الدرج" : "زيادة في الدرج") + " " + formatMoney(o.amount) + " د.أ";
  if (!summary) return head;
  return head + (o.posted ? " سُجّل" : " يُسجَّل") + (o.account_code ? " على الحساب " + o.account_code : "") + (o.posted ? "" : " مع ترحيل الملخص.");
}
