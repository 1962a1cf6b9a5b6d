// The books' endpoints: one query or write per operation, keyed by resource
// and company so a write refreshes every view of what it touched.
import { keepPreviousData, useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { invalidationKeys, LIST_FRESH_MS } from "../api/query-client";
import { cleanFilters, companyPath, type QueryMap } from "../api/query-string";
import type { Account } from "./build-accounts";
import type { EntryRecord } from "./journal";
import type { ClosePreview, FiscalYears, OpeningAccount } from "./fiscal";

/** Invalidation sets of the writes. */
export const JOURNAL_WRITES = ["journal", "accounts", "treasury"] as const;
export const ACCOUNT_WRITES = ["accounts", "treasury"] as const;
export const DEFAULT_CHART_WRITES = ["accounts", "treasury", "opening-balances"] as const;
export const FISCAL_WRITES = ["fiscal", "period-lock", "journal", "accounts", "reports", "invoice-form", "receipt-form"] as const;
export const OPENING_WRITES = ["accounts", "journal", "treasury", "reports", "opening-balances"] as const;

export const accountingKeys = {
  chart: (c: string) => ["accounts", c, "chart"] as const,
  ledger: (c: string, id: string, from: string, to: string) => ["accounts", c, "ledger", id, { from, to }] as const,
  treasury: (c: string) => ["treasury", c, "treasury-accounts"] as const,
  journalList: (c: string, filters: QueryMap) => ["journal", c, "list", filters] as const,
  entry: (c: string, id: string) => ["journal", c, "entry", id] as const,
  revisions: (c: string, id: string) => ["journal", c, "revisions", id] as const,
  fiscal: (c: string) => ["fiscal", c, "years"] as const,
  preview: (c: string, start: string) => ["fiscal", c, "preview", start] as const,
  opening: (c: string, page: number) => ["opening-balances", c, page] as const,
};

/** Lists answer `data[]` (some also carry the same rows as `rows`). */
export function rowsOf<T>(answer: unknown): T[] {
  const a = (answer ?? {}) as { data?: unknown; rows?: unknown };
  if (Array.isArray(a.data)) return a.data as T[];
  if (Array.isArray(a.rows)) return a.rows as T[];
  return [];
}

export function useChart(companyId: string) {
  return useQuery({
    queryKey: accountingKeys.chart(companyId),
    queryFn: ({ signal }) => apiGet(companyPath(companyId, "accounts"), { query: { active: "all" }, signal }).then((a) => rowsOf<Account>(a)),
    staleTime: LIST_FRESH_MS,
  });
}

export interface LedgerAnswer {
  account: Account;
  from: string;
  to: string;
  opening_balance: number;
  total_debit: number;
  total_credit: number;
  closing_balance: number;
  lines: Array<{
    entry_id?: string;
    entry_date: string;
    entry_number?: number | string | null;
    description?: string | null;
    entry_description?: string | null;
    debit: number;
    credit: number;
    running_balance: number;
  }>;
}

export function useLedger(companyId: string, id: string, from: string, to: string) {
  return useQuery({
    queryKey: accountingKeys.ledger(companyId, id, from, to),
    queryFn: ({ signal }) =>
      apiGet<LedgerAnswer>(companyPath(companyId, `accounts/${encodeURIComponent(id)}/ledger`), { query: { from, to }, signal }),
    staleTime: LIST_FRESH_MS,
    placeholderData: keepPreviousData,
  });
}

export function useTreasuryAccounts(companyId: string, enabled: boolean) {
  return useQuery({
    queryKey: accountingKeys.treasury(companyId),
    queryFn: ({ signal }) =>
      apiGet(companyPath(companyId, "treasury-accounts"), { signal }).then((a) =>
        rowsOf<{ account_id: string; unposted_open_sessions?: number }>(a),
      ),
    enabled,
    staleTime: LIST_FRESH_MS,
  });
}

export interface JournalListAnswer {
  data?: EntryRecord[];
  rows?: EntryRecord[];
  total?: number;
  total_count?: number;
  total_pages?: number;
  next_cursor?: string | null;
  summary?: { count: number; auto: number; manual: number; total_debit: number };
}

export function useJournalList(companyId: string, filters: QueryMap, page: number, size: number) {
  const f = cleanFilters(filters);
  return useQuery({
    queryKey: [...accountingKeys.journalList(companyId, f), { page, size }],
    queryFn: ({ signal }) =>
      apiGet<JournalListAnswer>(companyPath(companyId, "journal-entries"), {
        query: { ...f, page, page_size: size, include: "summary" },
        signal,
      }),
    staleTime: LIST_FRESH_MS,
    placeholderData: keepPreviousData,
  });
}

export function entryQuery(companyId: string, id: string) {
  return {
    queryKey: accountingKeys.entry(companyId, id),
    queryFn: ({ signal }: { signal?: AbortSignal }) => apiGet<EntryRecord>(companyPath(companyId, `journal-entries/${encodeURIComponent(id)}`), { signal }),
    staleTime: LIST_FRESH_MS,
  };
}

export function useEntry(companyId: string, id: string) {
  return useQuery(entryQuery(companyId, id));
}

export function fetchEntry(companyId: string, id: string, signal?: AbortSignal): Promise<EntryRecord> {
  return apiGet<EntryRecord>(companyPath(companyId, `journal-entries/${encodeURIComponent(id)}`), { signal });
}

export function useFiscalYears(companyId: string) {
  return useQuery({
    queryKey: accountingKeys.fiscal(companyId),
    queryFn: ({ signal }) => apiGet<FiscalYears>(companyPath(companyId, "fiscal-years"), { signal }),
    staleTime: LIST_FRESH_MS,
  });
}

/** The preview is always read fresh, every 60 s and when the window regains focus. */
export function useClosePreview(companyId: string, start: string | null) {
  return useQuery({
    queryKey: accountingKeys.preview(companyId, start ?? ""),
    queryFn: ({ signal }) => apiGet<ClosePreview>(companyPath(companyId, "fiscal-years/close-preview"), { query: { start }, signal }),
    enabled: !!start,
    staleTime: 0,
    refetchInterval: 60_000,
    refetchOnWindowFocus: "always",
  });
}

export interface OpeningAnswer {
  accounts: OpeningAccount[];
  entries: Array<{
    id: string;
    entry_date: string;
    description?: string | null;
    total_debit: number;
    source_ref?: string | null;
    lines?: unknown[];
    cancelled?: boolean;
    cancelled_on?: string | null;
    entry_number?: number | string | null;
  }>;
  total?: number;
  total_pages?: number;
}

export function useOpeningBalances(companyId: string, page: number) {
  return useQuery({
    queryKey: accountingKeys.opening(companyId, page),
    queryFn: ({ signal }) => apiGet<OpeningAnswer>(companyPath(companyId, "opening-balances"), { query: { page, page_size: 50 }, signal }),
    staleTime: LIST_FRESH_MS,
    placeholderData: keepPreviousData,
  });
}

/** A write that refreshes the named resources (and the dashboard) on success. */
export function useBooksWrite<Body = unknown, Result = unknown>(companyId: string, invalidates: readonly string[]) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ method, path, body }: { method: "POST" | "PUT" | "PATCH" | "DELETE"; path: string; body?: Body }) =>
      apiSend<Result>(method, companyPath(companyId, path), body ?? {}),
    onSuccess: async () => {
      await Promise.all(invalidationKeys(invalidates, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    },
  });
}
