// A small fetch double: routes by method and path, records every call.

export interface Recorded {
  method: string;
  url: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
  init: RequestInit;
}

type Answer = Response | ((call: Recorded) => Response | Promise<Response>);

interface Route {
  method: string;
  path: string | RegExp;
  answer: Answer;
  times: number;
}

let routes: Route[] = [];
let calls: Recorded[] = [];
let unhandled: string[] = [];
let original: typeof fetch | undefined;

function headersOf(h: HeadersInit | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  new Headers(h).forEach((v, k) => (out[k] = v));
  return out;
}

async function fake(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  const u = new URL(url);
  const method = (init.method ?? "GET").toUpperCase();
  let body: unknown = init.body;
  if (typeof body === "string") {
    try {
      body = JSON.parse(body);
    } catch {
      // not JSON: keep the text
    }
  }
  const call: Recorded = { method, url, path: u.pathname, headers: headersOf(init.headers), body, init };
  calls.push(call);
  if (init.signal?.aborted) throw new DOMException("The operation was aborted.", "AbortError");
  const route = routes.find(
    (r) => r.method === method && (typeof r.path === "string" ? r.path === u.pathname : r.path.test(u.pathname)) && r.times !== 0,
  );
  if (!route) {
    unhandled.push(method + " " + url);
    throw new TypeError("unhandled request " + method + " " + url);
  }
  if (route.times > 0) route.times--;
  const res = typeof route.answer === "function" ? await route.answer(call) : route.answer.clone();
  return res;
}

export const fetchMock = {
  install(): void {
    routes = [];
    calls = [];
    unhandled = [];
    original = globalThis.fetch;
    globalThis.fetch = fake as typeof fetch;
  },
  uninstall(): string[] {
    if (original) globalThis.fetch = original;
    const u = unhandled;
    unhandled = [];
    return u;
  },
  /** Answers method+path (a string or pattern) `times` times (-1: always). */
  on(method: string, path: string | RegExp, answer: Answer, times = -1): void {
    routes.push({ method: method.toUpperCase(), path, answer, times });
  },
  calls(): Recorded[] {
    return calls;
  },
  /** Mark requests a test deliberately left unanswered as expected. */
  forgive(): void {
    unhandled = [];
  },
};

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(status === 204 ? null : JSON.stringify(body), {
    status,
    headers: { "content-type": status >= 400 ? "application/problem+json" : "application/json", ...headers },
  });
}
