// Receivables aging: receipts and credit notes settle the oldest invoices first.
import { Amount } from "../../sales/Amount";
import { Kpi } from "../report-kit";
import { DataTable, list, Money, obj, PlainReport, text, To, type Obj } from "./parts";
import { AGING_BUCKETS, agingShares } from "./report-rules";

const TITLE = "أعمار الذمم المدينة";
const TONES = ["#16a34a", "#ca8a04", "#ea580c", "#dc2626", "#7f1d1d"];

export function AgingReportPage() {
  return (
    <PlainReport<Obj> title={TITLE} name="receivables-aging" description="سندات القبض والإشعارات الدائنة تسدّد أقدم الفواتير أولاً.">
      {(d) => {
        const totals = obj(d.totals);
        const rows = list(d.rows ?? d.data);
        const shares = agingShares(totals);
        if (!rows.length)
          return (
            <div className="acc-empty">
              <h2>لا ذمم مفتوحة</h2>
              <p>كل فواتير عملائك مسددة.</p>
            </div>
          );
        return (
          <>
            <div className="acc-cards">
              <Kpi label="إجمالي الذمم"><Amount value={d.total_balance} /></Kpi>
              {AGING_BUCKETS.slice(1).map((b) => (
                <Kpi key={b.key} label={b.label}><Money value={totals[b.key]} /></Kpi>
              ))}
            </div>
            <div className="rep-stack" role="img" aria-label="توزيع الذمم على الأعمار">
              {shares.map((s, i) => <span key={i} style={{ inlineSize: `${s}%`, background: TONES[i] }} title={AGING_BUCKETS[i].label} />)}
            </div>
            <DataTable
              label={TITLE}
              rows={rows}
              empty="لا ذمم مفتوحة"
              columns={[
                { header: "العميل", cell: (r) => { const c = obj(r.customer); return <To path={c.id ? `/customers/${text(c.id)}` : null}>{text(c.name)}</To>; } },
                ...AGING_BUCKETS.map((b, i) => ({ header: b.label, cell: (r: Obj) => <span className={i > 0 ? "rep-neg" : undefined}><Money value={obj(r.aging)[b.key]} /></span> })),
                { header: "الرصيد", cell: (r) => <Money value={r.balance} /> },
              ]}
              foot={["المجموع", ...AGING_BUCKETS.map((b) => <Money key={b.key} value={totals[b.key]} />), <Money key="t" value={d.total_balance} />]}
            />
          </>
        );
      }}
    </PlainReport>
  );
}

export default AgingReportPage;
