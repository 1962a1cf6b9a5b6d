// The user record (GET /v1/me) as the frame keeps it.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { keepKnownV2 } from "./gates";
import type { CompanyEntry, Me } from "./types";

export const ME_KEY = ["me"] as const;

function normalise(raw: unknown): Me {
  const r = (raw && typeof raw === "object" ? raw : {}) as { user?: Me["user"]; companies?: unknown };
  const companies = Array.isArray(r.companies) ? (r.companies as CompanyEntry[]) : [];
  return {
    user: r.user ?? { email: "" },
    companies: companies.map((c) => ({ ...c, v2: c.v2 === undefined ? null : c.v2 })),
  };
}

export function meQuery(queryClient: QueryClient) {
  return queryOptions({
    queryKey: ME_KEY,
    queryFn: async ({ signal }) => keepKnownV2(queryClient.getQueryData<Me>(ME_KEY), normalise(await apiGet("/v1/me", { signal }))),
  });
}
