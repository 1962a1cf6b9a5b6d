// Arabic texts for the hosted authentication service's errors.

export interface AuthErrorLike {
  code?: string;
  status?: number;
  message?: string;
}

const NETWORK_AR = "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً.";
const RATE_AR = "محاولات كثيرة متتالية. انتظر دقيقة ثم حاول مجدداً.";

function parts(err: unknown): { code: string; status: number; msg: string } {
  const e = (err && typeof err === "object" ? err : { message: String(err ?? "") }) as AuthErrorLike;
  return {
    code: typeof e.code === "string" ? e.code : "",
    status: typeof e.status === "number" ? e.status : 0,
    msg: typeof e.message === "string" ? e.message.toLowerCase() : "",
  };
}

const isNetwork = (msg: string) => msg.includes("fetch") || msg.includes("network");

export function authErrorAr(err: unknown): string {
  const { code, status, msg } = parts(err);
  if (code === "invalid_credentials" || msg.includes("invalid login")) return "البريد الإلكتروني أو كلمة المرور غير صحيحة.";
  if (code === "email_not_confirmed" || msg.includes("not confirmed")) return "لم يُفعَّل هذا الحساب بعد. افتح رابط التفعيل في بريدك.";
  if (status === 429 || msg.includes("rate")) return RATE_AR;
  if (isNetwork(msg)) return NETWORK_AR;
  return "تعذّر تسجيل الدخول. حاول مجدداً بعد قليل.";
}

export function passwordErrorAr(err: unknown): string {
  const { code, status, msg } = parts(err);
  if (code === "same_password" || msg.includes("different from the old")) return "كلمة المرور الجديدة يجب أن تختلف عن الحالية.";
  if (code === "weak_password" || msg.includes("password should") || msg.includes("weak"))
    return "كلمة المرور ضعيفة. استخدم 8 أحرف على الأقل تجمع حروفاً وأرقاماً.";
  if (status === 429 || msg.includes("rate")) return RATE_AR;
  if (isNetwork(msg)) return NETWORK_AR;
  return "تعذّر تغيير كلمة المرور. حاول مجدداً بعد قليل.";
}

export function handoffErrorAr(err: unknown): string {
  const { msg } = parts(err);
  if (isNetwork(msg)) return "تعذّر الاتصال بالخادم. تحقّق من الإنترنت ثم سجّل الدخول.";
  return "انتهت صلاحية رابط الدخول أو استُخدم من قبل. سجّل الدخول بالبريد الإلكتروني وكلمة المرور.";
}

export const SESSION_ENDED_AR = "انتهت الجلسة. سجّل الدخول من جديد.";
export const WRONG_CURRENT_PASSWORD_AR = "كلمة المرور الحالية غير صحيحة.";

/** Raised when a handoff arrives while another account is signed in here. */
export class HandoffOtherUserError extends Error {
  readonly email: string;
  constructor(email: string) {
    super("signed in as another user");
    this.name = "HandoffOtherUserError";
    this.email = email;
  }
}

/** The service could not be reached while refreshing; the session stays. */
export class AuthUnreachableError extends Error {
  constructor() {
    super("auth service unreachable");
    this.name = "AuthUnreachableError";
  }
}

const ARABIC = /[\u0600-\u06FF]/;

/**
 * What the sign-in page shows for a failure: the error's own text when it is
 * already Arabic (the adapter's translations), else the translation of
 * whatever reached it (a chunk that failed to load, a missing client setting).
 */
export function signInFailureAr(err: unknown): string {
  return arabicMessageOr(err, authErrorAr);
}

/** The error's own message when it is Arabic, else `translate(err)`. */
export function arabicMessageOr(err: unknown, translate: (err: unknown) => string): string {
  const own = (err as { message?: unknown } | null)?.message;
  if (typeof own === "string" && ARABIC.test(own)) return own;
  return translate(err);
}
