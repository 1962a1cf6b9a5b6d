// Sign-up, invitations and the first company: the public requests and their
// error value, the account creation at the auth service, the sign-up draft
// and the rules of the forms. No React here.
import { config, LEGACY_URL } from "../boot/config";
import { clientHeaders } from "../bridge/client-headers";
import { ApiError } from "../api/errors";
import { apiSend } from "../api/client";
import { parseRetryAfter, PUBLIC_TIMEOUT_MS } from "./public-request";
import { SIGNUP_DRAFT_KEY } from "./drafts";

export const SIGNUP_NETWORK_AR = "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً.";
export const SIGNUP_FAILED_AR = "تعذّر إتمام العملية. حاول مجدداً بعد قليل.";
export const COMPANY_NAME_MIN = 2;
export const COMPANY_NAME_MAX = 120;
export const COMPANY_NAME_AR =
  "أدخل اسم الشركة أو النشاط التجاري (" + COMPANY_NAME_MIN + " إلى " + COMPANY_NAME_MAX + " حرفاً)";
export const FULL_NAME_AR = "أدخل اسمك الكامل";
export const PASSWORD_MIN = 8;
export const PASSWORD_SHORT_AR = "كلمة المرور " + PASSWORD_MIN + " أحرف على الأقل";
export const TERMS_AR = "يجب الموافقة على الشروط والأحكام للمتابعة";
export const CODE_INCOMPLETE_AR = "يرجى إدخال رمز التحقق كاملاً";
export const PHONE_HINT_AR = "سنرسل رمز التحقق إلى هذا الرقم عبر واتساب";
export const SETUP_DONE_AR = "اكتملت التهيئة بنجاح! مرحباً بك في كسترم.";
export const PROOF_RENEWED_AR = "انتهت صلاحية توثيق الهاتف. أرسلنا رمزاً جديداً إلى واتساب.";
export const TERMS_URL = "https://kestrim.jo/terms";
export const PRIVACY_URL = "https://kestrim.jo/privacy";
export const OLDER_SYSTEM_URL = LEGACY_URL + "/login";

export const ROLE_LABELS: Readonly<Record<string, string>> = {
  admin: "مدير",
  accountant: "محاسب",
  sales: "مبيعات",
  viewer: "مشاهد",
  custom: "دور مخصص",
  cashier: "كاشير",
};

export function roleLabel(role: string): string {
  return ROLE_LABELS[role] ?? role;
}

export class SignupError extends Error {
  readonly status: number;
  readonly code: string;
  readonly detail: string;
  readonly retryAfter?: number;
  constructor(f: { status: number; code: string; detail: string; retryAfter?: number }) {
    super(f.detail);
    this.name = "SignupError";
    this.status = f.status;
    this.code = f.code;
    this.detail = f.detail;
    this.retryAfter = f.retryAfter;
  }
}

function retryFromFields(fields: unknown): unknown {
  if (!Array.isArray(fields)) return undefined;
  return fields.find((e) => e && typeof e === "object" && e.path === "retry_after_seconds")?.message;
}

