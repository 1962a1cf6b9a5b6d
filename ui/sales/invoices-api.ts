// The invoice endpoints of the sales screens: reads keyed by resource and
// company, writes that refresh what they touched.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { invalidationKeys, LIST_FRESH_MS } from "../api/query-client";
import { companyPath } from "../api/query-string";
import type { InvoiceLike } from "./invoice-state";
import type { CatalogProduct } from "./product-match";
import type { Customer } from "./document-form";

/** Caches a write to an invoice refreshes. */
export const INVOICE_WRITES = ["invoices", "customers", "products", "receipts", "treasury", "invoice-form", "journal", "accounts"] as const;
export const LIST_WRITES = ["invoices"] as const;
export const DELETE_WRITES = ["invoices", "customers", "quotes"] as const;

export interface InvoiceLine {
  id: string;
  product_id?: string | null;
  description?: string | null;
  quantity?: unknown;
  unit_price?: unknown;
  tax_rate?: unknown;
  tax_category?: string | null;
  discount?: { type?: string; value?: unknown } | null;
  discount_amount?: unknown;
  line_total?: unknown;
  tax_amount?: unknown;
  unit?: string | null;
  original_line_no?: number | null;
  original_unit_price?: unknown;
}

export interface InvoiceRecord extends InvoiceLike {
  id: string;
  uuid?: string;
  issue_date?: string | null;
  payment_type?: "credit" | "cash" | "bank";
  cash_account_id?: string | null;
  warehouse_id?: string | null;
  invoice_locale?: "local" | "export";
  customer_id?: string | null;
  customer_balance?: unknown;
  subtotal?: unknown;
  tax_amount?: unknown;
  discount_type?: string | null;
  discount_value?: unknown;
  lines?: InvoiceLine[];
  can_edit?: boolean;
  can_cancel?: boolean;
  can_credit_note?: boolean;
  notes?: string | null;
  cancel_reason?: string | null;
  original_invoice_id?: string | null;
  version?: number;
  related?: Array<{ kind: string; id: string; status?: string; date?: string; reference?: string | null; amount?: unknown }>;
  events?: Array<{ id: string; action: string; action_label?: string; user_name?: string | null; created_at?: string }>;
  journal?: Array<{
    id: string;
    entry_number?: number | string | null;
    entry_date?: string;
    description?: string | null;
    status?: string;
    lines: Array<{ account_name?: string; account_code?: string; debit: unknown; credit: unknown }>;
  }>;
  flags?: { overdue?: boolean; needs_fix?: boolean; cheque_pending?: boolean };
}

export interface FormScreen {
  company?: { is_sales_tax_registered?: boolean; default_tax_rate?: number; use_warehouse_in_sales?: boolean; jofotara_linked?: boolean; company_incomplete?: boolean };
  numbering?: Record<string, { preview?: string }>;
  default_terms?: { footer_note?: string };
  print?: { show_unit?: boolean };
  warehouses?: Array<{ id: string; name?: string; is_active?: boolean; is_default?: boolean }>;
  products?: { data?: CatalogProduct[] };
  customers?: { data?: Customer[] };
  period_lock?: { closed_through?: string | null };
}

export interface CreditRoomAnswer {
  remaining: unknown;
  returnable?: Array<{ product_id: string; quantity: unknown }>;
  original_stock_applies?: boolean;
  original_warehouse_id?: string | null;
}

export const salesKeys = {
  invoice: (c: string, id: string) => ["invoices", c, "record", id] as const,
  room: (c: string, id: string) => ["invoices", c, "room", id] as const,
  screen: (c: string) => ["invoice-form", c, "screen"] as const,
  products: (c: string, q: string) => ["products", c, "pick", q] as const,
  customers: (c: string, q: string) => ["customers", c, "pick", q] as const,
  treasury: (c: string) => ["treasury", c, "accounts"] as const,
};

export const INVOICE_INCLUDE = "related,events,journal,company,balance";

