// The document and payment chips of an invoice, from its derived view state.
import { EinvoiceChip } from "../einvoicing/EinvoiceChip";
import { DOC_CHIP_AR, payChipText, type InvoiceViewState } from "./invoice-state";

export function DocChip({ view }: { view: InvoiceViewState }) {
  const tone = view.doc === "cancelled" ? " inv-chip-muted" : view.doc === "draft_numbered" ? " inv-chip-bad" : view.doc === "draft" ? " inv-chip-wait" : "";
  return <span className={"inv-chip" + tone}>{DOC_CHIP_AR[view.doc]}</span>;
}

export function PayChip({ view }: { view: InvoiceViewState }) {
  if (!view.pay) return null;
  const k = view.pay.kind;
  const tone = k === "overdue" ? " inv-chip-bad" : k === "paid" ? " inv-chip-ok" : k === "due_soon" || k === "paid_by_cheque" ? " inv-chip-wait" : "";
  return <span className={"inv-chip" + tone}>{payChipText(view.pay)}</span>;
}

export function InvoiceChips({ view, long = false }: { view: InvoiceViewState; long?: boolean }) {
  return (
    <span className="inv-chips">
      <DocChip view={view} />
      <PayChip view={view} />
      {view.einv && view.einv !== "not_sent" && <EinvoiceChip state={view.einv} long={long} />}
    </span>
  );
}
