// Payables aging as of a date, tied out to the supplier payables account 2110.
import { Fragment, useState } from "react";
import { useSearchParams } from "react-router";
import { todayAmman } from "../../lib/dates";
import { pluralAr, DAYS } from "../../lib/plural";
import { Amount } from "../../sales/Amount";
import { Kpi } from "../report-kit";
import { DateText, list, Money, obj, PlainReport, text, To, type Obj } from "./parts";
import { payablesTieOut } from "./report-rules";

const TITLE = "أعمار الموردين";
const BUCKETS = [
  { key: "notDue", label: "لم يستحق" },
  { key: "d1_30", label: "1–30" },
  { key: "d31_60", label: "31–60" },
  { key: "d61_90", label: "61–90" },
  { key: "d90plus", label: "أكثر من 90" },
] as const;
const DOC_KINDS: Record<string, { label: string; path?: string }> = {
  purchase: { label: "فاتورة شراء", path: "/purchases/" },
  expense: { label: "مصروف على الحساب", path: "/expenses/" },
  opening: { label: "رصيد افتتاحي" },
  manual: { label: "قيد يدوي" },
  settlement: { label: "تسوية" },
};

export function PayablesAgingPage() {
  const [params, setParams] = useSearchParams();
  const today = todayAmman();
  const raw = params.get("as_of") ?? today;
  const asOf = raw > today ? today : raw;
  const [open, setOpen] = useState<string | null>(null);
  return (
    <PlainReport<Obj>
      title={TITLE}
      name="payables-aging"
      query={{ as_of: asOf }}
      controls={
        <label>
          كما في <input type="date" value={asOf} max={today} onChange={(e) => setParams(e.target.value ? { as_of: e.target.value } : {}, { replace: true })} />
        </label>
      }
    >
      {(d) => {
        const totals = obj(d.totals);
        const buckets = obj(totals.buckets);
        const tie = payablesTieOut(d.ledger_balance, totals.balance);
        const rows = list(d.rows);
        return (
          <>
            <div className="acc-cards">
              <Kpi label="المستحق للموردين" tone={tie.matched ? "ok" : "warn"} note={tie.matched ? "مطابق لحساب الموردين 2110" : <>فرق مع 2110: <Amount value={tie.difference} /></>}>
                <Amount value={totals.balance} />
              </Kpi>
            </div>
            {!rows.length ? (
              <div className="acc-empty"><h2>لا مستحقات للموردين</h2><p>كل فواتير الشراء مسددة.</p></div>
            ) : (
              <table className="acc-table" aria-label={TITLE}>
                <thead>
                  <tr><th>المورد</th>{BUCKETS.map((b) => <th key={b.key}>{b.label}</th>)}<th>الرصيد</th></tr>
                </thead>
                <tbody>
                  {rows.map((r) => {
                    const id = text(r.supplierId);
                    const b = obj(r.buckets);
                    return (
                      <Fragment key={id}>
                        <tr>
                          <td>
                            <button type="button" className="link-button" aria-expanded={open === id} onClick={() => setOpen(open === id ? null : id)}>{text(r.name)}</button>
                            {Math.abs(Number(r.unapplied_credit) || 0) >= 0.0005 && (
                              <div className="acc-muted">دفعة مقدمة للمورد <Amount value={r.unapplied_credit} /> — لا تدخل في الأعمار</div>
                            )}
                          </td>
                          {BUCKETS.map((k) => <td key={k.key}><Money value={b[k.key]} /></td>)}
                          <td><Money value={r.balance} /></td>
                        </tr>
                        {open === id &&
                          list(r.invoices).map((inv) => {
                            const kind = DOC_KINDS[text(inv.kind)] ?? { label: text(inv.kind) };
                            const late = Number(inv.daysPastDue) || 0;
                            return (
                              <tr key={text(inv.id)} className="acc-muted">
                                <td>
                                  <To path={kind.path ? kind.path + text(inv.id) : null}>{kind.label} {text(inv.ref)}</To>
                                </td>
                                <td colSpan={2}>الاستحقاق <DateText value={inv.dueDate} />{late > 0 && ` · متأخر ${pluralAr(late, DAYS)}`}</td>
                                <td><Money value={inv.total} /></td>
                                <td><Money value={inv.paid} /></td>
                                <td colSpan={2}><Money value={inv.outstanding} /></td>
                              </tr>
                            );
                          })}
                      </Fragment>
                    );
                  })}
                </tbody>
                <tfoot>
                  <tr className="acc-strong"><td>المجموع</td>{BUCKETS.map((k) => <td key={k.key}><Money value={buckets[k.key]} /></td>)}<td><Money value={totals.balance} /></td></tr>
                </tfoot>
              </table>
            )}
          </>
        );
      }}
    </PlainReport>
  );
}

export default PayablesAgingPage;
