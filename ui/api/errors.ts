// The one error type of the request layer, its Arabic texts and the tests that
// screens ask of it.

export type FieldErrors = Record<string, string>;

export interface Blocker {
  code: string;
  message_ar: string;
}

const DEFAULT_TEXTS: Record<number, string> = {
  0: "تعذّر الاتصال بالخادم. تحقّق من الاتصال وحاول مجدداً.",
  401: "انتهت الجلسة. سجّل الدخول من جديد.",
  403: "لا تملك صلاحية لعرض هذه الصفحة. اطلبها من مالك الحساب.",
  404: "لم نجد ما تبحث عنه. ربما حُذف أو يتبع شركة أخرى.",
  409: "لا يمكن تنفيذ هذا الإجراء في الحالة الحالية للسجل.",
  422: "البيانات المرسلة غير مكتملة أو غير صحيحة.",
  415: "تعذّر إرسال الطلب بصيغة غير مدعومة (يجب أن يكون JSON). حدّث الصفحة وأعد المحاولة، وإن تكرر فتواصل مع الدعم.",
  429: "طلبات كثيرة في وقت قصير. انتظر قليلاً ثم أعد المحاولة.",
};
export const SERVER_ERROR_AR = "حدث خطأ في الخادم. أعد المحاولة بعد قليل.";
export const UNEXPECTED_AR = "حدث خطأ غير متوقع. أعد المحاولة.";
export const INVALID_VALUE_AR = "قيمة غير صالحة — راجعها";

export function defaultTextFor(status: number): string {
  if (status >= 500) return SERVER_ERROR_AR;
  return DEFAULT_TEXTS[status] ?? UNEXPECTED_AR;
}

type Body = Record<string, unknown>;

function text(v: unknown): string | undefined {
  return typeof v === "string" && v !== "" ? v : undefined;
}

function num(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

export function fieldsOf(v: unknown): FieldErrors {
  const out: FieldErrors = {};
  if (Array.isArray(v)) {
    for (const e of v) {
      if (e && typeof e === "object" && typeof e.path === "string") out[e.path] = String(e.message ?? "");
    }
    return out;
  }
  if (v && typeof v === "object") {
    for (const [k, m] of Object.entries(v)) out[k] = String(m);
  }
  return out;
}

export class ApiError extends Error {
  readonly status: number;
  readonly code?: string;
  readonly detailAr: string;
  readonly requestId?: string;
  readonly fields: FieldErrors;
  carriesClientId?: boolean;
  readonly canSwitch?: boolean;
  readonly reason?: string;
  readonly blockers?: Blocker[];
  readonly available?: number;
  readonly required?: number;
  readonly pendingPosSessions?: unknown[];

  constructor(status: number, body: unknown = null, requestIdHeader?: string | null) {
    const b: Body = body && typeof body === "object" && !Array.isArray(body) ? (body as Body) : {};
    const detailAr = text(b.detail_ar) ?? defaultTextFor(status);
    super(text(b.title) ?? text(b.detail_ar) ?? "HTTP " + status);
    this.name = "ApiError";
    this.status = status;
    this.code = text(b.code);
    this.detailAr = detailAr;
    this.requestId = text(b.request_id) ?? (requestIdHeader || undefined);
    this.fields = fieldsOf(b.fields);
    if (typeof b.can_switch === "boolean") this.canSwitch = b.can_switch;
    this.reason = text(b.reason);
    if (Array.isArray(b.blockers)) this.blockers = b.blockers as Blocker[];
    this.available = num(b.available);
    this.required = num(b.required);
    if (Array.isArray(b.pending_pos_sessions)) this.pendingPosSessions = b.pending_pos_sessions;
  }
}

export function isApiError(e: unknown): e is ApiError {
  return e instanceof ApiError;
}

export function networkError(code = "network_error"): ApiError {
  return new ApiError(0, { code });
}

export function errorText(e: unknown): string {
  return isApiError(e) ? e.detailAr : UNEXPECTED_AR;
}

export const isTooLarge = (e: unknown) => isApiError(e) && e.code === "result_too_large";
export const isWritesDisabled = (e: unknown) =>
  isApiError(e) && (e.code === "writes_disabled" || e.code === "jofotara_disabled");
export const isDiscountReload = (e: unknown) => isApiError(e) && e.code === "discount_reload";
export const isDiscountNotReady = (e: unknown) => isApiError(e) && e.code === "discount_not_ready";
export const isUnsupportedMedia = (e: unknown) =>
  isApiError(e) && (e.code === "unsupported_media_type" || e.status === 415);
export const isLargeRateChange = (e: unknown) =>
  isApiError(e) &&
  e.status === 409 &&
  (e.code === "confirm_large_change" || e.detailAr.includes("confirm_large_change"));

const SERVER_SIDE_CODES = new Set([
  "internal",
  "internal_error",
  "unexpected",
  "unknown",
  "server_error",
  "upstream_error",
  "upstream_unavailable",
  "timeout",
]);

/** Whether the failure lies with the server (and so earns a support code). */
export function isServerSide(e: unknown): boolean {
  if (!isApiError(e)) return false;
  return (
    e.status === 0 ||
    e.status >= 500 ||
    (e.code !== undefined && SERVER_SIDE_CODES.has(e.code)) ||
    e.detailAr === defaultTextFor(e.status)
  );
}

/** A write that may or may not have been recorded. */
export function isUncertainWrite(e: unknown): boolean {
  if (!isApiError(e) || isWritesDisabled(e)) return false;
  if (e.reason?.startsWith("snapshot_")) return false;
  return [0, 502, 503, 504].includes(e.status) || e.code === "upstream_unavailable" || e.code === "timeout";
}

const ARABIC_LETTER = /[\u0621-\u064A]/;

export function fieldError(e: unknown, name: string): string | null {
  if (!isApiError(e)) return null;
  for (const key of Object.keys(e.fields)) {
    if (key === name || key.startsWith(name + ".") || key.startsWith(name + "[")) {
      const msg = e.fields[key];
      return ARABIC_LETTER.test(msg) ? msg : INVALID_VALUE_AR;
    }
  }
  return null;
}

/** The short support code: the first 8 characters of the request id. */
export function supportCode(e: unknown): string | null {
  if (!isServerSide(e) || !(e as ApiError).requestId) return null;
  return (e as ApiError).requestId!.slice(0, 8);
}
