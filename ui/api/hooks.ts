// Query hooks on the request layer, keyed by resource and company so one
// invalidation by [resource, company id] refreshes every view of it.
import { useEffect, useRef } from "react";
import {
  keepPreviousData,
  useInfiniteQuery,
  useMutation,
  useQuery,
  useQueryClient,
  type QueryKey,
} from "@tanstack/react-query";
import { useLocation, useNavigationType, useSearchParams } from "react-router";
import { apiGet, apiSend } from "./client";
import { invalidationKeys, LIST_FRESH_MS, queryKeys } from "./query-client";
import { cleanFilters, companyPath, type QueryMap } from "./query-string";
import { maxPages, pageInfo, parsePage, type PageAnswer } from "./paging";
import { reshapeDashboard, DASHBOARD_BLOCKS } from "./dashboard";

export function useMe<T = unknown>() {
  return useQuery({ queryKey: queryKeys.me(), queryFn: ({ signal }) => apiGet<T>("/v1/me", { signal }), staleTime: 5 * 60_000 });
}

export function useAppConfig<T = unknown>() {
  return useQuery({
    queryKey: queryKeys.appConfig(),
    queryFn: ({ signal }) => apiGet<T>("/v1/meta/app-config", { signal }),
    staleTime: 10 * 60_000,
  });
}

export function usePrintSettings<T = unknown>(companyId: string) {
  return useQuery({
    queryKey: queryKeys.printSettings(companyId),
    queryFn: ({ signal }) => apiGet<T>(companyPath(companyId, "settings/print"), { signal }),
    staleTime: 5 * 60_000,
  });
}

export function dashboardQuery(companyId: string, range: string) {
  return {
    queryKey: queryKeys.dashboard(companyId, range),
    queryFn: ({ signal }: { signal: AbortSignal }) =>
      apiGet<Record<string, unknown>>(companyPath(companyId, "screens/dashboard"), {
        query: { range, blocks: DASHBOARD_BLOCKS },
        signal,
      }).then(reshapeDashboard),
    staleTime: 60_000,
  };
}

export function useDashboard(companyId: string, range: string) {
  return useQuery(dashboardQuery(companyId, range));
}

export interface ResourceOptions {
  filters?: QueryMap;
  staleTime?: number;
  enabled?: boolean;
}

/** One record (or any single answer); disabled while the path is null. */
export function useRecord<T = unknown>(resource: string, companyId: string, path: string | null, opts: ResourceOptions = {}) {
  const filters = cleanFilters(opts.filters);
  return useQuery({
    queryKey: [resource, companyId, path, filters] as QueryKey,
    queryFn: ({ signal }) => apiGet<T>(companyPath(companyId, path!), { query: filters, signal }),
    enabled: path !== null && opts.enabled !== false,
    staleTime: opts.staleTime ?? LIST_FRESH_MS,
  });
}

export function useCursorList<Row = unknown>(
  resource: string,
  companyId: string,
  path: string,
  opts: ResourceOptions & { limit?: number } = {},
) {
  const filters = cleanFilters(opts.filters);
  return useInfiniteQuery({
    queryKey: [resource, companyId, path, filters] as QueryKey,
    queryFn: ({ pageParam, signal }) =>
      apiGet<{ rows: Row[]; next_cursor?: string | null }>(companyPath(companyId, path), {
        query: { ...filters, limit: opts.limit ?? 20, cursor: pageParam },
        signal,
      }),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.next_cursor ?? null,
    enabled: opts.enabled !== false,
    staleTime: opts.staleTime ?? LIST_FRESH_MS,
  });
}

const AGGREGATES = ["summary", "tab_counts", "status_counts"] as const;

export interface PagedOptions extends ResourceOptions {
  size: number;
  include?: string[];
  pageParam?: string;
}

