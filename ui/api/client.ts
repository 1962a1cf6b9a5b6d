// The one request layer between the UI and the API server: headers, token
// attach and refresh, the forced sign-out, retries and the error value.
import { config } from "../boot/config";
import { clientHeaders } from "../bridge/client-headers";
import { auth } from "../auth/auth";
import { signInBarrier } from "../auth/barrier";
import { ApiError, networkError } from "./errors";
import { hasClientId } from "./ids";
import { lockStore } from "./lock-store";
import { buildQuery, type QueryMap } from "./query-string";

export { buildQuery } from "./query-string";
export { hasClientId, newId } from "./ids";

export const SESSION_REPLACED_KEY = "kestrim.sessionReplaced";
export const LOCK_RETRY_PAUSE_MS = 1500;
/** A stalled connection ends as status 0 instead of holding a write button for good. */
export const REQUEST_TIMEOUT_MS = 45_000;
export const UPLOAD_TIMEOUT_MS = 180_000;
/** Reports and statements add up a whole period on the server: they get longer. */
export const REPORT_TIMEOUT_MS = 180_000;

const REPORT_PATH = /^\/v1\/companies\/[^/]+\/(reports|statements|screens\/reports)(\/|$)/;

export function readTimeoutMs(path: string): number {
  return REPORT_PATH.test(path) ? REPORT_TIMEOUT_MS : REQUEST_TIMEOUT_MS;
}

const JSON_ACCEPT = "application/json, application/problem+json";

type Kind = "json" | "blob" | "raw";
type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

interface RequestSpec {
  method: Method;
  path: string;
  query?: QueryMap | null;
  body?: unknown;
  signal?: AbortSignal;
  kind: Kind;
  timeoutMs: number;
  /** A 401 is only reported: no refresh, no retry and no forced sign-out. */
  keepSession?: boolean;
}

let sharedRefresh: Promise<boolean> | null = null;
let sharedSignOut: Promise<void> | null = null;

function refreshOnce(): Promise<boolean> {
  if (!sharedRefresh) {
    sharedRefresh = auth.refresh().finally(() => {
      sharedRefresh = null;
    });
  }
  return sharedRefresh;
}

/** Ends the session after the server said it expired or was replaced; drafts stay. */
export function forceSignOut(): Promise<void> {
  if (!sharedSignOut) {
    sharedSignOut = auth
      .signOut({ forced: true })
      .catch(() => undefined)
      .finally(() => {
        sharedSignOut = null;
      });
  }
  return sharedSignOut;
}

function isAbort(err: unknown): boolean {
  return err instanceof DOMException ? err.name === "AbortError" : (err as { name?: string })?.name === "AbortError";
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

function pause(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const t = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(t);
      reject(abortError());
    };
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}

async function readProblem(res: Response): Promise<unknown> {
  if (!(res.headers.get("content-type") ?? "").includes("json")) return null;
  try {
    return await res.json();
  } catch {
    return null;
  }
}

async function isReplaced(res: Response): Promise<ApiError | null> {
  const body = await readProblem(res.clone());
  if (body && typeof body === "object" && (body as { code?: unknown }).code === "session_replaced") {
    return new ApiError(401, body, res.headers.get("x-request-id"));
  }
  return null;
}

interface Attempt {
  res: Response;
  done: () => void;
  timedOut: () => boolean;
}

async function send(spec: RequestSpec): Promise<Attempt> {
  const ctrl = new AbortController();
  let timedOut = false;
  const onAbort = () => ctrl.abort(spec.signal?.reason);
  if (spec.signal?.aborted) throw abortError();
  spec.signal?.addEventListener("abort", onAbort, { once: true });
  const timer = setTimeout(() => {
    timedOut = true;
    ctrl.abort();
  }, spec.timeoutMs);
  const done = () => {
    clearTimeout(timer);
    spec.signal?.removeEventListener("abort", onAbort);
  };

  const headers: Record<string, string> = {
    Accept: spec.kind === "json" ? JSON_ACCEPT : "*/*",
    ...clientHeaders(),
  };
  let body: BodyInit | undefined;
  if (spec.body !== undefined && spec.body !== null && spec.method !== "GET") {
    if (spec.body instanceof FormData) body = spec.body;
    else {
      headers["Content-Type"] = "application/json";
      body = JSON.stringify(spec.body);
    }
  }
  try {
    const token = await auth.accessToken().catch(() => null);
    if (token) headers.Authorization = "Bearer " + token;
    const res = await fetch(config.apiUrl + spec.path + buildQuery(spec.query), {
      method: spec.method,
      headers,
      body,
      signal: ctrl.signal,
    });
    return { res, done, timedOut: () => timedOut };
  } catch (err) {
    done();
    if (timedOut) throw networkError("timeout");
    throw err;
  }
}

