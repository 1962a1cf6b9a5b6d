// The till's receipts of the period, refunds marked, with their totals.
import { useState } from "react";
import { usePagedList } from "../../api/hooks";
import { formatDateTime, todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { presetPeriod } from "../build-report";
import { useRef } from "react";
import { Kpi, PeriodControl, ReportExport, ReportHead, usePeriod } from "../report-kit";
import { Money, obj, text, To, type Obj } from "./parts";

const TITLE = "تقرير مبيعات نقاط البيع";
const METHODS: Record<string, string> = { cash: "نقدي", card: "بطاقة ائتمان", credit_card: "بطاقة ائتمان", cliq: "كليك" };

export function PosSalesReportPage() {
  const { companyId } = useCompany();
  usePageTitle({ header: TITLE, section: "التقارير" });
  const { period, setPeriod } = usePeriod(() => presetPeriod("month", todayAmman()));
  const [q, setQ] = useState("");
  const section = useRef<HTMLElement>(null);
  const list = usePagedList<Obj>("reports", companyId, "reports/pos-sales", { size: 50, filters: { ...period, q: q || undefined }, include: ["summary"] });
  const rows = list.rows.length ? list.rows : ((list.data?.data as Obj[] | undefined) ?? []);
  const s = obj(list.aggregates.summary ?? list.data?.summary);
  return (
    <main className="acc-page">
      <ReportHead title={TITLE}>
        <PeriodControl period={period} onChange={setPeriod} />
        <input type="search" aria-label="بحث" value={q} onChange={(e) => setQ(e.target.value)} />
        <ReportExport title={TITLE} section={section} disabled={!list.data} />
      </ReportHead>
      <section ref={section} aria-label={TITLE}>
        <div className="acc-cards">
          <Kpi label="عدد الإيصالات"><bdi className="num">{text(s.count)}</bdi></Kpi>
          <Kpi label="نقداً"><Amount value={s.cash} /></Kpi>
          <Kpi label="بطاقة"><Amount value={s.card} /></Kpi>
          <Kpi label="الضريبة"><Amount value={s.tax} /></Kpi>
          <Kpi label="الإجمالي"><Amount value={s.total} /></Kpi>
        </div>
        {list.isError && !list.data ? (
          <p className="form-error">تعذّر تحميل الإيصالات</p>
        ) : rows.length === 0 ? (
          <p className="acc-empty">لا إيصالات في الفترة</p>
        ) : (
          <table className="acc-table" aria-label={TITLE}>
            <thead>
              <tr><th>الإيصال</th><th>التاريخ والوقت</th><th>الدفع</th><th>العميل</th><th>الخصم</th><th>الضريبة</th><th>الإجمالي</th><th>جو فوترة</th></tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={text(r.id)}>
                  <td><To path={`/pos/transactions/${text(r.id)}`}>{text(r.receipt_number)}</To>{r.transaction_type === "refund" && <span className="acc-chip acc-chip-warn">مرتجع</span>}</td>
                  <td className="num">{formatDateTime(text(r.created_at))}</td>
                  <td>{METHODS[text(r.payment_method)] ?? text(r.payment_method)}</td>
                  <td>{text(r.customer_name)}</td>
                  <td><Money value={r.discount_amount} /></td>
                  <td><Money value={r.tax_amount} /></td>
                  <td><Money value={r.total} /></td>
                  <td>{text(r.jofotara_status)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      {list.info && (list.page > 1 || list.info.hasNext) && (
        <div className="acc-pager">
          <button type="button" className="button" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>السابق</button>
          <span className="num">{list.page}</span>
          <button type="button" className="button" disabled={!list.info.hasNext} onClick={() => list.setPage(list.page + 1)}>التالي</button>
        </div>
      )}
    </main>
  );
}

export default PosSalesReportPage;
