// What went wrong with a submission to the national e-invoicing system, read
// from the server's problem body, and the Arabic texts the panels show.
import { isApiError, type ApiError } from "../api/errors";

export type JoFotaraProblem =
  | { kind: "credentials_rejected"; text: string; requestId: string | null }
  | { kind: "rate_limited"; seconds: number; text: string }
  | { kind: "too_soon"; seconds: number; text: string }
  | { kind: "reason_required"; text: string }
  | { kind: "forbidden"; text: string }
  | { kind: "rejected"; reasons: string[]; warning: string | null; requestId: string | null }
  | { kind: "unknown"; text: string; requestId: string | null }
  | { kind: "busy"; text: string }
  | { kind: "disabled"; text: string };

export type ProblemKind = JoFotaraProblem["kind"];

export const RATE_LIMIT_DEFAULT_S = 60;
export const TOO_SOON_DEFAULT_S = 300;

/** The reasons (first line, split at " | ") and one warning (the other lines) of a rejection text. */
export function parseRejection(detail: string | null | undefined): { reasons: string[]; warning: string | null } {
  const lines = String(detail ?? "").split(/\r?\n/);
  const reasons = (lines[0] ?? "")
    .split(" | ")
    .map((r) => r.trim())
    .filter((r) => r !== "");
  const warning = lines
    .slice(1)
    .map((l) => l.trim())
    .filter((l) => l !== "")
    .join(" ");
  return { reasons, warning: warning === "" ? null : warning };
}

function waitSeconds(e: ApiError, fallback: number): number {
  const raw = e.fields.retry_after_seconds;
  const n = raw === undefined || raw === "" ? NaN : Number(raw);
  return Number.isFinite(n) && n > 0 ? Math.ceil(n) : fallback;
}

/** The problem kind of a failed submission, checked in a fixed order; null for an ordinary save error. */
export function classifyJoFotaraError(error: unknown): JoFotaraProblem | null {
  if (!isApiError(error)) return null;
  const text = error.detailAr;
  const requestId = error.requestId ?? null;
  switch (error.reason) {
    case "credentials_rejected":
      return { kind: "credentials_rejected", text, requestId };
    case "backoff":
      return { kind: "rate_limited", seconds: waitSeconds(error, RATE_LIMIT_DEFAULT_S), text };
    case "retry_too_soon":
      return { kind: "too_soon", seconds: waitSeconds(error, TOO_SOON_DEFAULT_S), text };
    case "retry_reason_required":
      return { kind: "reason_required", text };
    case "retry_forbidden":
      return { kind: "forbidden", text };
  }
  switch (error.code) {
    case "jofotara_rejected":
      return { kind: "rejected", ...parseRejection(text), requestId };
    case "jofotara_unknown":
      return { kind: "unknown", text, requestId };
    case "jofotara_busy":
      return { kind: "busy", text };
    case "jofotara_disabled":
      return { kind: "disabled", text };
  }
  return null;
}

/**
 * A failure of transport: the request may have reached the server, so the
 * next press repeats it under the same request id. An answer of the national
 * system's own (a `jofotara_` code) is never one.
 */
export function isTransportFailure(error: unknown): boolean {
  if (!isApiError(error)) return false;
  if (error.code?.startsWith("jofotara_")) return false;
  return error.status === 0 || error.status === 502 || error.status === 504 || error.code === "upstream_unavailable" || error.code === "timeout";
}

/** Kinds after which the caches are refreshed: the server changed the document. */
export const REFRESHING_KINDS: ReadonlySet<ProblemKind> = new Set(["rejected", "unknown", "busy"]);

/** Kinds that leave an unknown outcome behind: only the guarded retry is offered. */
export const UNKNOWN_KINDS: ReadonlySet<ProblemKind> = new Set(["unknown", "too_soon", "reason_required"]);

/** Minutes, colon, two-digit seconds. */
export function formatCountdown(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}

export const SEND_INCOMPLETE_AR = "لم يكتمل الإرسال — التفاصيل في بطاقة الفوترة الإلكترونية";
export const SENT_AR = "أُرسلت للفوترة الإلكترونية";
export const REPLAYED_AR = "هذا الإرسال تم من قبل — لم يُرسل شيء جديد";

export const REJECTED_TITLE_AR = "رفضت الفوترة الوطنية المستند";
export const NO_REASON_AR = "لم تذكر الفوترة الوطنية سبباً.";
export const REJECTED_KEPT_AR = "بقي المستند بالرقم نفسه مسودةً — صحّح الأخطاء ثم أعد الإرسال.";
export const REJECTED_KEPT_OUTSIDE_AR = "حُفظ الإشعار بالرقم الذي أُخذ له مسودةً. افتحه لتصحيحه وإعادة إرساله — لا تُنشئ إشعاراً ثانياً.";
export const UNKNOWN_TITLE_AR = "لم نعرف إن وصل المستند إلى الفوترة الوطنية";
export const UNKNOWN_NOW_AR = "قد يكون المستند قد وصل فعلاً. افتح بوابة ضريبة الدخل والمبيعات وتأكد أنه غير موجود قبل أن تعيد الإرسال، حتى لا يتكرر.";
export const UNKNOWN_STORED_AR = "انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية، وقد يكون وصلها. افتح بوابة ضريبة الدخل والمبيعات وتأكد أولاً.";
export const CREDENTIALS_TITLE_AR = "رُفضت بيانات الربط";
export const CREDENTIALS_TEXT_AR = "لا يُرسل أي مستند حتى تعيد إدخال رمز العميل والمفتاح السري من إعدادات JoFotara.";
export const CREDENTIALS_OPEN_AR = "افتح إعدادات JoFotara";
export const CREDENTIALS_ASK_AR = "اطلب من المالك أو المدير إعادة إدخال بيانات الربط في إعدادات JoFotara.";
export const RATE_TITLE_AR = "محاولات كثيرة في وقت قصير";
export const RATE_READY_AR = "يمكنك المحاولة من جديد الآن.";
export const FORBIDDEN_TITLE_AR = "غير مسموح لهذا الدور";
export const BUSY_TITLE_AR = "قيد الإرسال";

export const rateWaitText = (seconds: number) => "يمكنك المحاولة بعد " + formatCountdown(seconds);
