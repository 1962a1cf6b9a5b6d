// The public (signed-out) requests of password recovery and sign-up: no
// credentials, no cache, no referrer, and their own error value.
import { config } from "../boot/config";
import { clientHeaders } from "../bridge/client-headers";

export const RESET_NETWORK_AR = "تعذّر الاتصال بالخادم. تحقّق من اتصالك بالإنترنت وحاول مجدداً.";
export const RESET_FAILED_AR = "تعذّر إتمام العملية. حاول مجدداً بعد قليل.";
export const RETRY_AFTER_CAP_S = 86_400;
/** A stalled request ends as a network failure instead of holding the button. */
export const PUBLIC_TIMEOUT_MS = 45_000;
const REASONS = new Set(["wrong_code", "expired", "weak_password", "failed"]);

export class PasswordResetError extends Error {
  readonly status: number;
  readonly code: string;
  readonly detail: string;
  readonly reason?: string;
  readonly retryAfter?: number;
  constructor(f: { status: number; code: string; detail: string; reason?: string; retryAfter?: number }) {
    super(f.detail);
    this.name = "PasswordResetError";
    this.status = f.status;
    this.code = f.code;
    this.detail = f.detail;
    this.reason = f.reason;
    this.retryAfter = f.retryAfter;
  }
}

/**
 * Seconds to wait, from a number of seconds or an HTTP date (both forms of
 * Retry-After); digits only otherwise; above 0, at most a day.
 */
export function parseRetryAfter(raw: unknown, now: number = Date.now()): number | undefined {
  if (raw === null || raw === undefined) return undefined;
  const text = String(raw).trim();
  let n: number;
  if (/[A-Za-z]{3}/.test(text) && Number.isFinite(Date.parse(text))) {
    n = Math.ceil((Date.parse(text) - now) / 1000);
  } else {
    const digits = text.replace(/\D/g, "");
    if (!digits) return undefined;
    n = Number(digits);
  }
  if (!(n > 0)) return undefined;
  return Math.min(n, RETRY_AFTER_CAP_S);
}

function retryFromFields(fields: unknown): unknown {
  if (!Array.isArray(fields)) return undefined;
  const f = fields.find((e) => e && typeof e === "object" && e.path === "retry_after_seconds");
  return f?.message;
}

export function problemToError(status: number, body: unknown, retryHeader: string | null): PasswordResetError {
  const b = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  const reason = typeof b.reason === "string" && REASONS.has(b.reason) ? b.reason : undefined;
  return new PasswordResetError({
    status,
    code: typeof b.code === "string" && b.code ? b.code : "http_" + status,
    detail: typeof b.detail_ar === "string" && b.detail_ar ? b.detail_ar : RESET_FAILED_AR,
    reason,
    retryAfter: parseRetryAfter(retryHeader) ?? parseRetryAfter(retryFromFields(b.fields)),
  });
}

export async function publicPost<T>(path: string, body: unknown): Promise<T> {
  let res: Response;
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), PUBLIC_TIMEOUT_MS);
  try {
    res = await fetch(config.apiUrl + path, {
      signal: ctrl.signal,
      method: "POST",
      credentials: "omit",
      cache: "no-store",
      referrerPolicy: "no-referrer",
      headers: {
        Accept: "application/json, application/problem+json",
        "Content-Type": "application/json",
        ...clientHeaders(),
      },
      body: JSON.stringify(body),
    });
  } catch {
    clearTimeout(timer);
    throw new PasswordResetError({ status: 0, code: "network_error", detail: RESET_NETWORK_AR });
  }
  let parsed: unknown = null;
  let parsedOk = true;
  try {
    parsed = await res.json();
  } catch {
    parsedOk = false;
  } finally {
    clearTimeout(timer);
  }
  if (res.ok) {
    if (!parsedOk) throw new PasswordResetError({ status: 502, code: "bad_answer", detail: RESET_FAILED_AR });
    return parsed as T;
  }
  throw problemToError(res.status, parsed, res.headers.get("Retry-After"));
}
