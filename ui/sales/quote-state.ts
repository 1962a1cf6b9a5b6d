// Quote states, the actions offered in each and the expiry chip.
import { daysBetween } from "../lib/dates";

export const QUOTE_STATE_AR: Readonly<Record<string, string>> = {
  draft: "مسودة",
  sent: "مُرسل",
  accepted: "مقبول",
  rejected: "مرفوض",
  expired: "منتهي",
  converted: "حُوّل إلى فاتورة",
};

export type QuoteAction = "send" | "accept" | "reject" | "reopen" | "convert";

export const QUOTE_ACTION_AR: Readonly<Record<QuoteAction, string>> = {
  send: "علّمه مُرسلاً",
  accept: "قبله العميل",
  reject: "رفضه العميل",
  reopen: "أعد فتحه",
  convert: "تحويل إلى فاتورة",
};

const OFFERED: Readonly<Record<string, QuoteAction[]>> = {
  draft: ["send"],
  sent: ["accept", "reject"],
  expired: ["reject"],
  rejected: ["reopen"],
  accepted: ["convert"],
};

export function quoteActions(status: string): QuoteAction[] {
  return OFFERED[status] ?? [];
}

/** The expiry chip of a draft, sent or accepted quote. */
export function expiryChip(status: string, expiry: string | null | undefined, today: string): string | null {
  if (!expiry || !["draft", "sent", "accepted", "expired"].includes(status)) return null;
  const d = daysBetween(today, expiry);
  if (d === null) return null;
  if (d < 0) return "انتهت صلاحيته";
  if (d === 0) return "ينتهي اليوم";
  if (d <= 5) return d === 1 ? "ينتهي بعد يوم واحد" : d === 2 ? "ينتهي بعد يومين" : `ينتهي بعد ${d} أيام`;
  return null;
}
