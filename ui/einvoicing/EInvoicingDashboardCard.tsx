// The dashboard's card "صحة الفوترة الإلكترونية": connected or not, the
// counts by e-invoicing state and the last rejected document.
import { Link } from "react-router";
import { formatDate, todayAmman } from "../lib/dates";
import { EINV_CARD_NOTE_AR, EINV_CARD_TITLE_AR, einvCardData } from "./dashboard-card";
import "./einvoicing.css";

export function EInvoicingDashboardCard({ block, companyId, date = todayAmman() }: { block: unknown; companyId: string; date?: string }) {
  const d = einvCardData(block);
  if (!d) return null;
  return (
    <section className="acc-card einv-dash" aria-labelledby="einv-dash-title">
      <h2 id="einv-dash-title">
        {EINV_CARD_TITLE_AR} · JoFotara · <span className="num">{formatDate(date)}</span>
      </h2>
      <p>
        <span className={"inv-chip " + (d.connected ? "inv-chip-ok" : "inv-chip-bad")}>{d.connected ? "متصل" : "غير متصل"}</span>
      </p>
      <div className="einv-dash-counts">
        <div>
          <strong className="num">{d.accepted}</strong>
          <span>مقبولة</span>
        </div>
        {d.pending > 0 && (
          <div>
            <strong className="num">{d.pending}</strong>
            <span>بانتظار التأكيد</span>
          </div>
        )}
        <div>
          <strong className="num">{d.rejected}</strong>
          <span>مرفوضة</span>
        </div>
        <div>
          <strong className="num">{d.notSent}</strong>
          <span>لم تُرسل</span>
        </div>
      </div>
      {d.lastRejected && (
        <div className="einv-panel einv-panel-bad" role="note">
          <p>
            <bdi className="num">{d.lastRejected.reference}</bdi> · مرفوضة — أُعيدت مسودة
          </p>
          {d.lastRejected.reason && <p>{d.lastRejected.reason}</p>}
          <Link to={`/c/${companyId}/invoices/${d.lastRejected.id}`}>عرض الفاتورة</Link>
        </div>
      )}
      <p className="acc-muted">{EINV_CARD_NOTE_AR}</p>
    </section>
  );
}
