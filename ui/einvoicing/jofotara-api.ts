// The e-invoicing endpoints: the link settings, whether the company is
// linked, the original a credit note is made on, and the picker's invoices.
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import type { LinkBody, LinkSettings } from "./link-settings";
import type { EinvDocument } from "./rules";

export const einvKeys = {
  settings: (c: string) => ["settings", c, "jofotara"] as const,
  linked: (c: string) => ["invoice-form", c, "jofotara-linked"] as const,
  original: (c: string, id: string) => ["invoices", c, "einv-original", id] as const,
  picker: (c: string, customerId: string, q: string) => ["invoices", c, "einv-picker", customerId, q] as const,
};

/** Caches that saving the link settings refreshes. */
export const SETTINGS_WRITES = ["settings", "invoice-form"] as const;

export function useLinkSettings(companyId: string, enabled = true) {
  return useQuery({
    queryKey: einvKeys.settings(companyId),
    queryFn: ({ signal }) => apiGet<LinkSettings>(companyPath(companyId, "settings/jofotara/state"), { signal }),
    enabled,
    staleTime: 30_000,
  });
}

export function useSaveLinkSettings(companyId: string) {
  const qc = useQueryClient();
  return async (body: LinkBody): Promise<LinkSettings> => {
    const out = await apiSend<LinkSettings>("PUT", companyPath(companyId, "settings/jofotara"), body);
    if (out) qc.setQueryData(einvKeys.settings(companyId), out);
    await Promise.all(invalidationKeys(SETTINGS_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    return out;
  };
}

export interface LinkedCompany {
  linked: boolean;
  registered: boolean;
}

/** Whether the company is linked, from the editor's screen (one row is enough). */
export function useJoFotaraLinked(companyId: string) {
  return useQuery({
    queryKey: einvKeys.linked(companyId),
    queryFn: ({ signal }) =>
      apiGet<{ company?: { jofotara_linked?: boolean; is_sales_tax_registered?: boolean } }>(companyPath(companyId, "screens/invoice-form"), {
        query: { limit: 1 },
        signal,
      }).then((a): LinkedCompany => ({ linked: a?.company?.jofotara_linked === true, registered: a?.company?.is_sales_tax_registered !== false })),
    staleTime: 60_000,
  });
}

export function useOriginalInvoice(companyId: string, id: string | null | undefined) {
  return useQuery({
    queryKey: einvKeys.original(companyId, id ?? ""),
    queryFn: ({ signal }) => apiGet<EinvDocument & { invoice_reference?: string }>(companyPath(companyId, `invoices/${encodeURIComponent(id!)}`), { signal }),
    enabled: !!id,
    staleTime: 10_000,
  });
}

export interface PickerRow extends EinvDocument {
  customer_id?: string | null;
  customer_name?: string | null;
  total?: unknown;
  issue_date?: string | null;
}

export const PICKER_PAGE = 50;

/** Standard invoices of a customer for the original-invoice picker, 50 at a time. */
export function usePickerInvoices(companyId: string, customerId: string, q: string, enabled: boolean) {
  return useInfiniteQuery({
    queryKey: einvKeys.picker(companyId, customerId, q),
    initialPageParam: 1,
    queryFn: ({ pageParam, signal }) =>
      apiGet<{ data?: PickerRow[]; rows?: PickerRow[]; total_pages?: number; next_cursor?: string | null }>(companyPath(companyId, "invoices"), {
        query: { type: "standard", customer_id: customerId || null, q: q.trim() || null, page: pageParam, page_size: PICKER_PAGE },
        signal,
      }).then((a) => ({ rows: a.data ?? a.rows ?? [], page: pageParam, pages: a.total_pages ?? null })),
    getNextPageParam: (last) => {
      if (last.pages !== null) return last.page < last.pages ? last.page + 1 : undefined;
      return last.rows.length >= PICKER_PAGE ? last.page + 1 : undefined;
    },
    enabled,
    staleTime: 15_000,
  });
}

export function linkOriginal(companyId: string, creditNoteId: string, originalId: string) {
  return apiSend<{ original_ref?: string | null }>("POST", companyPath(companyId, `invoices/${encodeURIComponent(creditNoteId)}/link-original`), {
    original_invoice_id: originalId,
  });
}
