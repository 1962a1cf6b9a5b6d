// Cash flow by the direct method from the entries of the cash and bank
// accounts, with the cash book.
import { useRef } from "react";
import { Link, useSearchParams } from "react-router";
import { formatDate, todayAmman } from "../lib/dates";
import { pluralAr } from "../lib/plural";
import { Amount } from "../sales/Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { ENTRIES_COUNTED, presetPeriod } from "./build-report";
import { cashFlowView, type CashFlowAnswer } from "./build-trial-balance";
import { Fig } from "./StatementsPage";
import { Kpi, PeriodControl, ReportError, ReportExport, ReportHead, Tabs, usePeriod, useReport, useTab } from "./report-kit";
import "./accounting.css";

const TABS = [
  { key: "flow", label: "قائمة التدفقات" },
  { key: "book", label: "دفتر النقدية" },
] as const;

export function CashFlowPage() {
  const { companyId } = useCompany();
  usePageTitle({ header: "التدفقات النقدية" });
  const { period, setPeriod } = usePeriod(() => presetPeriod("month", todayAmman()));
  const [params, setParams] = useSearchParams();
  const account = params.get("account_id") ?? "";
  const [tab, setTab] = useTab(["flow", "book"] as const, "flow");
  const section = useRef<HTMLElement>(null);
  const q = useReport<CashFlowAnswer>(companyId, "cash-flow", { ...period, account_id: account || undefined });

  const chooseAccount = (id: string) => {
    const next = new URLSearchParams(params);
    if (id) next.set("account_id", id);
    else next.delete("account_id");
    setParams(next, { replace: true });
  };

  return (
    <main className="acc-page">
      <ReportHead title="التدفقات النقدية" description="تُبنى بالطريقة المباشرة من قيود حسابات الصناديق والبنوك (1110 / 1120)، مع دفتر النقدية.">
        <PeriodControl period={period} onChange={setPeriod} />
        <select aria-label="الحساب" value={account} onChange={(e) => chooseAccount(e.target.value)}>
          <option value="">كل الصناديق والبنوك</option>
          {(q.data?.cash_accounts ?? []).map((a) => (
            <option key={a.id} value={a.id}>
              {a.code} {a.name}
            </option>
          ))}
        </select>
        <ReportExport title="التدفقات النقدية" section={section} disabled={!q.data} />
      </ReportHead>
      {q.isError && !q.data ? (
        <ReportError error={q.error} period={period} onPeriod={setPeriod} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : (
        <section ref={section} className={q.isFetching ? "acc-loading" : undefined} aria-label="التدفقات النقدية">
          <Body a={q.data} tab={tab} setTab={setTab} companyId={companyId} />
        </section>
      )}
    </main>
  );
}

function Body({ a, tab, setTab, companyId }: { a: CashFlowAnswer; tab: "flow" | "book"; setTab: (t: "flow" | "book") => void; companyId: string }) {
  const v = cashFlowView(a);
  const f = a.flow;
  return (
    <>
      <div className="acc-cards">
        <Kpi label="الرصيد أول الفترة"><Amount value={f.opening} /></Kpi>
        <Kpi label="الداخل" note={pluralAr(f.entries ?? 0, ENTRIES_COUNTED)}><Amount value={v.inflow} /></Kpi>
        <Kpi label="الخارج"><Amount value={v.outflow} /></Kpi>
        <Kpi label="الرصيد آخر الفترة" tone={v.matched ? "ok" : "warn"} note={v.matched ? "مطابق للدفاتر" : <>فرق <Amount value={f.check} /></>}>
          <Amount value={f.closing} />
        </Kpi>
      </div>
      <Tabs tabs={TABS} value={tab} onChange={setTab} label="العرض" />
      {tab === "flow" ? (
        v.empty ? (
          <p className="acc-empty">لا حركة نقد في الفترة</p>
        ) : (
          <>
            {v.sections.map((s) => (
              <div key={s.key} className="acc-card">
                <h2>
                  {s.label} · <span className={s.net < 0 ? "rep-neg" : undefined}><Amount value={s.net} /></span>
                </h2>
                {s.items.length === 0 ? (
                  <p className="acc-muted">لا حركة.</p>
                ) : (
                  <table className="acc-table" aria-label={s.label}>
                    <thead>
                      <tr><th>البند</th><th>الداخل</th><th>الخارج</th></tr>
                    </thead>
                    <tbody>
                      {s.items.map((i) => (
                        <tr key={i.key}>
                          <td>{i.label}</td>
                          <td><Fig value={i.inflow} /></td>
                          <td><Fig value={i.outflow} /></td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                )}
              </div>
            ))}
            <p className="acc-muted">
              صافي التغيّر <Amount value={f.netChange} /> = آخر الفترة − أولها. التحويل بين صندوق وبنك لا يظهر لأنه لا يغيّر مجموع النقد.
            </p>
          </>
        )
      ) : (a.book?.rows ?? []).length === 0 ? (
        <p className="acc-empty">لا حركة في الدفتر</p>
      ) : (
        <table className="acc-table" aria-label="دفتر النقدية">
          <thead>
            <tr><th>التاريخ</th><th>البيان</th><th>الحساب المقابل</th><th>مدين</th><th>دائن</th><th>الرصيد</th></tr>
          </thead>
          <tbody>
            {a.book.rows.map((r) => (
              <tr key={r.lineId}>
                <td className="num">{formatDate(r.date)}</td>
                <td>
                  <Link to={`/c/${companyId}/journal/${r.entryId}`}>{r.description}</Link> {r.ref && <bdi className="num acc-muted">{r.ref}</bdi>}
                </td>
                <td>{r.counter}</td>
                <td><Fig value={r.debit} /></td>
                <td><Fig value={r.credit} /></td>
                <td><Amount value={r.balance} /></td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr className="acc-strong">
              <td colSpan={3}>المجموع · أول الفترة <Amount value={a.book.opening} /></td>
              <td><Amount value={a.book.totalDebit} /></td>
              <td><Amount value={a.book.totalCredit} /></td>
              <td><Amount value={a.book.closing} /></td>
            </tr>
          </tfoot>
        </table>
      )}
    </>
  );
}

export default CashFlowPage;
