// The figures of the dashboard's e-invoicing card, from the dashboard's
// `einvoicing` block in either of the forms the server may send.

export interface EinvCardData {
  connected: boolean;
  accepted: number;
  /** Submitted and still being processed; only approved documents count as accepted. */
  pending: number;
  rejected: number;
  notSent: number;
  lastRejected: { id: string; reference: string; reason: string } | null;
}

type Obj = Record<string, unknown>;
const n = (v: unknown): number => {
  const x = typeof v === "number" ? v : Number(v);
  return Number.isFinite(x) ? x : 0;
};
const obj = (v: unknown): Obj | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : null);

export function einvCardData(block: unknown): EinvCardData | null {
  const b = obj(block);
  if (!b) return null;
  const lr = obj(b.last_rejected);
  const lastRejected = lr && typeof lr.id === "string" ? { id: lr.id, reference: String(lr.reference ?? ""), reason: String(lr.reason_ar ?? "") } : null;
  // The raw block counts by status.
  if ("approved" in b || "submitted" in b || "not_submitted" in b) {
    return {
      connected: b.connected !== false,
      accepted: n(b.approved),
      pending: n(b.submitted),
      rejected: n(b.rejected),
      notSent: n(b.not_submitted),
      lastRejected,
    };
  }
  return {
    connected: b.connected !== false,
    accepted: n(b.accepted),
    pending: n(b.pending),
    rejected: n(b.rejected),
    notSent: n(b.not_sent),
    lastRejected,
  };
}

export const EINV_CARD_TITLE_AR = "صحة الفوترة الإلكترونية";
export const EINV_CARD_NOTE_AR = "الإرسال فوري: الفاتورة المقبولة تعود برمز QR مباشرة";
