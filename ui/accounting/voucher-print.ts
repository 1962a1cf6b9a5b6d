// Builds the printable journal voucher of an entry with the company's print context.
import type { QueryClient } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { config } from "../boot/config";
import { loadLogoDataUrl } from "../printing/logo";
import type { PrintConfig, PrintDocument } from "../printing/document";
import type { JournalVoucherData, VoucherCompany } from "../printing/journal-voucher";
import { journalVoucherData, journalVoucherDoc } from "./journal-voucher";
import type { EntryRecord } from "./journal";

interface PrintContext {
  company?: VoucherCompany & { currency?: string | null; name_en?: string | null };
  print_settings?: Record<string, Partial<PrintConfig>>;
}

export async function buildVoucherDoc(
  qc: QueryClient,
  companyId: string,
  entry: EntryRecord,
  fallbackCompany: VoucherCompany,
): Promise<PrintDocument<JournalVoucherData>> {
  const ctx = await qc.fetchQuery({
    queryKey: ["settings", companyId, "settings/print-context", {}],
    queryFn: ({ signal }) => apiGet<PrintContext>(companyPath(companyId, "settings/print-context"), { signal }),
    staleTime: 5 * 60_000,
  });
  const template = ctx.print_settings?.journal_voucher ?? ctx.print_settings?.invoice ?? {};
  const company: VoucherCompany = { ...fallbackCompany, ...stripEmpty(ctx.company ?? {}) };
  const logo = template.show_logo === false ? null : await loadLogoDataUrl(company.logo_url, config.apiUrl);
  const data = journalVoucherData(entry, Number(entry.attachments_count) || 0, { currency: ctx.company?.currency ?? null, company }, logo);
  return journalVoucherDoc(data, template);
}

function stripEmpty<T extends object>(o: T): Partial<T> {
  return Object.fromEntries(Object.entries(o).filter(([, v]) => v !== null && v !== undefined && v !== "")) as Partial<T>;
}
