// The states of received and issued cheques, the actions offered in each and their texts.
import { daysBetween } from "../lib/dates";

export type ChequeAction = "deposit" | "clear" | "return" | "undo-deposit" | "represent" | "cancel";

export const IN_STATE_AR: Readonly<Record<string, string>> = {
  in_hand: "في الحافظة",
  deposited: "مودَع — بانتظار التحصيل",
  cleared: "محصّل",
  returned: "مرتجع",
  cancelled: "ملغى",
  endorsed: "مجيّر",
};

export const OUT_STATE_AR: Readonly<Record<string, string>> = {
  issued: "صادر — بانتظار الصرف",
  cleared: "صُرف",
  returned: "مرتجع",
  cancelled: "ملغى",
};

export type Direction = "in" | "out";

export function stateText(direction: Direction, status: string): string {
  return (direction === "out" ? OUT_STATE_AR : IN_STATE_AR)[status] ?? status;
}

const OFFERED: Readonly<Record<string, ChequeAction[]>> = {
  in_hand: ["deposit", "cancel"],
  deposited: ["clear", "return", "undo-deposit"],
  returned: ["represent", "cancel"],
};
const OFFERED_OUT: Readonly<Record<string, ChequeAction[]>> = {
  issued: ["clear", "return", "cancel"],
  returned: ["represent", "cancel"],
};

export function offeredActions(status: string, direction: Direction = "in"): ChequeAction[] {
  return (direction === "out" ? OFFERED_OUT : OFFERED)[status] ?? [];
}

/** The server path of an action: issued cheques have their own. */
export function actionPath(direction: Direction, id: string, action: ChequeAction): string {
  return (direction === "out" ? "cheques/out/" : "cheques/") + id + "/" + action;
}

export const ACTION_AR: Readonly<Record<ChequeAction, string>> = {
  deposit: "إيداع في البنك",
  clear: "تحصيل (صُرف)",
  return: "ارتدّ",
  "undo-deposit": "تراجع عن الإيداع",
  represent: "أعد تقديمه",
  cancel: "إلغاء الشيك",
};

export const EFFECT_AR: Readonly<Record<ChequeAction, string[]>> = {
  deposit: ["ينتقل الشيك من الحافظة إلى «مودع — بانتظار التحصيل».", "لا يتغيّر رصيد البنك حتى يُحصَّل."],
  clear: ["يدخل المبلغ رصيد البنك المودَع فيه.", "تصبح الفواتير المسددة به «مدفوعة» نهائياً."],
  return: ["يعود المبلغ ديناً على العميل وتعود فواتيره غير مدفوعة.", "يُسجَّل السبب ويزيد عدّاد الارتداد، وعمولة البنك مصروفاً إن وُجدت."],
  "undo-deposit": ["يعود الشيك إلى الحافظة كأنه لم يُودَع."],
  represent: ["يُقدَّم الشيك من جديد بتاريخ استحقاق جديد، وتُعاد الفواتير «مسددة بشيك»."],
  cancel: ["يُلغى الشيك ويُلغى سند القبض المرتبط به. لا يُحذف شيء."],
};

const OUT_EFFECT_AR: Partial<Record<ChequeAction, string[]>> = {
  clear: ["يخرج المبلغ من رصيد حسابنا البنكي.", "يُغلق التزام «شيكات صادرة برسم الدفع»."],
  return: ["يعود المبلغ مستحقاً للمورد."],
  cancel: ["يُلغى الشيك ويُلغى سند الصرف المرتبط به. لا يُحذف شيء."],
};

export function actionLabel(action: ChequeAction, direction: Direction): string {
  return direction === "out" && action === "clear" ? "صُرف من حسابنا" : ACTION_AR[action];
}

export function effectLines(action: ChequeAction, direction: Direction): string[] {
  return (direction === "out" ? OUT_EFFECT_AR[action] : undefined) ?? EFFECT_AR[action];
}

export function historyText(action: string, direction: Direction): string {
  if (direction === "out" && action === "clear") return "صُرف";
  return HISTORY_AR[action] ?? action;
}

export const HISTORY_AR: Readonly<Record<string, string>> = {
  receive: "استُلم",
  issue: "صدر",
  deposit: "أُودع",
  clear: "حُصّل",
  bounce: "ارتدّ",
  return: "ارتدّ",
  "undo-deposit": "أُلغي الإيداع",
  represent: "أُعيد تقديمه",
  cancel: "أُلغي",
  endorse: "جُيّر",
};

export const BOUNCE_REASONS_AR = ["عدم كفاية الرصيد", "التوقيع غير مطابق", "الحساب مغلق", "إيقاف صرف من الساحب", "خطأ في التاريخ أو المبلغ", "سبب آخر"];
export const CANCEL_REASONS_AR = ["أعاده العميل", "سُجّل بالخطأ", "سبب آخر"];
export const OUT_CANCEL_REASONS_AR = ["أعاده المورد", "سُجّل بالخطأ", "سبب آخر"];

// `issued` is a state of issued cheques only.
const isOutstanding = (status: string) => status === "in_hand" || status === "deposited" || status === "issued";

/** The due warning of an outstanding cheque, with the Arabic plural of the day count. */
export function dueWarning(status: string, due: string, today: string): { text: string; tone: "danger" | "warning" } | null {
  if (!isOutstanding(status)) return null;
  const days = daysBetween(today, due);
  if (days === null) return null;
  if (days < 0) {
    const n = -days;
    const unit = n === 1 ? "يوم واحد" : n === 2 ? "يومين" : n <= 10 ? `${n} أيام` : `${n} يوماً`;
    return { text: "متأخر " + unit, tone: "danger" };
  }
  if (days === 0) return { text: "يستحق اليوم", tone: "warning" };
  if (days === 1) return { text: "غداً", tone: "warning" };
  if (days === 2) return { text: "بعد يومين", tone: "warning" };
  if (days <= 7) return { text: `بعد ${days} أيام`, tone: "warning" };
  return null;
}
