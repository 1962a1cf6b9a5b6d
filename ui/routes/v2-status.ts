// The company's switch status (GET company path "v2-status").
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import type { V2Status } from "./types";

export const V2_POLL_MS = 30_000;

export function v2StatusKey(companyId: string) {
  return ["v2-status", companyId] as const;
}

export function useV2Status(companyId: string, opts: { poll?: boolean; enabled?: boolean } = {}) {
  return useQuery({
    queryKey: v2StatusKey(companyId),
    queryFn: ({ signal }) => apiGet<V2Status>(companyPath(companyId, "v2-status"), { signal }),
    staleTime: 0,
    refetchInterval: opts.poll ? V2_POLL_MS : false,
    enabled: opts.enabled !== false,
    retry: false,
  });
}
