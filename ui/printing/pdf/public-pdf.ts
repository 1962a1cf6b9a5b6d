// "تحميل PDF" of a shared invoice or quote page: the same document the
// company prints, built from the public record with the company's template.
import { invoiceDoc, quoteDoc } from "../sales-doc-builders";
import type { PrintContext } from "../pos-receipt-doc";
import { pdfBuilt } from "./pdf";

type Rec = Record<string, any>;
export type PublicRecord = { invoice?: Rec; quote?: Rec; company?: Rec | null; customer?: Rec | null; items?: Rec[] | null };

export const PUBLIC_PDF_FAILED_AR = "حدث خطأ أثناء إعداد الـ PDF";

export class PublicPdfError extends Error {
  constructor(cause: unknown) {
    super(PUBLIC_PDF_FAILED_AR, { cause });
    this.name = "PublicPdfError";
  }
}

/** The print context and the document record of a public record. */
export function publicSource(record: PublicRecord): { kind: "invoice" | "quote"; ctx: PrintContext; doc: Rec; thermal: boolean } {
  const kind = record.invoice ? "invoice" : "quote";
  const company = record.company ?? {};
  const settings = (company.print_settings ?? {}) as PrintContext["print_settings"];
  const ctx: PrintContext = { company: company as PrintContext["company"], print_settings: settings };
  const own = (settings?.[kind] ?? {}) as Rec;
  // Items print with their display unit; the public copy carries it as `unit`.
  const items = (record.items ?? []).map((i) => ({ ...i, unit: typeof i.unit === "string" ? i.unit : null }));
  const doc: Rec = { ...(record.invoice ?? record.quote ?? {}), company, customer: record.customer ?? null, items };
  if (kind === "invoice" && doc.qr_code_url && !doc.qr_code) doc.qr_code = doc.qr_code_url;
  if (!doc.currency && doc.currency_symbol) doc.currency = doc.currency_symbol;
  return { kind, ctx, doc, thermal: own.paper_size === "thermal80" };
}

export async function downloadPublicPdf(record: PublicRecord, fileName: string): Promise<void> {
  try {
    const s = publicSource(record);
    const built = s.kind === "invoice" ? await invoiceDoc(s.doc, s.ctx, s.thermal) : await quoteDoc(s.doc, s.ctx, s.thermal);
    await pdfBuilt(built, fileName);
  } catch (e) {
    throw new PublicPdfError(e);
  }
}
