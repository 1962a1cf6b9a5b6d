// Purchases by supplier, product or invoice, and purchases without a linked product.
import { presetPeriod } from "../build-report";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { FieldTable, list, obj, PeriodReport, type Field, type Obj } from "./parts";

const TITLE = "تقرير المشتريات";
const TABS = [
  { key: "supplier", label: "حسب المورد" },
  { key: "product", label: "حسب المنتج" },
  { key: "invoice", label: "حسب الفاتورة" },
  { key: "unlinked", label: "غير مربوطة بمنتج" },
] as const;
const VIEW: Record<(typeof TABS)[number]["key"], { rows: string; fields: Field[] }> = {
  supplier: { rows: "by_supplier", fields: [["name", "المورد"], ["invoices", "عدد الفواتير", "count"], ["net", "الصافي", "money"], ["total", "الإجمالي", "money"]] },
  product: { rows: "by_product", fields: [["name", "المنتج"], ["qty", "الكمية", "count"], ["bought", "مشتريات", "money"], ["returned", "مرتجعات", "money"], ["avg", "متوسط السعر", "money"], ["value", "القيمة", "money"]] },
  invoice: { rows: "by_invoice", fields: [["ref", "الفاتورة"], ["date", "التاريخ", "date"], ["supplier", "المورد"], ["net", "الصافي", "money"], ["total", "الإجمالي", "money"]] },
  unlinked: { rows: "unlinked", fields: [["ref", "الفاتورة"], ["description", "البيان"], ["net", "الصافي", "money"]] },
};

export function PurchasesReportPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "supplier");
  return (
    <PeriodReport<Obj> title={TITLE} name="purchases" defaultPeriod={(t) => presetPeriod("year", t)}>
      {(d) => {
        const k = obj(d.kpi);
        return (
          <>
            <div className="acc-cards">
              <Kpi label="صافي المشتريات" note="قبل الضريبة"><Amount value={k.net} /></Kpi>
              <Kpi label="مشتريات"><Amount value={k.purchases} /></Kpi>
              <Kpi label="مرتجعات"><Amount value={k.returns} /></Kpi>
              <Kpi label="ضريبة المدخلات"><Amount value={k.tax} /></Kpi>
            </div>
            <Tabs tabs={TABS} value={tab} onChange={setTab} label="التجميع" />
            <FieldTable label={TABS.find((t) => t.key === tab)!.label} rows={list(d[VIEW[tab].rows])} fields={VIEW[tab].fields} empty="لا مشتريات في الفترة." total />
          </>
        );
      }}
    </PeriodReport>
  );
}

export default PurchasesReportPage;
