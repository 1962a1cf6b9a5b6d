// Returns and credit notes, of sales and purchases.
import { presetPeriod } from "../build-report";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { FieldTable, list, num, obj, PeriodReport, type Field, type Obj } from "./parts";

const TITLE = "المرتجعات والإشعارات";
const TABS = [
  { key: "cn", label: "إشعارات دائنة" },
  { key: "pos", label: "مرتجعات الكاشير" },
  { key: "pr", label: "مرتجعات الشراء" },
  { key: "customers", label: "حسب العميل" },
] as const;
const SOURCE = { cn: "credit", pos: "pos", pr: "purchase", customers: "by" } as const;

export function ReturnsReportPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "cn");
  return (
    <PeriodReport<Obj> title={TITLE} name="returns" defaultPeriod={(t) => presetPeriod("year", t)}>
      {(d) => {
        const sales = obj(d.sales);
        const fields: Field[] =
          tab === "customers"
            ? [["party", "العميل"], ["count", "العدد", "count"], ["total", "الإجمالي", "money"], ["share", "الحصة", "percent"]]
            : [["ref", "المرجع"], ["date", "التاريخ", "date"], ["party", "الطرف"], ["original", "المستند الأصلي"], ["note", "ملاحظة"], ["net", "الصافي", "money"], ["total", "الإجمالي", "money"]];
        return (
          <>
            <div className="acc-cards">
              <Kpi label="مرتجعات المبيعات"><Amount value={sales.returns} /></Kpi>
              <Kpi label="نسبة المرتجعات" note="من صافي المبيعات"><bdi className="num">{(Math.round(num(sales.rate) * 10) / 10).toFixed(1)}%</bdi></Kpi>
              <Kpi label="صافي المبيعات بعد المرتجع"><Amount value={sales.net} /></Kpi>
              <Kpi label="مرتجعات المشتريات"><Amount value={obj(d.purchases).returns} /></Kpi>
            </div>
            <Tabs tabs={TABS} value={tab} onChange={setTab} label="النوع" />
            <FieldTable label={TABS.find((t) => t.key === tab)!.label} rows={list(d[SOURCE[tab]])} fields={fields} empty="لا مرتجعات في الفترة." total />
          </>
        );
      }}
    </PeriodReport>
  );
}

export default ReturnsReportPage;
