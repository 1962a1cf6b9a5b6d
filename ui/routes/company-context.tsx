// The company context every company screen receives: the user record, the
// active company, permission and module tests, and switching companies.
import { createContext, useCallback, useContext, useEffect, useMemo, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { companyCan, isOwnerRole } from "./roles";
import { moduleOn } from "./modules";
import { ACTIVE_COMPANY_KEY } from "./gates";
import type { CompanyEntry, Me } from "./types";

export interface CompanyContextValue {
  me: Me;
  company: CompanyEntry;
  companyId: string;
  switchTo(id: string): void;
  can(permission: string): boolean;
  hasModule(key: string): boolean;
  isOwner: boolean;
}

const CompanyContext = createContext<CompanyContextValue | null>(null);

export function storeActiveCompany(id: string): void {
  try {
    localStorage.setItem(ACTIVE_COMPANY_KEY, id);
  } catch {
    // Storage blocked: the first company is the default next time.
  }
}

export function readActiveCompany(): string | null {
  try {
    return localStorage.getItem(ACTIVE_COMPANY_KEY);
  } catch {
    return null;
  }
}

export function CompanyProvider({ me, company, children }: { me: Me; company: CompanyEntry; children: ReactNode }) {
  const navigate = useNavigate();
  const companyId = company.id;

  useEffect(() => storeActiveCompany(companyId), [companyId]);

  const switchTo = useCallback(
    (id: string) => {
      if (!me.companies.some((c) => c.id === id)) return;
      storeActiveCompany(id);
      navigate("/c/" + id + "/dashboard");
    },
    [me, navigate],
  );

  const value = useMemo<CompanyContextValue>(
    () => ({
      me,
      company,
      companyId,
      switchTo,
      can: (p) => companyCan(company, p),
      hasModule: (k) => moduleOn(company.modules, k),
      isOwner: isOwnerRole(company.role),
    }),
    [me, company, companyId, switchTo],
  );
  return <CompanyContext.Provider value={value}>{children}</CompanyContext.Provider>;
}

export function useCompany(): CompanyContextValue {
  const v = useContext(CompanyContext);
  if (!v) throw new Error("useCompany outside CompanyProvider");
  return v;
}

/** The company context when there is one (for pieces used inside and outside the frame). */
export function useOptionalCompany(): CompanyContextValue | null {
  return useContext(CompanyContext);
}
