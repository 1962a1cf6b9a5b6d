// The query cache: defaults and key conventions shared by every screen.
import { QueryClient } from "@tanstack/react-query";
import { ApiError } from "./errors";

declare module "@tanstack/react-query" {
  interface Register {
    defaultError: ApiError;
  }
}

export const GC_TIME_MS = 10 * 60_000;
export const LIST_FRESH_MS = 30_000;

/**
 * A read is tried again at most twice; a 4xx answer never is, nor a read that
 * ran out of time (asking again would only stack up the same slow work).
 */
export function shouldRetryQuery(failureCount: number, error: unknown): boolean {
  if (error instanceof ApiError && error.status >= 400 && error.status < 500) return false;
  if (error instanceof ApiError && error.code === "timeout") return false;
  return failureCount < 2;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: shouldRetryQuery, refetchOnWindowFocus: false, gcTime: GC_TIME_MS },
      mutations: { retry: false },
    },
  });
}

export const queryKeys = {
  me: () => ["me"] as const,
  appConfig: () => ["app-config"] as const,
  account: () => ["account"] as const,
  printSettings: (companyId: string) => ["settings", companyId, "settings/print", {}] as const,
  dashboard: (companyId: string, range: string) => ["dashboard", companyId, range] as const,
  resource: (resource: string, companyId: string) => [resource, companyId] as const,
};

/** What a write invalidates: "me" is the user record, any other name [name, company]. */
export function invalidationKeys(names: readonly string[], companyId: string): unknown[][] {
  const keys: unknown[][] = names.map((n) => (n === "me" ? ["me"] : [n, companyId]));
  keys.push(["dashboard", companyId]);
  return keys;
}
