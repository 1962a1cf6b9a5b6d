// Monthly income: revenue and expense accounts month by month, at most 12 months.
import { useRef } from "react";
import { useSearchParams } from "react-router";
import { todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { Kpi, ReportError, ReportExport, ReportHead, useReport } from "../report-kit";
import { list, Money, num, text, type Obj } from "./parts";
import { monthPresets, monthRange, TOO_MANY_MONTHS_AR } from "./report-rules";

const TITLE = "قائمة الدخل الشهرية";

export function MonthlyIncomePage() {
  const { companyId } = useCompany();
  usePageTitle({ header: TITLE, section: "التقارير" });
  const [params, setParams] = useSearchParams();
  const today = todayAmman();
  const r = monthRange(params.get("from_month"), params.get("to_month"), today);
  const section = useRef<HTMLElement>(null);
  const q = useReport<Obj>(companyId, "monthly-income", { from_month: r.from, to_month: r.to }, !r.tooMany);
  const set = (from: string, to: string) => {
    const next = new URLSearchParams(params);
    next.set("from_month", from);
    next.set("to_month", to);
    setParams(next, { replace: true });
  };
  const d = q.data ?? {};
  const months = list(d.months);
  const net = num(d.netGrand);
  const rowsOf = (title: string, rows: Obj[], totals: unknown, grand: unknown) => [
    <tr key={title} className="rep-group"><td colSpan={months.length + 2}>{title}</td></tr>,
    ...rows.map((row) => (
      <tr key={title + text(row.accountId)}>
        <td><bdi className="num acc-muted">{text(row.code)}</bdi> {text(row.name)}</td>
        {months.map((m, i) => <td key={text(m.key)}><Money value={(row.months as unknown[] | undefined)?.[i]} /></td>)}
        <td><Money value={row.total} /></td>
      </tr>
    )),
    <tr key={title + "-total"} className="acc-strong">
      <td>إجمالي {title}</td>
      {months.map((m, i) => <td key={text(m.key)}><Money value={(totals as unknown[] | undefined)?.[i]} /></td>)}
      <td><Money value={grand} /></td>
    </tr>,
  ];
  return (
    <main className="acc-page">
      <ReportHead title={TITLE} description="الأرقام من الدفاتر بتاريخ القيد، بلا قيود الإقفال، ومجموعها يساوي قائمة الدخل للفترة نفسها.">
        <label>من <input type="month" value={r.from} onChange={(e) => set(e.target.value, r.to)} /></label>
        <label>إلى <input type="month" value={r.to} onChange={(e) => set(r.from, e.target.value)} /></label>
        <span className="rep-presets">
          {monthPresets(today).map((p) => (
            <button key={p.label} type="button" className="button" onClick={() => set(p.from, p.to)}>{p.label}</button>
          ))}
        </span>
        <ReportExport title={TITLE} subtitle={`${r.from} → ${r.to}`} section={section} disabled={!q.data || r.tooMany} />
      </ReportHead>
      {r.tooMany ? (
        <p className="form-error" role="alert">{TOO_MANY_MONTHS_AR}</p>
      ) : q.isError && !q.data ? (
        <ReportError error={q.error} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : (
        <section ref={section} aria-label={TITLE} className={q.isFetching ? "acc-loading" : undefined}>
          <div className="acc-cards">
            <Kpi label="إجمالي الإيرادات"><Amount value={d.revenueGrand} /></Kpi>
            <Kpi label="إجمالي المصروفات"><Amount value={d.expenseGrand} /></Kpi>
            <Kpi label={net < 0 ? "صافي الخسارة" : "صافي الربح"} tone={net < 0 ? "warn" : "ok"}><Amount value={Math.abs(net)} /></Kpi>
          </div>
          <table className="acc-table" aria-label={TITLE}>
            <thead>
              <tr>
                <th>الحساب</th>
                {months.map((m) => <th key={text(m.key)}>{text(m.label ?? m.key)}</th>)}
                <th>الإجمالي</th>
              </tr>
            </thead>
            <tbody>
              {rowsOf("الإيرادات", list(d.revenues), d.revenueTotal, d.revenueGrand)}
              {rowsOf("المصروفات", list(d.expenses), d.expenseTotal, d.expenseGrand)}
            </tbody>
            <tfoot>
              <tr className={"acc-strong " + (net < 0 ? "rep-neg" : "acc-ok")}>
                <td>الصافي</td>
                {months.map((m, i) => <td key={text(m.key)}><Amount value={(d.net as unknown[] | undefined)?.[i]} /></td>)}
                <td><Amount value={d.netGrand} /></td>
              </tr>
            </tfoot>
          </table>
        </section>
      )}
    </main>
  );
}

export default MonthlyIncomePage;
