// The printed journal voucher's data (document type "journal_voucher").
import { fils } from "../sales/money";
import type { PrintConfig, PrintDocument } from "../printing/document";
import { DEFAULT_TEMPLATE } from "../printing/document";
import type { JournalVoucherData, VoucherCompany } from "../printing/journal-voucher";
import { amountInWords } from "./amount-in-words";
import { SOURCE_LABELS } from "./journal-labels";
import type { EntryRecord } from "./journal";

export function journalVoucherData(
  entry: EntryRecord,
  attachmentsCount: number,
  settings: { currency?: string | null; company?: VoucherCompany | null } | null,
  logo: string | null,
): JournalVoucherData {
  const sum = (k: "debit" | "credit") => entry.lines.reduce((t, l) => t + fils(Number(l[k]) || 0), 0) / 1000;
  const totalDebit = typeof entry.total_debit === "number" ? entry.total_debit : sum("debit");
  const totalCredit = typeof entry.total_credit === "number" ? entry.total_credit : sum("credit");
  const currency = entry.currency || settings?.currency || "JOD";
  const hasSource = !!entry.source_type && entry.source_type !== "manual";
  return {
    entry_number: entry.entry_number ?? null,
    entry_date: entry.entry_date,
    description: entry.description ?? "",
    source_label: hasSource ? entry.source_label_ar || SOURCE_LABELS[entry.source_type!] || entry.source_type! : null,
    source_ref: entry.source_ref ?? null,
    is_auto: !!entry.is_auto,
    is_reversed: entry.status === "reversed",
    currency,
    total_debit: totalDebit,
    total_credit: totalCredit,
    amount_in_words: entry.amount_in_words || amountInWords(totalDebit, currency),
    attachments_count: attachmentsCount,
    company: { ...(settings?.company ?? {}), logo_url: logo ?? settings?.company?.logo_url ?? null },
    lines: entry.lines.map((l) => ({
      account_code: l.account_code ?? "",
      account_name: l.account_name ?? "",
      description: l.description ?? "",
      debit: Number(l.debit) || 0,
      credit: Number(l.credit) || 0,
      ...(l.party_name ? { party_name: l.party_name } : {}),
    })),
  };
}

export function journalVoucherDoc(data: JournalVoucherData, template?: Partial<PrintConfig> | null): PrintDocument<JournalVoucherData> {
  return { type: "journal_voucher", data, config: { ...DEFAULT_TEMPLATE, ...(template ?? {}), paper_size: "a4", language: "ar", show_signatures: true } };
}
