// The till's reads and writes against the API server.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import type { PosProduct } from "./cart";
import type { SaleBody, SaleCustomer, SaleResult } from "./sale";
import type { PrintContext, StoredTransaction } from "../printing/pos-receipt-doc";

export type PosSettings = {
  auto_print?: boolean;
  payment_cash?: boolean;
  payment_card?: boolean;
  payment_cliq?: boolean;
  payment_mixed?: boolean;
  default_tax_rate?: number;
  receipt_header?: string | null;
  receipt_footer?: string | null;
  cash_account_id?: string | null;
  bank_account_id?: string | null;
};

export type PosBootstrapHead = Omit<PosBootstrap, "products"> & { products?: PosProduct[] };

export type PosBootstrap = {
  company: { is_sales_tax_registered?: boolean; gross_pricing?: boolean; jofotara_linked?: boolean; name?: string; name_ar?: string };
  session: { id: string; session_number: string | number; opened_at?: string; cashier_name?: string } | null;
  products: PosProduct[];
  categories: string[];
  settings: PosSettings;
};

export const bootstrapQuery = (companyId: string) =>
  queryOptions({
    queryKey: ["pos", companyId, "screens/pos-bootstrap", {}] as const,
    queryFn: ({ signal }) => apiGet<PosBootstrap>(companyPath(companyId, "screens/pos-bootstrap"), { signal }),
    staleTime: 60_000,
  });

/**
 * The bootstrap without the catalogue ("products=none"): company, session and
 * settings in a few hundred bytes, so the till opens before its thousands of
 * products arrive. A server that sends the catalogue anyway has answered the
 * full record: it is kept under the full query's key, never read twice.
 */
export const bootstrapHeadQuery = (companyId: string, queryClient: QueryClient) =>
  queryOptions({
    queryKey: ["pos", companyId, "screens/pos-bootstrap", { products: "none" }] as const,
    queryFn: async ({ signal }) => {
      const head = await apiGet<PosBootstrapHead>(companyPath(companyId, "screens/pos-bootstrap"), {
        query: { products: "none" },
        signal,
      });
      if (Array.isArray(head.products)) queryClient.setQueryData(bootstrapQuery(companyId).queryKey, head as PosBootstrap);
      return head;
    },
    staleTime: 60_000,
  });

export type ProductPage = { data: PosProduct[]; exact_match?: PosProduct | null };

/**
 * Products the server finds for a typed or scanned text while the catalogue
 * is still loading: its search (first page) and its exact barcode or code
 * match, for the till's own matching rules to decide between.
 */
export async function lookUpProducts(companyId: string, text: string, signal?: AbortSignal): Promise<PosProduct[]> {
  const page = await apiGet<ProductPage>(companyPath(companyId, "products"), { query: { q: text, limit: 50 }, signal });
  const out = Array.isArray(page.data) ? [...page.data] : [];
  const exact = page.exact_match;
  if (exact && !out.some((p) => p.id === exact.id)) out.unshift(exact);
  return out;
}

export const printContextQuery = (companyId: string) =>
  queryOptions({
    queryKey: ["settings", companyId, "settings/print-context", {}] as const,
    queryFn: ({ signal }) => apiGet<PrintContext>(companyPath(companyId, "settings/print-context"), { signal }),
    staleTime: 5 * 60_000,
  });

export function recordSale(companyId: string, body: SaleBody): Promise<SaleResult> {
  return apiSend<SaleResult>("POST", companyPath(companyId, "pos/sales"), body);
}

/** The sale recorded under a client id (answered as its creation was). */
export function fetchSaleByClientId(companyId: string, saleId: string): Promise<SaleResult> {
  return apiGet<SaleResult>(companyPath(companyId, "pos/sales/" + encodeURIComponent(saleId)));
}

export function fetchTransaction(companyId: string, id: string): Promise<StoredTransaction> {
  return apiGet<StoredTransaction>(companyPath(companyId, "pos/transactions/" + encodeURIComponent(id)));
}

export type CustomerPage = { data: SaleCustomer[]; next_cursor?: string | null };

export const customerSearchQuery = (companyId: string, q: string) =>
  queryOptions({
    queryKey: ["customers", companyId, "customers", { q, limit: 20 }] as const,
    queryFn: ({ signal }) =>
      apiGet<CustomerPage>(companyPath(companyId, "customers"), { query: { q: q || undefined, limit: 20 }, signal }),
    staleTime: 30_000,
  });

export function createCustomer(
  companyId: string,
  body: { id: string; name: string; phone?: string; tax_number?: string; is_company: false },
): Promise<SaleCustomer> {
  return apiSend<SaleCustomer>("POST", companyPath(companyId, "customers"), body);
}

export const SALE_INVALIDATES = ["pos", "products", "treasury", "stock"];