async function publicRequest<T>(method: "GET" | "POST", path: string, body?: unknown, signal?: AbortSignal): Promise<T> {
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), PUBLIC_TIMEOUT_MS);
  const onAbort = () => ctrl.abort(signal?.reason);
  signal?.addEventListener("abort", onAbort);
  let res: Response;
  try {
    res = await fetch(config.apiUrl + path, {
      method,
      signal: ctrl.signal,
      credentials: "omit",
      cache: "no-store",
      referrerPolicy: "no-referrer",
      headers: {
        Accept: "application/json, application/problem+json",
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
        ...clientHeaders(),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
    if (signal?.aborted) throw e;
    throw new SignupError({ status: 0, code: "network_error", detail: SIGNUP_NETWORK_AR });
  }
  clearTimeout(timer);
  signal?.removeEventListener("abort", onAbort);
  let parsed: unknown = null;
  let parsedOk = true;
  try {
    parsed = await res.json();
  } catch {
    parsedOk = false;
  }
  if (res.ok) {
    if (!parsedOk) throw new SignupError({ status: 502, code: "bad_answer", detail: SIGNUP_FAILED_AR });
    return parsed as T;
  }
  const b = (parsed && typeof parsed === "object" ? parsed : {}) as Record<string, unknown>;
  throw new SignupError({
    status: res.status,
    code: typeof b.code === "string" && b.code ? b.code : "http_" + res.status,
    detail: typeof b.detail_ar === "string" && b.detail_ar ? b.detail_ar : SIGNUP_FAILED_AR,
    retryAfter: parseRetryAfter(res.headers.get("Retry-After")) ?? parseRetryAfter(retryFromFields(b.fields)),
  });
}

async function signedIn<T>(path: string, body: unknown): Promise<T> {
  try {
    return await apiSend<T>("POST", path, body);
  } catch (e) {
    if (e instanceof ApiError) throw new SignupError({ status: e.status, code: e.code ?? "http_" + e.status, detail: e.detailAr });
    throw e;
  }
}

export type SignupConfig = { enabled: boolean; dial_codes?: string[] };
export type Invitation = { email: string; company_name: string; role: string; status: string };
export type CodeSent = { session: string; resend_after_seconds: number };
export type Proof = { proof: string; exp: number; phone: string };

export const signupApi = {
  config: (signal?: AbortSignal) => publicRequest<SignupConfig>("GET", "/v1/public/signup/config", undefined, signal),
  sendCode: (phone: string) => publicRequest<CodeSent>("POST", "/v1/public/signup/otp/send", { phone }),
  async verifyCode(session: string, code: string, now = Date.now()): Promise<Proof> {
    const r = await publicRequest<{ proof: string; expires_in_seconds: number; phone: string }>(
      "POST",
      "/v1/public/signup/otp/verify",
      { session, code },
    );
    return { proof: r.proof, exp: now + Number(r.expires_in_seconds) * 1000, phone: r.phone };
  },
  invitation: (token: string, signal?: AbortSignal) =>
    publicRequest<Invitation>("GET", "/v1/public/signup/invitations/" + encodeURIComponent(token), undefined, signal),
  createCompany: (body: {
    proof: string;
    full_name: string;
    company_name: string;
    attribution?: Record<string, string>;
    tax_number?: string;
    is_sales_tax_registered?: boolean;
    gross_pricing?: boolean;
  }) => signedIn<{ company_id: string; v2_enabled: boolean }>("/v1/signup/company", body),
  acceptInvitation: (body: { token: string; proof: string; full_name: string }) =>
    signedIn<{ company_id: string; v2_enabled: boolean }>("/v1/signup/invitations/accept", body),
};

/** The text to show for any failure of these flows. */
export function signupErrorText(e: unknown): string {
  if (e instanceof SignupError) return e.detail;
  if (e instanceof Error && /[\u0600-\u06FF]/.test(e.message)) return e.message;
  return SIGNUP_FAILED_AR;
}

// --- the account at the auth service --------------------------------------

export type AccountErrorKind = "exists" | "weak" | "rate" | "disabled" | "network" | "other";
export const ACCOUNT_ERROR_AR: Readonly<Record<AccountErrorKind, string>> = {
  exists:
    "هذا البريد الإلكتروني مسجّل بالفعل. سجّل الدخول به — وإن كنت بدأت إنشاء حسابك ولم تُكمله فسيعرض لك النظام إكمال الإعداد.",
  weak: "كلمة المرور ضعيفة. استخدم 8 أحرف على الأقل تجمع حروفاً وأرقاماً.",
  rate: "محاولات كثيرة متتالية. انتظر دقيقة ثم حاول مجدداً.",
  disabled: "إنشاء الحسابات متوقف مؤقتاً. حاول لاحقاً أو تواصل مع الدعم.",
  network: "تعذّر الاتصال بالخادم. تحقّق من الإنترنت وحاول مجدداً.",
  other: "تعذّر إنشاء الحساب. حاول مجدداً بعد قليل.",
};

export class AccountError extends Error {
  readonly kind: AccountErrorKind;
  constructor(kind: AccountErrorKind) {
    super(ACCOUNT_ERROR_AR[kind]);
    this.name = "AccountError";
    this.kind = kind;
  }
}

/** The kind of a failed account creation, from its status and body. */
export function accountErrorKind(status: number, body: unknown): AccountErrorKind {
  const b = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  const code = String(b.error_code ?? b.code ?? "");
  const text = (String(b.msg ?? "") + " " + String(b.message ?? "")).toLowerCase();
  if (code === "user_already_exists" || code === "email_exists" || /already (been )?registered/.test(text)) return "exists";
  if (code === "weak_password" || text.includes("password should") || text.includes("weak")) return "weak";
  if (status === 429 || code.includes("rate_limit") || text.includes("rate limit")) return "rate";
  if (code === "signup_disabled" || text.includes("signups not allowed") || text.includes("signup is disabled"))
    return "disabled";
  return "other";
}

export async function createAccount(email: string, password: string, fullName: string, phone: string): Promise<void> {
  let res: Response;
  try {
    res = await fetch(config.supabaseUrl.replace(/\/+$/, "") + "/auth/v1/signup", {
      method: "POST",
      credentials: "omit",
      cache: "no-store",
      headers: {
        "Content-Type": "application/json",
        apikey: config.supabaseAnonKey,
        Authorization: "Bearer " + config.supabaseAnonKey,
        ...clientHeaders(),
      },
      body: JSON.stringify({ email, password, data: { full_name: fullName, phone, email_verified: false } }),
    });
  } catch {
    throw new AccountError("network");
  }
  if (res.ok) return;
  let body: unknown = null;
  try {
    body = await res.json();
  } catch {
    /* no body */
  }
  throw new AccountError(accountErrorKind(res.status, body));
}

// --- the rules of the forms -------------------------------------------------

export function collapseSpaces(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

export function companyNameError(raw: string): string | null {
  const name = collapseSpaces(raw);
  const n = [...name].length;
  if (n < COMPANY_NAME_MIN || n > COMPANY_NAME_MAX || name === "شركتي" || name === "My Company") return COMPANY_NAME_AR;
  return null;
}

export function fullNameError(raw: string): string | null {
  return collapseSpaces(raw).length >= 2 ? null : FULL_NAME_AR;
}

const ATTRIBUTION_FIELDS: ReadonlyArray<[string, number]> = [
  ["source", 120],
  ["referrer", 500],
  ["utm_source", 120],
  ["utm_medium", 120],
  ["utm_campaign", 200],
  ["landing_page", 500],
];

/** The attribution of a new company from the "kst_attr" cookie, or nothing. */
export function readAttribution(cookie: string): Record<string, string> | undefined {
  try {
    const part = cookie.split(/;\s*/).find((c) => c.startsWith("kst_attr="));
    if (!part) return undefined;
    const data = JSON.parse(decodeURIComponent(part.slice("kst_attr=".length)));
    if (!data || typeof data !== "object") return undefined;
    const out: Record<string, string> = {};
    for (const [key, max] of ATTRIBUTION_FIELDS) {
      const v = data[key];
      if (typeof v !== "string") continue;
      const t = v.trim().slice(0, max);
      if (t) out[key] = t;
    }
    return Object.keys(out).length ? out : undefined;
  } catch {
    return undefined;
  }
}

// --- the sign-up draft ---------------------------------------------------------

export type SignupDraft = {
  email: string;
  full_name: string;
  company_name: string;
  phone: string;
  proof: string;
  proofExp: number;
  inviteMode?: boolean;
};

export function saveSignupDraft(d: SignupDraft): void {
  try {
    sessionStorage.setItem(SIGNUP_DRAFT_KEY, JSON.stringify({ ...d, email: d.email.trim().toLowerCase() }));
  } catch {
    /* storage unavailable */
  }
}

export function removeSignupDraft(): void {
  try {
    sessionStorage.removeItem(SIGNUP_DRAFT_KEY);
  } catch {
    /* storage unavailable */
  }
}

/** The stored draft when it is usable for this user now, else null. */
export function usableSignupDraft(userEmail: string, now = Date.now(), raw?: string | null): SignupDraft | null {
  let text = raw;
  if (text === undefined) {
    try {
      text = sessionStorage.getItem(SIGNUP_DRAFT_KEY);
    } catch {
      text = null;
    }
  }
  if (!text) return null;
  try {
    const d = JSON.parse(text);
    if (!d || typeof d.proof !== "string" || typeof d.proofExp !== "number" || d.proofExp <= now) return null;
    if (String(d.email ?? "").trim().toLowerCase() !== userEmail.trim().toLowerCase()) return null;
    return d as SignupDraft;
  } catch {
    return null;
  }
}
