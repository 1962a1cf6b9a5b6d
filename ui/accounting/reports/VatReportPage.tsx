// The sales-tax return of a period, tied out to the tax accounts 2120 and 1160.
import { useSearchParams } from "react-router";
import { todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { vatDeadline, vatPeriod } from "../../sales/vat-period";
import { presetPeriod } from "../build-report";
import { Kpi, useVatGroup } from "../report-kit";
import { useCompany } from "../../routes/company-context";
import { formatDateShort } from "../../lib/dates";
import { FieldTable, list, Money, num, obj, PlainReport, text, To, type Obj } from "./parts";
import { vatDeadlineChip } from "./report-rules";

const TITLE = "ضريبة المبيعات";
const GROUP_MONTHS_AR = { odd: "كانون الثاني–شباط، آذار–نيسان…", even: "شباط–آذار، نيسان–أيار…" } as const;
const span = (p: { from: string; to: string } | null) => (p ? ` (${formatDateShort(p.from)}–${formatDateShort(p.to)})` : "");
type Choice = "previous" | "current" | "month" | "custom";

function rateLabel(r: Obj): string {
  if (r.rate === null || r.rate === undefined) return "تحتاج تصنيف (نسبتها غير معروفة)";
  if (num(r.rate) > 0) return `${num(r.rate)}%`;
  if (r.export || r.scope === "export") return "صادرات — صفرية (0%)";
  if (r.category === "zero_rated") return "صفرية — محلي (0%)";
  if (r.category === "exempt") return "معفاة (0%)";
  return "صفر — غير مصنّفة (0%)";
}

export function VatReportPage() {
  const [params, setParams] = useSearchParams();
  const today = todayAmman();
  const choice = (params.get("period") as Choice) || "previous";
  const { companyId } = useCompany();
  const group = useVatGroup(companyId);
  const current = vatPeriod(today, 0, group);
  const dates =
    choice === "current" && current
      ? { from: current.from, to: current.to }
      : choice === "month"
        ? presetPeriod("month", today)
        : choice === "custom"
          ? { from: params.get("from") ?? "", to: params.get("to") ?? "" }
          : {};
  const pick = (c: Choice) => setParams(c === "previous" ? {} : { period: c }, { replace: true });
  return (
    <PlainReport<Obj>
      title={TITLE}
      name="vat"
      query={dates}
      controls={
        <span className="rep-tabs" role="group" aria-label="فترة الإقرار">
          {([["previous", "الفترة السابقة" + span(vatPeriod(today, 1, group))], ["current", "الحالية" + span(current)], ["month", "الشهر"], ["custom", "مخصّص"]] as const).map(([k, l]) => (
            <button key={k} type="button" className={"button" + (choice === k ? " primary" : "")} aria-pressed={choice === k} onClick={() => pick(k)}>{l}</button>
          ))}
          <To path="/settings/tax"><span className="acc-chip">{GROUP_MONTHS_AR[group]}</span></To>
          {choice === "custom" && (
            <>
              <input type="date" aria-label="من" value={text(params.get("from"))} onChange={(e) => setParams({ period: "custom", from: e.target.value, to: text(params.get("to")) }, { replace: true })} />
              <input type="date" aria-label="إلى" value={text(params.get("to"))} onChange={(e) => setParams({ period: "custom", from: text(params.get("from")), to: e.target.value }, { replace: true })} />
            </>
          )}
        </span>
      }
    >
      {(d) => {
        const company = obj(d.company);
        const r = obj(d.report);
        const check = obj(d.ledger_check);
        const due = text(d.return_due) || (d.to ? vatDeadline(text(d.to)) : "");
        const chip = due ? vatDeadlineChip(due, today) : null;
        if (company.is_sales_tax_registered === false)
          return (
            <p className="acc-note">
              الشركة غير مسجّلة في الضريبة العامة على المبيعات · المبيعات في الفترة <Amount value={r.outputNet} /> · <To path="/settings/tax">إعدادات الضريبة</To>
            </p>
          );
        const matched = Math.abs(num(check.outputDiff)) < 0.005 && Math.abs(num(check.inputDiff)) < 0.005;
        const payable = num(r.netPayable);
        const notDeductible = num(r.inputNotDeductible);
        return (
          <>
            <p className="acc-muted">{d.is_tax_period ? "فترة إقرار كاملة" : "ليست فترة إقرار كاملة"}</p>
            {chip && <p className={"acc-chip" + (chip.tone === "red" ? " acc-chip-warn" : "")} style={chip.tone === "amber" ? { color: "#b45309", borderColor: "#b45309" } : undefined}>{chip.text}</p>}
            <div className="acc-cards">
              <Kpi label={payable >= 0 ? "الضريبة المستحقة للدفع" : "رصيد ضريبي لصالحك"} tone={matched ? "ok" : "warn"} note={matched ? "مطابق لدفاتر الحسابات" : "يوجد فرق مع الدفاتر"}>
                <Amount value={Math.abs(payable)} />
              </Kpi>
              <Kpi label="ضريبة المخرجات"><Amount value={r.outputTax} /></Kpi>
              <Kpi label="ضريبة المدخلات القابلة للخصم" note={notDeductible ? <>منها غير قابلة للخصم <Amount value={notDeductible} /></> : num(r.deductible) ? "من فواتير الشراء والمصاريف" : "غير قابلة للخصم في إعداداتك"}>
                <Amount value={r.inputDeductible} />
              </Kpi>
            </div>
            <table className="acc-table" aria-label="المطابقة مع الدفاتر">
              <thead><tr><th>الحساب</th><th>في الدفاتر</th><th>الفرق</th></tr></thead>
              <tbody>
                <tr><td>ضريبة المخرجات 2120</td><td><Money value={check.ledgerOutput} /></td><td><Money value={check.outputDiff} /></td></tr>
                <tr><td>ضريبة المدخلات 1160</td><td><Money value={check.ledgerInput} /></td><td><Money value={check.inputDiff} /></td></tr>
              </tbody>
            </table>
            <h2>المبيعات حسب النسبة</h2>
            <FieldTable label="المبيعات حسب النسبة" rows={list(r.salesByRate).map((x) => ({ ...x, label: rateLabel(x) }))} fields={[["label", "النسبة"], ["net", "الصافي", "money"], ["tax", "الضريبة", "money"]]} empty="لا مبيعات." total />
            <h2>المبيعات حسب المصدر</h2>
            <FieldTable label="المبيعات حسب المصدر" rows={list(r.salesBySource)} fields={[["label", "المصدر"], ["count", "عدد المستندات", "count"], ["net", "الصافي", "money"], ["tax", "الضريبة", "money"], ["total", "الإجمالي", "money"]]} empty="لا شيء." />
            <h2>المشتريات حسب المصدر</h2>
            <FieldTable label="المشتريات حسب المصدر" rows={list(r.purchasesBySource)} fields={[["label", "المصدر"], ["count", "عدد المستندات", "count"], ["net", "الصافي", "money"], ["tax", "الضريبة", "money"], ["total", "الإجمالي", "money"]]} empty="لا شيء." />
            {list(obj(d.needs_classification).documents).length > 0 && (
              <>
                <h2>تحتاج تصنيف</h2>
                <FieldTable label="تحتاج تصنيف" rows={list(obj(d.needs_classification).documents)} fields={[["ref", "المستند"], ["source", "المصدر"]]} empty="" link={(x) => (text(x.source).startsWith("pos") ? `/pos/transactions/${text(x.id)}` : `/invoices/${text(x.id)}`)} />
              </>
            )}
          </>
        );
      }}
    </PlainReport>
  );
}

export default VatReportPage;
