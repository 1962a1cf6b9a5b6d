// Picks the original invoice of a credit note: standard invoices of the
// customer that may carry a credit note, with whether the national system
// accepted each (only an accepted one can be picked when the company is linked).
import { useEffect, useState } from "react";
import { Dialog } from "../accounting/Dialog";
import { LoadError } from "../api/ErrorDisplays";
import { formatDate } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { usePickerInvoices, type PickerRow } from "./jofotara-api";
import {
  CREDITABLE_STATUSES,
  ORIGINAL_ACCEPTED_AR,
  ORIGINAL_NOT_ACCEPTED_AR,
  ORIGINAL_PENDING_AR,
  ORIGINAL_PENDING_WAIT_AR,
  ORIGINAL_UNPICKABLE_AR,
  originalAcceptance,
} from "./rules";

/** The rows the picker offers: creditable statuses, the customer's own, never the credit note itself. */
export function pickerRows(rows: readonly PickerRow[], customerId: string | null, excludeId: string | null): PickerRow[] {
  return rows.filter(
    (r) =>
      r.id !== excludeId &&
      (r.type ?? "standard") === "standard" &&
      CREDITABLE_STATUSES.has(String(r.status ?? "")) &&
      (!customerId || !r.customer_id || r.customer_id === customerId),
  );
}

export function InvoicePickList({
  companyId,
  customerId,
  excludeId,
  linked,
  busy,
  onPick,
  autoFocus = false,
}: {
  companyId: string;
  customerId: string | null;
  excludeId: string | null;
  linked: boolean;
  busy: boolean;
  onPick: (row: PickerRow) => void;
  autoFocus?: boolean;
}) {
  const [typed, setTyped] = useState("");
  const [q, setQ] = useState("");
  useEffect(() => {
    const t = window.setTimeout(() => setQ(typed), 300);
    return () => window.clearTimeout(t);
  }, [typed]);
  const list = usePickerInvoices(companyId, customerId ?? "", q, true);
  const rows = pickerRows(list.data?.pages.flatMap((p) => p.rows) ?? [], customerId, excludeId);
  return (
    <div className="einv-pick-box">
      <label>
        بحث برقم الفاتورة أو اسم العميل
        <input type="search" value={typed} onChange={(e) => setTyped(e.target.value)} data-autofocus={autoFocus || undefined} />
      </label>
      {list.isError && <LoadError error={list.error} onRetry={() => void list.refetch()} />}
      {!list.isPending && rows.length === 0 && !list.isError && <p className="acc-muted">لا توجد فواتير صادرة مطابقة.</p>}
      <ul className="einv-pick-list" aria-label="الفواتير">
        {rows.map((r) => {
          const acceptance = originalAcceptance(r);
          const pickable = !linked || acceptance === "accepted";
          return (
            <li key={r.id}>
              <button type="button" className="einv-pick" disabled={!pickable || busy} onClick={() => onPick(r)}>
                <bdi className="num">{r.invoice_reference ?? "—"}</bdi> · {r.customer_name ?? "عميل نقدي"} · <span className="num">{formatDate(r.issue_date)}</span> ·{" "}
                <Amount value={r.total} currency />
                {linked && (
                  <span className={"inv-chip " + (acceptance === "accepted" ? "inv-chip-ok" : acceptance === "pending" ? "inv-chip-wait" : "inv-chip-bad")}>
                    {acceptance === "accepted" ? ORIGINAL_ACCEPTED_AR : acceptance === "pending" ? ORIGINAL_PENDING_AR : ORIGINAL_NOT_ACCEPTED_AR}
                  </span>
                )}
              </button>
              {linked && acceptance !== "accepted" && <p className="acc-muted">{acceptance === "pending" ? ORIGINAL_PENDING_WAIT_AR : ORIGINAL_UNPICKABLE_AR}</p>}
            </li>
          );
        })}
      </ul>
      {list.hasNextPage && (
        <button type="button" className="button" disabled={list.isFetchingNextPage} onClick={() => void list.fetchNextPage()}>
          عرض المزيد
        </button>
      )}
    </div>
  );
}

export function OriginalInvoicePicker(props: {
  companyId: string;
  customerId: string | null;
  excludeId: string | null;
  linked: boolean;
  busy: boolean;
  onPick: (row: PickerRow) => void;
  onClose: () => void;
}) {
  return (
    <Dialog title="اختر الفاتورة الأصلية" onClose={props.onClose} wide>
      <InvoicePickList {...props} autoFocus />
    </Dialog>
  );
}
