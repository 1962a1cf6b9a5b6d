// The day's movement: sales, collections, cash in and out by payment method, and the documents.
import { paymentMethodLabel, presetPeriod } from "../build-report";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { FieldTable, list, obj, PeriodReport, text, type Obj } from "./parts";

const TITLE = "الحركة اليومية";
const TABS = [
  { key: "invoices", label: "الفواتير" },
  { key: "pos", label: "الكاشير" },
  { key: "receipts", label: "سندات القبض" },
  { key: "supplier_payments", label: "دفعات الموردين" },
  { key: "expenses", label: "المصاريف" },
] as const;

export function DailyReportPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "invoices");
  return (
    <PeriodReport<Obj> title={TITLE} name="daily" defaultPeriod={(t) => presetPeriod("today", t)} query={{ include: "documents" }}>
      {(d) => {
        const s = obj(d.summary);
        const totals = obj(d.totals);
        const money = list(totals.money);
        const docs = list(obj(d.documents)[tab]).map((r) => ({ ...r, party: r.party ?? r.customer, amount: r.amount ?? r.total, method: paymentMethodLabel(text(r.method)) }));
        return (
          <>
            <div className="acc-cards">
              <Kpi label="المبيعات"><Amount value={s.sales} /></Kpi>
              <Kpi label="التحصيل"><Amount value={s.receipts ?? s.receipt} /></Kpi>
              <Kpi label="النقد الداخل − الخارج"><Amount value={totals.total ?? s.net} /></Kpi>
              <Kpi label="إشعارات ومرتجعات" note="إشعار دائن · مرتجع كاشير"><Amount value={s.credit} /></Kpi>
            </div>
            <h2>النقد حسب طريقة الدفع</h2>
            <FieldTable label="النقد حسب طريقة الدفع" rows={money.map((m) => ({ ...m, method: paymentMethodLabel(text(m.method)) }))} fields={[["method", "الطريقة"], ["in", "داخل", "money"], ["out", "خارج", "money"], ["net", "الصافي", "money"]]} empty="لا حركة نقد." total />
            <Tabs tabs={TABS} value={tab} onChange={setTab} label="المستندات" />
            <FieldTable
              label={TABS.find((t) => t.key === tab)!.label}
              rows={docs}
              fields={[["ref", "المرجع"], ["party", "الطرف"], ["method", "الطريقة"], ["amount", "المبلغ", "money"]]}
              empty="لا مستندات."
              link={(r) => text(r.link) || null}
              total
            />
          </>
        );
      }}
    </PeriodReport>
  );
}

export default DailyReportPage;