async function sessionExpired(): Promise<never> {
  await forceSignOut();
  throw new ApiError(401, { code: "session_expired" });
}

async function handle(spec: RequestSpec, attempt: number): Promise<unknown> {
  const started = Date.now();
  let a = await send(spec);

  if (a.res.status === 401 && spec.keepSession) {
    a.done();
    throw new ApiError(401, await readProblem(a.res), a.res.headers.get("x-request-id"));
  }

  if (a.res.status === 401) {
    let replaced = await isReplaced(a.res);
    if (replaced) {
      const wasOpen = signInBarrier.isOpen();
      if (wasOpen) await signInBarrier.wait();
      if (wasOpen || signInBarrier.finishedSince(started)) {
        a.done();
        a = await send(spec);
        replaced = a.res.status === 401 ? await isReplaced(a.res) : null;
      }
      if (replaced) {
        a.done();
        try {
          sessionStorage.setItem(SESSION_REPLACED_KEY, replaced.detailAr);
        } catch {
          // Storage blocked: the sign-in page simply shows no note.
        }
        await forceSignOut();
        throw replaced;
      }
    }
    if (a.res.status === 401) {
      a.done();
      let ok: boolean;
      try {
        ok = await refreshOnce();
      } catch {
        // The service could not be reached: keep the session, the next request retries.
        throw networkError();
      }
      if (!ok) return sessionExpired();
      a = await send(spec);
      if (a.res.status === 401) {
        a.done();
        return sessionExpired();
      }
    }
  }

  const { res } = a;
  try {
    if (!res.ok) {
      const error = new ApiError(res.status, await readProblem(res), res.headers.get("x-request-id"));
      if (error.code === "v2_not_enabled") {
        if (lockStore.shouldRetry(attempt)) {
          a.done();
          await pause(LOCK_RETRY_PAUSE_MS, spec.signal);
          return handle(spec, attempt + 1);
        }
        lockStore.observe(spec.path, error);
      }
      throw error;
    }
    if (res.status === 204) return undefined;
    if (spec.kind === "blob") return await res.blob();
    if (spec.kind === "raw") return res;
    const t = await res.text();
    return t === "" ? undefined : JSON.parse(t);
  } catch (err) {
    if (a.timedOut()) throw networkError("timeout");
    throw err;
  } finally {
    a.done();
  }
}

async function request(spec: RequestSpec): Promise<unknown> {
  try {
    return await handle(spec, 0);
  } catch (err) {
    if (err instanceof ApiError || isAbort(err)) throw err;
    throw networkError();
  }
}

export interface GetOptions {
  query?: QueryMap | null;
  signal?: AbortSignal;
  timeoutMs?: number;
}

export function apiGet<T = unknown>(path: string, opts: GetOptions = {}): Promise<T> {
  const timeoutMs = opts.timeoutMs ?? readTimeoutMs(path);
  return request({ method: "GET", path, query: opts.query, signal: opts.signal, kind: "json", timeoutMs }) as Promise<T>;
}

export async function apiSend<T = unknown>(
  method: Exclude<Method, "GET">,
  path: string,
  body?: unknown,
  opts: { signal?: AbortSignal; keepSession?: boolean } = {},
): Promise<T> {
  const sent = method === "DELETE" ? undefined : body;
  try {
    return (await request({
      method,
      path,
      body: sent,
      signal: opts.signal,
      kind: "json",
      timeoutMs: REQUEST_TIMEOUT_MS,
      keepSession: opts.keepSession,
    })) as T;
  } catch (err) {
    if (err instanceof ApiError) err.carriesClientId = hasClientId(sent);
    throw err;
  }
}

export function apiUpload<T = unknown>(path: string, formData: FormData, opts: { signal?: AbortSignal } = {}): Promise<T> {
  return request({ method: "POST", path, body: formData, signal: opts.signal, kind: "json", timeoutMs: UPLOAD_TIMEOUT_MS }) as Promise<T>;
}

export function apiBlob(path: string, opts: GetOptions = {}): Promise<Blob> {
  return request({ method: "GET", path, query: opts.query, signal: opts.signal, kind: "blob", timeoutMs: UPLOAD_TIMEOUT_MS }) as Promise<Blob>;
}

export function apiRaw(method: Method, path: string, opts: { body?: unknown; signal?: AbortSignal } = {}): Promise<Response> {
  const body = method === "DELETE" ? undefined : opts.body;
  return request({ method, path, body, signal: opts.signal, kind: "raw", timeoutMs: UPLOAD_TIMEOUT_MS }) as Promise<Response>;
}