export function useInvoice(companyId: string, id: string | null) {
  return useQuery({
    queryKey: salesKeys.invoice(companyId, id ?? ""),
    queryFn: ({ signal }) => apiGet<InvoiceRecord>(companyPath(companyId, `invoices/${encodeURIComponent(id!)}`), { query: { include: INVOICE_INCLUDE }, signal }),
    enabled: !!id,
    staleTime: 5_000,
  });
}

export function useCreditRoom(companyId: string, id: string | null) {
  return useQuery({
    queryKey: salesKeys.room(companyId, id ?? ""),
    queryFn: ({ signal }) => apiGet<CreditRoomAnswer>(companyPath(companyId, `invoices/${encodeURIComponent(id!)}/credit-note-room`), { signal }),
    enabled: !!id,
    staleTime: 0,
  });
}

/** The editor's screen, read fresh each time the editor opens. */
export function useFormScreen(companyId: string) {
  return useQuery({
    queryKey: salesKeys.screen(companyId),
    queryFn: ({ signal }) => apiGet<FormScreen>(companyPath(companyId, "screens/invoice-form"), { query: { limit: 50 }, signal }),
    staleTime: 0,
    gcTime: 0,
    retry: false,
  });
}

export interface ProductPage {
  data: CatalogProduct[];
  exact_match?: CatalogProduct | null;
}

export function productSearch(companyId: string, q: string, signal?: AbortSignal): Promise<ProductPage> {
  return apiGet<{ data?: CatalogProduct[]; rows?: CatalogProduct[]; exact_match?: CatalogProduct | null }>(companyPath(companyId, "products"), {
    query: { q, active: "true", limit: 50 },
    signal,
  }).then((a) => ({ data: a.data ?? a.rows ?? [], exact_match: a.exact_match ?? null }));
}

export function useProductSearch(companyId: string, q: string) {
  return useQuery({
    queryKey: salesKeys.products(companyId, q),
    queryFn: ({ signal }) => productSearch(companyId, q, signal),
    enabled: q.trim() !== "",
    staleTime: 60_000,
  });
}

export function useCustomerSearch(companyId: string, q: string, enabled: boolean) {
  return useQuery({
    queryKey: salesKeys.customers(companyId, q),
    queryFn: ({ signal }) =>
      apiGet<{ data?: Customer[]; rows?: Customer[] }>(companyPath(companyId, "customers"), { query: { q, limit: 20 }, signal }).then((a) => a.data ?? a.rows ?? []),
    enabled,
    staleTime: 60_000,
  });
}

export interface TreasuryAccount {
  id: string;
  account_id?: string;
  code?: string;
  name?: string;
  kind?: string;
  is_default?: boolean;
  is_active?: boolean;
}

export function useTreasuryChoices(companyId: string, enabled: boolean) {
  return useQuery({
    queryKey: salesKeys.treasury(companyId),
    // The treasury's own list: the chart's 1110 / 1120 and every cash box and bank account added beside them.
    queryFn: ({ signal }) =>
      apiGet<{ data?: TreasuryAccount[]; rows?: TreasuryAccount[] }>(companyPath(companyId, "treasury/balances"), { signal }).then((a) => a.data ?? a.rows ?? []),
    enabled,
    staleTime: LIST_FRESH_MS,
  });
}

/** A write to an invoice path; refreshes the named caches after it succeeds. */
export function useInvoiceWrites(companyId: string) {
  const qc = useQueryClient();
  const refresh = async (names: readonly string[]) => {
    await Promise.all(invalidationKeys(names, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
  };
  const send = async <T = InvoiceRecord>(method: "POST" | "PATCH" | "DELETE", path: string, body: unknown, names: readonly string[] = INVOICE_WRITES): Promise<T> => {
    const out = await apiSend<T>(method, companyPath(companyId, path), body);
    await refresh(names);
    return out;
  };
  return { send, refresh, qc };
}
