// Sales by customer with the top-five concentration, and expenses by category.
import { useRef } from "react";
import { todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { presetPeriod, type ReportSnapshot } from "../build-report";
import { Kpi, ReportError, ReportExport, ReportHead, Tabs, usePeriod, useReport, useTab } from "../report-kit";
import { FieldTable, list, num, obj, text, type Obj } from "./parts";
import { clampShare, topFiveShare } from "./report-rules";

const TITLE = "تحليل المبيعات والمصاريف";
const TABS = [
  { key: "customers", label: "العملاء" },
  { key: "expenses", label: "المصاريف" },
] as const;

const pct = (v: unknown) => (Math.round(num(v) * 10) / 10).toFixed(1);
const m3 = (v: unknown) => num(v).toFixed(3);

export function AnalysisReportPage() {
  const { companyId } = useCompany();
  usePageTitle({ header: TITLE, section: "التقارير" });
  const today = todayAmman();
  const { period, setPeriod } = usePeriod(() => presetPeriod("month", today));
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "customers");
  const section = useRef<HTMLElement>(null);
  const sales = useReport<Obj>(companyId, "sales", { ...period, group_by: "customer" });
  const expenses = useReport<Obj>(companyId, "expenses-by-category", { ...period });
  const y = Number(today.slice(0, 4));
  const presets = [
    ["هذا الشهر", presetPeriod("month", today)],
    ["الشهر الماضي", presetPeriod("last_month", today)],
    ["هذه السنة", presetPeriod("year", today)],
    ["السنة الماضية", { from: `${y - 1}-01-01`, to: `${y - 1}-12-31` }],
  ] as const;
  const customers = [...list(sales.data?.rows ?? sales.data?.data)].sort((a, b) => num(b.share) - num(a.share));
  const s = obj(sales.data?.summary ?? sales.data?.totals);
  const top5 = topFiveShare(customers.map((c) => c.share));
  const cats = list(expenses.data?.rows ?? expenses.data?.data);
  const e = obj(expenses.data?.summary ?? expenses.data?.totals);
  const monthKeys = list(expenses.data?.months).map((m) => text(m.key ?? m));

  const snapshot = (): ReportSnapshot => ({
    kpis: [
      { label: "صافي المبيعات", value: m3(s.net) },
      { label: "الضريبة", value: m3(s.tax) },
      { label: "الإجمالي شامل الضريبة", value: m3(s.total) },
      { label: "حصة أكبر 5 عملاء", value: top5.toFixed(1) + "%" },
      { label: "إجمالي المصاريف المعتمدة", value: m3(e.total) },
      { label: "قبل الضريبة (مصاريف)", value: m3(e.net) },
      { label: "الضريبة (مصاريف)", value: m3(e.tax) },
    ],
    tables: [
      {
        title: "المبيعات حسب العميل",
        head: ["#", "العميل", "عدد المستندات", "صافي المبيعات", "الضريبة", "الإجمالي", "النسبة %", "إشعارات دائنة ومرتجعات"],
        rows: customers.map((c, i) => [String(i + 1), text(c.name ?? c.label), text(c.count), m3(c.net), m3(c.tax), m3(c.total), pct(c.share), m3(c.returns ?? c.credits)]),
        foot: [["", "المجموع", "", m3(s.net), m3(s.tax), m3(s.total), "100.0", ""]],
      },
      {
        title: "المصاريف حسب التصنيف",
        head: ["التصنيف", "العدد", "قبل الضريبة", "الضريبة", "الإجمالي", "النسبة %", ...monthKeys],
        rows: cats.map((c) => [text(c.name ?? c.category), text(c.count), m3(c.net), m3(c.tax), m3(c.total), pct(c.share), ...monthKeys.map((k) => m3(obj(c.months)[k]))]),
        foot: [["المجموع", "", m3(e.net), m3(e.tax), m3(e.total), "100.0", ...monthKeys.map(() => "")]],
      },
    ],
  });

  const q = tab === "customers" ? sales : expenses;
  return (
    <main className="acc-page">
      <ReportHead title={TITLE}>
        <span className="rep-presets">
          {presets.map(([label, p]) => (
            <button key={label} type="button" className={"button" + (p.from === period.from && p.to === period.to ? " primary" : "")} onClick={() => setPeriod(p)}>{label}</button>
          ))}
        </span>
        <ReportExport title={TITLE} snapshot={snapshot} disabled={!sales.data || !expenses.data} />
      </ReportHead>
      <Tabs tabs={TABS} value={tab} onChange={setTab} label="التحليل" />
      {q.isError && !q.data ? (
        <ReportError error={q.error} period={period} onPeriod={setPeriod} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : tab === "customers" ? (
        <section ref={section} aria-label="العملاء">
          <div className="acc-cards">
            <Kpi label="صافي المبيعات"><Amount value={s.net} /></Kpi>
            <Kpi label="حصة أكبر 5 عملاء"><bdi className="num">{top5.toFixed(1)}%</bdi></Kpi>
          </div>
          <table className="acc-table" aria-label="المبيعات حسب العميل">
            <thead><tr><th>العميل</th><th>صافي المبيعات</th><th>الحصة</th></tr></thead>
            <tbody>
              {customers.map((c, i) => (
                <tr key={text(c.key) || i}>
                  <td>{text(c.name ?? c.label)}</td>
                  <td><Amount value={c.net} /></td>
                  <td><bdi className="num">{pct(c.share)}%</bdi><div className="rep-bar" style={{ inlineSize: `${clampShare(c.share)}%` }} /></td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      ) : (
        <section ref={section} aria-label="المصاريف">
          <div className="acc-cards">
            <Kpi label="إجمالي المصاريف المعتمدة"><Amount value={e.total} /></Kpi>
          </div>
          <FieldTable label="المصاريف حسب التصنيف" rows={cats} fields={[["name", "التصنيف"], ["count", "العدد", "count"], ["net", "قبل الضريبة", "money"], ["tax", "الضريبة", "money"], ["total", "الإجمالي", "money"], ["share", "النسبة %", "percent"]]} empty="لا مصاريف في الفترة." total />
        </section>
      )}
    </main>
  );
}

export default AnalysisReportPage;
