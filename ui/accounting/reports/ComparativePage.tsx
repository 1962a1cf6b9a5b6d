// The balance sheet and the income statement against an earlier date or period.
import { useSearchParams } from "react-router";
import { formatPercent } from "../balance-side";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { list, Money, num, obj, PlainReport, text, type Obj } from "./parts";

const TITLE = "القوائم المقارنة";
const TABS = [
  { key: "bs", label: "الميزانية" },
  { key: "is", label: "قائمة الدخل" },
] as const;
const KEYS = ["bs_date", "bs_compare", "is_from", "is_to", "cmp_from", "cmp_to"] as const;

export function ComparativePage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "bs");
  const [params, setParams] = useSearchParams();
  const query = Object.fromEntries(KEYS.map((k) => [k, params.get(k) ?? undefined]));
  const set = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    setParams(next, { replace: true });
  };
  const dateInput = (k: (typeof KEYS)[number], label: string) => (
    <label key={k}>{label} <input type="date" value={params.get(k) ?? ""} onChange={(e) => set(k, e.target.value)} /></label>
  );
  return (
    <PlainReport<Obj>
      title={TITLE}
      name="comparative"
      query={query}
      controls={
        <>
          <Tabs tabs={TABS} value={tab} onChange={setTab} label="القائمة" />
          {tab === "bs" ? [dateInput("bs_date", "كما في"), dateInput("bs_compare", "مقارنة بـ")] : [dateInput("is_from", "من"), dateInput("is_to", "إلى"), dateInput("cmp_from", "مقارنة من"), dateInput("cmp_to", "إلى")]}
        </>
      }
    >
      {(d) => {
        const bs = obj(d.balance_sheet);
        const inc = obj(d.income);
        const ratios = obj(bs.ratios);
        const diff = num(bs.diff);
        if (tab === "is") {
          const margins = obj(inc.margins);
          const revenue = obj(inc.revenue);
          return (
            <>
              <div className="acc-cards">
                <Kpi label="صافي الربح"><Amount value={obj(inc.net).current ?? inc.net} /></Kpi>
                <Kpi label="الإيرادات" note={<bdi className="num">{formatPercent(num(revenue.changePct))}</bdi>}><Amount value={revenue.current} /></Kpi>
                <Kpi label="هامش مجمل الربح"><bdi className="num">{formatPercent(num(obj(margins.gross).current ?? margins.gross))}</bdi></Kpi>
                <Kpi label="هامش صافي الربح"><bdi className="num">{formatPercent(num(obj(margins.net).current ?? margins.net))}</bdi></Kpi>
              </div>
              <Sections sections={list(inc.sections)} />
            </>
          );
        }
        return (
          <>
            <div className="acc-cards">
              <Kpi label="مجموع الأصول"><Amount value={obj(bs.totalAssets).current ?? bs.totalAssets} /></Kpi>
              <Kpi label="نسبة التداول" note={<>سابقاً <bdi className="num">{text(obj(ratios.currentRatio).compare)}</bdi></>}><bdi className="num">{text(obj(ratios.currentRatio).current ?? ratios.currentRatio)}</bdi></Kpi>
              <Kpi label="رأس المال العامل"><Amount value={obj(ratios.workingCapital).current ?? ratios.workingCapital} /></Kpi>
              <Kpi label="الميزانية" tone={Math.abs(diff) < 0.0005 ? "ok" : "warn"}>{Math.abs(diff) < 0.0005 ? "متوازنة" : <>فرق <Amount value={diff} /></>}</Kpi>
            </div>
            <Sections sections={list(bs.sections)} />
          </>
        );
      }}
    </PlainReport>
  );
}

function Sections({ sections }: { sections: Obj[] }) {
  if (!sections.length) return <p className="acc-empty">لا أرقام للمقارنة.</p>;
  return (
    <table className="acc-table" aria-label={TITLE}>
      <thead><tr><th>البند</th><th>الحالي</th><th>المقارنة</th><th>التغيّر</th><th>%</th></tr></thead>
      <tbody>
        {sections.flatMap((s, i) => [
          <tr key={`s${i}`} className="rep-group"><td colSpan={5}>{text(s.title)}</td></tr>,
          ...list(s.rows).map((r, k) => (
            <tr key={`r${i}-${k}`}>
              <td><bdi className="num acc-muted">{text(r.code)}</bdi> {text(r.name)}</td>
              <td><Money value={r.current} /></td>
              <td><Money value={r.compare} /></td>
              <td><Money value={r.change ?? num(r.current) - num(r.compare)} /></td>
              <td><bdi className="num">{r.percent === null || r.percent === undefined ? "—" : formatPercent(num(r.percent))}</bdi></td>
            </tr>
          )),
        ])}
      </tbody>
    </table>
  );
}

export default ComparativePage;
