// The e-invoicing state of a document as a chip. Only an approved document is
// accepted; a submitted one is still being processed by the national system.
import { EINV_CHIP_AR, type EinvState } from "../sales/invoice-state";

const TONE: Readonly<Record<EinvState, string>> = {
  accepted: "inv-chip-ok",
  pending: "inv-chip-wait",
  rejected: "inv-chip-bad",
  not_sent: "inv-chip-muted",
};

export function EinvoiceChip({ state, long = false }: { state: EinvState | null; long?: boolean }) {
  if (!state) return null;
  const t = EINV_CHIP_AR[state];
  return <span className={"inv-chip " + TONE[state]}>{long ? t.long : t.short}</span>;
}