/** A page of a list, its page number kept in the address. */
export function usePagedList<Row = unknown>(resource: string, companyId: string, path: string, opts: PagedOptions) {
  const [params, setParams] = useSearchParams();
  const navType = useNavigationType();
  const locationKey = useLocation().key;
  const lastLocationKey = useRef(locationKey);
  const param = opts.pageParam ?? "page";
  const page = parsePage(params.get(param));
  const size = opts.size;
  const filters = cleanFilters(opts.filters);
  const include = opts.include?.join(",") || undefined;
  const inWindow = page <= maxPages(size);
  const filterKey = JSON.stringify([filters, size]);
  const lastFilterKey = useRef(filterKey);

  useEffect(() => {
    // The navigation type stays "POP" after a load or reload; only a filter
    // change that arrived with a back/forward step keeps its page.
    const navigated = lastLocationKey.current !== locationKey;
    lastLocationKey.current = locationKey;
    if (lastFilterKey.current === filterKey) return;
    lastFilterKey.current = filterKey;
    if ((navigated && navType === "POP") || !params.has(param)) return;
    const next = new URLSearchParams(params);
    next.delete(param);
    setParams(next, { replace: true });
  }, [filterKey, navType, locationKey, params, param, setParams]);

  const query = useQuery({
    queryKey: [resource, companyId, path, filters, { include, page, size }] as QueryKey,
    queryFn: ({ signal }) =>
      apiGet<PageAnswer & Record<string, unknown>>(companyPath(companyId, path), {
        query: { ...filters, page, page_size: size, include },
        signal,
      }),
    enabled: inWindow && opts.enabled !== false,
    staleTime: opts.staleTime ?? LIST_FRESH_MS,
    placeholderData: keepPreviousData,
  });
  // The last rows that arrived: a failed later page keeps them on screen
  // (the cache drops placeholder rows once the query has failed).
  const lastGood = useRef<(PageAnswer & Record<string, unknown>) | undefined>(undefined);
  if (query.data && !query.isPlaceholderData) lastGood.current = query.data;
  const shown = query.data ?? (query.isError ? lastGood.current : undefined);

  const wantsAggregates = !!include && AGGREGATES.some((a) => include.includes(a) || (a === "summary" && include.includes("attention")));
  const firstPage = useQuery({
    queryKey: [resource, companyId, path, filters, { include, page: 1, size: 1 }] as QueryKey,
    queryFn: ({ signal }) =>
      apiGet<Record<string, unknown>>(companyPath(companyId, path), { query: { ...filters, page: 1, page_size: 1, include }, signal }),
    enabled: wantsAggregates && page > 1 && opts.enabled !== false,
    staleTime: opts.staleTime ?? LIST_FRESH_MS,
  });
  const aggregatesFrom = page === 1 ? query.data : firstPage.data ?? undefined;
  const aggregates: Record<string, unknown> = {};
  for (const a of AGGREGATES) if (aggregatesFrom && a in aggregatesFrom) aggregates[a] = aggregatesFrom[a];

  const setPage = (n: number) => {
    const next = new URLSearchParams(params);
    if (n <= 1) next.delete(param);
    else next.set(param, String(n));
    setParams(next);
  };

  return {
    ...query,
    rows: (shown?.rows ?? []) as Row[],
    page,
    size,
    inWindow,
    info: shown ? pageInfo(shown, page, size) : null,
    aggregates,
    /** Rows stay on screen when a later page fails. */
    staleWarning: query.isError && !!shown,
    setPage,
  };
}

/** A write to a company path that refreshes the named resources and the dashboard. */
export function useCompanyWrite<Body = unknown, Result = unknown>(
  companyId: string,
  path: string,
  invalidates: readonly string[],
  method: "POST" | "PUT" | "PATCH" | "DELETE" = "POST",
) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (body: Body) => apiSend<Result>(method, companyPath(companyId, path), body),
    onSuccess: async () => {
      await Promise.all(invalidationKeys(invalidates, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    },
  });
}
