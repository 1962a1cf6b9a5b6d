// What the till needs from the company frame: the company in the address
// and the permission test on the user's role there.
import { useQueryClient } from "@tanstack/react-query";
import { useLocation, useParams } from "react-router";
import { queryKeys } from "../api/query-client";
import { companyCan } from "../routes/roles";
import { useOptionalCompany } from "../routes/company-context";
import type { CompanyEntry, Me } from "../routes/types";

export function companyIdFromPath(pathname: string): string | null {
  const m = pathname.match(/^\/c\/([^/]+)/);
  return m ? decodeURIComponent(m[1]) : null;
}

export function useTillCompany(): { companyId: string; company: CompanyEntry | null; can: (permission: string) => boolean; link: (to: string) => string } {
  const frame = useOptionalCompany();
  const params = useParams();
  const location = useLocation();
  const queryClient = useQueryClient();
  // Inside the frame its company context decides; outside it (tests, a
  // bare route) the address and the cached user record do.
  const companyId = frame?.companyId ?? params.companyId ?? companyIdFromPath(location.pathname) ?? "";
  const me = queryClient.getQueryData<Me>(queryKeys.me());
  const company = frame?.company ?? me?.companies.find((c) => c.id === companyId) ?? null;
  return {
    companyId,
    company,
    can: frame ? frame.can : (permission: string) => companyCan(company, permission),
    link: (to: string) => (to.startsWith("/c/") ? to : `/c/${encodeURIComponent(companyId)}${to}`),
  };
}
