// Treasury and cheque endpoints: balances from the ledger, transfers,
// received cheques and their actions, receipt parts.
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";

export const TREASURY_WRITES = ["treasury", "journal", "accounts"] as const;
export const CHEQUE_WRITES = ["cheques", "receipts", "invoices", "customers", "treasury", "journal", "accounts"] as const;
export const ISSUED_CHEQUE_WRITES = ["cheques", "suppliers", "supplier-payments", "purchases", "treasury", "journal", "accounts"] as const;

export interface TreasuryBalance {
  id: string;
  account_id: string;
  code: string;
  name: string;
  kind: "cash" | "bank";
  is_active: boolean;
  is_default?: boolean;
  bank_name?: string | null;
  branch?: string | null;
  account_number?: string | null;
  iban?: string | null;
  balance: number;
  /** False for a sub-account made by hand in the chart and not yet taken over as a cash box or bank account. */
  registered?: boolean;
  /** Till sales of open or paused sessions that will post to this account, not yet in its balance. */
  unposted_open_sessions?: number;
}

/** Hand-made "1110-…" / "1120-…" accounts, active and not yet registered: the candidates for adoption. */
export function adoptionCandidates(rows: readonly TreasuryBalance[]): TreasuryBalance[] {
  return rows.filter((a) => a.registered === false && a.is_active && /^11[12]0-/.test(a.code));
}

/**
 * The account a picker starts on when nothing is chosen: among the active
 * ones (of the kind asked for, when there is one of it), the default, else
 * the first registered one, else the first.
 */
export function pickAccount<A extends { is_active?: boolean; is_default?: boolean; registered?: boolean; kind?: string }>(rows: readonly A[], kind?: "cash" | "bank"): A | undefined {
  const active = rows.filter((a) => a.is_active !== false);
  const ofKind = kind ? active.filter((a) => a.kind === kind) : [];
  const pool = ofKind.length ? ofKind : active;
  return pool.find((a) => a.is_default) ?? pool.find((a) => a.registered !== false) ?? pool[0];
}

export interface Cheque {
  id: string;
  direction: "in" | "out";
  status: string;
  cheque_number: string;
  party_name?: string | null;
  drawer_name?: string | null;
  drawee_bank?: string | null;
  issue_date?: string;
  due_date: string;
  amount: number;
  customer_id?: string | null;
  supplier_id?: string | null;
  our_account_id?: string | null;
  counter_account_code?: string | null;
  return_count?: number;
  last_return_reason?: string | null;
  allocations?: Array<{ invoice_id: string; amount: number }>;
  events?: Array<{ id: string; seq: number; action: string; event_date: string; note?: string | null }>;
}

export function useTreasuryBalances(companyId: string) {
  return useQuery({
    queryKey: ["treasury", companyId, "balances"],
    queryFn: ({ signal }) => apiGet<{ data: TreasuryBalance[]; available: number }>(companyPath(companyId, "treasury/balances"), { signal }),
    staleTime: 10_000,
  });
}

export function useCheque(companyId: string, id: string) {
  return useQuery({
    queryKey: ["cheques", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<Cheque>(companyPath(companyId, `cheques/${encodeURIComponent(id)}`), { signal }),
    staleTime: 5_000,
  });
}
