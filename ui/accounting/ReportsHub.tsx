// The reports hub: this month's key figures and every report by the question it answers.
import { useState } from "react";
import { Link } from "react-router";
import { todayAmman } from "../lib/dates";
import { Amount } from "../sales/Amount";
import { toAmount } from "../sales/money";
import { vatPeriod } from "../sales/vat-period";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { presetPeriod } from "./build-report";
import { NO_REPORT_AR, searchCatalogue, SUGGESTED_QUESTIONS } from "./report-catalogue";
import { Kpi, useReport, useVatGroup } from "./report-kit";
import "./accounting.css";

type Obj = Record<string, unknown>;

function Figure({ q, pick }: { q: { data?: Obj; isError: boolean }; pick: (d: Obj) => unknown }) {
  if (q.isError) return <span className="acc-muted">تعذّر التحميل</span>;
  if (!q.data) return <span className="acc-muted" aria-busy="true">…</span>;
  return <Amount value={pick(q.data)} />;
}

export function ReportsHub() {
  const { companyId, can } = useCompany();
  usePageTitle({ header: "التقارير والتحليلات" });
  const [query, setQuery] = useState("");
  const month = presetPeriod("month", todayAmman());
  const allowed = can("reports.view");
  const income = useReport<Obj>(companyId, "income-statement", { ...month }, allowed);
  const aging = useReport<Obj>(companyId, "receivables-aging", {}, allowed);
  const vatNow = vatPeriod(todayAmman(), 0, useVatGroup(companyId));
  const vat = useReport<Obj>(companyId, "vat", vatNow ? { from: vatNow.from, to: vatNow.to } : {}, allowed);
  const missing = useReport<Obj>(companyId, "documents-without-journal", { limit: 1 }, allowed);
  const groups = searchCatalogue(query);
  const net = toAmount(income.data?.net_income);

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>التقارير والتحليلات</h1>
      </header>
      <div className="acc-cards">
        <Kpi label={net < 0 ? "خسارة هذا الشهر" : "ربح هذا الشهر"} note={<Link to={`/c/${companyId}/statements/income?from=${month.from}&to=${month.to}`}>قائمة الدخل</Link>}>
          <Figure q={income} pick={(d) => Math.abs(toAmount(d.net_income))} />
        </Kpi>
        <Kpi label="الذمم المدينة" note={<Link to={`/c/${companyId}/reports/aging`}>أعمار الذمم</Link>}>
          <Figure q={aging} pick={(d) => d.total_balance} />
        </Kpi>
        <Kpi label="ضريبة المبيعات المستحقة" note={<Link to={`/c/${companyId}/vat`}>الإقرار</Link>}>
          <Figure q={vat} pick={(d) => (d.report as Obj | undefined)?.netPayable} />
        </Kpi>
        <Kpi label="مستندات بلا قيد" note={<Link to={`/c/${companyId}/reports/without-journal`}>راجعها</Link>}>
          {missing.isError ? <span className="acc-muted">تعذّر التحميل</span> : <bdi className="num">{String((missing.data?.total as number | undefined) ?? (missing.data?.data as unknown[] | undefined)?.length ?? "…")}</bdi>}
        </Kpi>
      </div>
      <label className="field">
        <span className="sr-only">بحث في التقارير</span>
        <input type="search" value={query} placeholder="ابحث باسم التقرير أو بسؤالك: «من تأخّر في الدفع؟»" onChange={(e) => setQuery(e.target.value)} />
      </label>
      <div className="rep-presets" aria-label="أسئلة مقترحة">
        {SUGGESTED_QUESTIONS.map((s) => (
          <button key={s} type="button" className="button" onClick={() => setQuery(s)}>{s}</button>
        ))}
      </div>
      <h2>كل التقارير</h2>
      {groups.length === 0 ? (
        <p className="acc-empty">{NO_REPORT_AR}</p>
      ) : (
        <div className="rep-hub">
          {groups.map((g) => (
            <section key={g.title} className="acc-card" aria-label={g.title}>
              <h2>{g.title}</h2>
              <ul>
                {g.items.map((it) => (
                  <li key={it.to}>
                    <Link to={`/c/${companyId}${it.to.startsWith("?") ? "/reports/inventory" + it.to : it.to}`}>
                      <strong>{it.title}</strong>
                      <br />
                      <span className="acc-muted">{it.question}</span>
                    </Link>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      )}
    </main>
  );
}

export default ReportsHub;
