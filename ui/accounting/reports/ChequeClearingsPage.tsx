// Cheques cleared into or paid from the bank in the period, on the day the money moved.
import { presetPeriod } from "../build-report";
import { Amount } from "../../sales/Amount";
import { Kpi, Tabs, useTab } from "../report-kit";
import { FieldTable, list, num, PeriodReport, text, type Obj } from "./parts";

const TITLE = "تحصيل وصرف الشيكات";
const TABS = [
  { key: "in", label: "واردة" },
  { key: "out", label: "صادرة" },
] as const;

export function ChequeClearingsPage() {
  const [tab, setTab] = useTab(TABS.map((t) => t.key), "in");
  return (
    <PeriodReport<Obj> title={TITLE} name="cheque-clearings" defaultPeriod={(t) => presetPeriod("month", t)}>
      {(d) => (
        <>
          <div className="acc-cards">
            <Kpi label="شيكات واردة حُصّلت"><Amount value={d.total_in} /></Kpi>
            <Kpi label="شيكات صادرة صُرفت"><Amount value={d.total_out} /></Kpi>
            <Kpi label="الصافي على البنك"><Amount value={num(d.total_in) - num(d.total_out)} /></Kpi>
          </div>
          <Tabs tabs={TABS} value={tab} onChange={setTab} label="الاتجاه" />
          <FieldTable
            label={tab === "in" ? "شيكات واردة حُصّلت" : "شيكات صادرة صُرفت"}
            rows={list(d[tab]).map((r) => ({ ...r, cheque: num(r.amount) < 0 ? `${text(r.cheque)} · عكس — شيك مرتجع` : r.cheque }))}
            fields={[["cheque", "الشيك"], ["date", "التاريخ", "date"], ["party", "الطرف"], ["amount", "المبلغ", "money"]]}
            empty="لا شيكات في الفترة."
            link={(r) => `/cheques/${text(r.id)}`}
            total
          />
        </>
      )}
    </PeriodReport>
  );
}

export default ChequeClearingsPage;
