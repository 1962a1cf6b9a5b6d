// Sales and profit by product, document or day, from invoices and the till.
import { useSearchParams } from "react-router";
import { presetPeriod } from "../build-report";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { FieldTable, list, obj, PeriodReport, type Obj } from "./parts";

const TITLE = "المبيعات والأرباح";
const TABS = [
  { key: "product", label: "حسب المنتج" },
  { key: "doc", label: "حسب المستند" },
  { key: "day", label: "حسب اليوم" },
] as const;
const ROWS = { product: "by_product", doc: "by_doc", day: "by_day" } as const;

export function ProfitReportPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "product");
  const [params, setParams] = useSearchParams();
  const invoices = params.get("invoices") !== "false";
  const pos = params.get("pos") !== "false";
  const toggle = (k: "invoices" | "pos", on: boolean) => {
    const next = new URLSearchParams(params);
    if (on) next.delete(k);
    else next.set(k, "false");
    setParams(next, { replace: true });
  };
  return (
    <PeriodReport<Obj>
      title={TITLE}
      name="profit"
      defaultPeriod={(t) => presetPeriod("month", t)}
      query={{ invoices: String(invoices), pos: String(pos) }}
      controls={
        <>
          <label className="check"><input type="checkbox" checked={invoices} onChange={(e) => toggle("invoices", e.target.checked)} /> فواتير المبيعات</label>
          <label className="check"><input type="checkbox" checked={pos} onChange={(e) => toggle("pos", e.target.checked)} /> مبيعات الكاشير</label>
        </>
      }
    >
      {(d) => {
        const s = obj(d.summary);
        return (
          <>
            <div className="acc-cards">
              <Kpi label="المبيعات قبل الضريبة"><Amount value={s.sales} /></Kpi>
              <Kpi label="مجمل الربح"><Amount value={s.profit} /></Kpi>
              <Kpi label="الصافي بعد المصاريف"><Amount value={s.net} /></Kpi>
            </div>
            <p className="acc-muted">الربح = مبيعات المنتجات المعروفة التكلفة − تكلفتها الحالية؛ المنتجات بلا تكلفة تُعرض وحدها، والمصاريف تُخصم في الصافي.</p>
            <Tabs tabs={TABS} value={tab} onChange={setTab} label="التجميع" />
            <FieldTable
              label={TABS.find((t) => t.key === tab)!.label}
              rows={list(d[ROWS[tab]])}
              fields={[["name", "البند"], ["qty", "الكمية", "count"], ["sales", "المبيعات", "money"], ["cost", "التكلفة", "money"], ["profit", "الربح", "money"]]}
              empty="لا مبيعات في الفترة."
              total
            />
          </>
        );
      }}
    </PeriodReport>
  );
}

export default ProfitReportPage;
