// Sales by month, customer, product or day.
import { todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { presetPeriod } from "../build-report";
import { Kpi, Tabs, useTab } from "../report-kit";
import { list, Money, num, obj, PeriodReport, text, To, type Obj } from "./parts";

const TITLE = "المبيعات";
const TABS = [
  { key: "month", label: "حسب الشهر" },
  { key: "customers", label: "حسب العميل" },
  { key: "products", label: "حسب المنتج" },
  { key: "day", label: "حسب اليوم" },
] as const;
type Tab = (typeof TABS)[number]["key"];
const GROUP: Record<Tab, string> = { month: "month", customers: "customer", products: "product", day: "day" };

function rowLink(tab: Tab, key: string): string | null {
  if (tab === "customers" && key && !key.startsWith("__")) return `/customers/${key}`;
  if (tab === "products" && key && !key.startsWith("d:") && key !== "_rest") return `/products/${key}`;
  return null;
}

export function SalesReportPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "month");
  return (
    <PeriodReport<Obj> title={TITLE} name="sales" defaultPeriod={(t) => presetPeriod("year", t || todayAmman())} query={{ group_by: GROUP[tab] }} controls={<Tabs tabs={TABS} value={tab} onChange={setTab} label="التجميع" />}>
      {(d) => {
        const rows = list(d.rows ?? d.data);
        const s = obj(d.summary ?? d.totals);
        const max = Math.max(...rows.map((r) => Math.abs(num(r.net))), 0) || 1;
        return (
          <>
            <div className="acc-cards">
              <Kpi label="إجمالي المبيعات"><Amount value={s.total} /></Kpi>
              <Kpi label="قبل الضريبة"><Amount value={s.net} /></Kpi>
              <Kpi label="الضريبة"><Amount value={s.tax} /></Kpi>
            </div>
            {rows.length === 0 ? (
              <p className="acc-empty">لا مبيعات في الفترة</p>
            ) : (
              <table className="acc-table" aria-label={TITLE}>
                <thead><tr><th>البند</th><th>قبل الضريبة</th><th>الضريبة</th><th>الإجمالي</th><th>الحصة</th></tr></thead>
                <tbody>
                  {rows.map((r, i) => (
                    <tr key={text(r.key) || i}>
                      <td><To path={rowLink(tab, text(r.key))}>{text(r.label ?? r.name ?? r.key)}</To></td>
                      <td><Money value={r.net} /></td>
                      <td><Money value={r.tax} /></td>
                      <td><Money value={r.total} /></td>
                      <td style={{ minInlineSize: "6rem" }}><div className="rep-bar" style={{ inlineSize: `${(Math.abs(num(r.net)) / max) * 100}%` }} /></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </>
        );
      }}
    </PeriodReport>
  );
}

export default SalesReportPage;
