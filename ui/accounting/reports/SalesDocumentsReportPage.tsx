// Every invoice, credit and debit note of the period with its payment and
// e-invoicing status; drafts and cancelled documents are listed, not totalled.
import { useState } from "react";
import { useSearchParams } from "react-router";
import { usePagedList } from "../../api/hooks";
import { notify } from "../../boot/notices";
import { todayAmman } from "../../lib/dates";
import { pluralAr } from "../../lib/plural";
import { Amount } from "../../sales/Amount";
import { vatPeriod } from "../../sales/vat-period";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { EXPORTED_AR, EXPORT_FAILED_AR, exportFileName, presetPeriod, snapshotSheets, type ReportPeriod } from "../build-report";
import { downloadXlsx } from "../xlsx";
import { Kpi, ReportHead, usePeriod } from "../report-kit";
import { readAll } from "./list-export";
import { DateText, Money, num, obj, text, To, type Obj } from "./parts";

const TITLE = "تقرير مبيعات الفواتير";
const TYPES: Record<string, string> = { invoice: "فاتورة مبيعات", credit_note: "إشعار دائن", debit_note: "إشعار مدين" };
const PAYMENT: Record<string, string> = { paid: "مدفوعة", partially_paid: "مدفوعة جزئياً", draft: "مسودة", cancelled: "ملغاة", credited: "عليها إشعار دائن" };
const JOFOTARA: Record<string, string> = { approved: "مقبولة", rejected: "مرفوضة", submitted: "مرسلة" };
const DOCS_OTHER = { one: "مستند واحد آخر", two: "مستندان آخران", few: "مستندات أخرى", many: "مستنداً آخر" };

const sign = (r: Obj, v: unknown) => (r.type === "credit_note" || r.invoice_type === "credit_note" ? -Math.abs(num(v)) : num(v));

interface Col {
  key: string;
  header: string;
  on: boolean;
  value: (r: Obj) => string | number;
  show?: (r: Obj) => React.ReactNode;
}

function columns(jofotara: boolean): Col[] {
  return [
    { key: "number", header: "رقم الفاتورة", on: true, value: (r) => text(r.invoice_number ?? r.invoice_reference ?? r.reference ?? r.number), show: (r) => <To path={`/invoices/${text(r.id)}`}>{text(r.invoice_number ?? r.invoice_reference ?? r.reference ?? r.number)}</To> },
    { key: "type", header: "النوع", on: true, value: (r) => TYPES[text(r.type ?? r.invoice_type)] ?? text(r.type) },
    { key: "date", header: "التاريخ", on: true, value: (r) => text(r.issue_date ?? r.date), show: (r) => <DateText value={r.issue_date ?? r.date} /> },
    { key: "customer", header: "العميل", on: true, value: (r) => text(r.customer_name ?? obj(r.customer).name) },
    { key: "scope", header: "النطاق (محلي/تصدير)", on: false, value: (r) => (r.invoice_locale === "export" || r.scope === "export" || r.is_export ? "تصدير" : "محلي") },
    { key: "subtotal", header: "المبلغ قبل الضريبة", on: false, value: (r) => sign(r, r.subtotal), show: (r) => <Money value={sign(r, r.subtotal)} /> },
    { key: "tax", header: "الضريبة", on: true, value: (r) => sign(r, r.tax_amount), show: (r) => <Money value={sign(r, r.tax_amount)} /> },
    { key: "total", header: "الإجمالي", on: true, value: (r) => sign(r, r.total), show: (r) => <Money value={sign(r, r.total)} /> },
    { key: "payment", header: "حالة الدفع", on: true, value: (r) => PAYMENT[text(r.payment_status ?? r.status)] ?? "معتمدة" },
    { key: "jofotara", header: "حالة جو فوترة", on: jofotara, value: (r) => JOFOTARA[text(r.jofotara_status)] ?? "غير مرسلة" },
  ];
}

const defaultPeriod = () => presetPeriod("month", todayAmman());

export function SalesDocumentsReportPage() {
  const { companyId } = useCompany();
  usePageTitle({ header: TITLE, section: "التقارير" });
  const [params] = useSearchParams();
  const { period, setPeriod } = usePeriod(defaultPeriod);
  const [cols, setCols] = useState(() => columns(params.get("show") === "jofotara"));
  const [choosing, setChoosing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const list = usePagedList<Obj>("reports", companyId, "reports/sales-documents", { size: 50, filters: { ...period }, include: ["summary"] });
  const summary = obj(list.aggregates.summary ?? list.data?.summary);
  const shown = cols.filter((c) => c.on);
  const today = todayAmman();
  const vat = vatPeriod(today);
  const presets: Array<[string, ReportPeriod]> = [
    ["الشهر الحالي", presetPeriod("month", today)],
    ["الشهر الماضي", presetPeriod("last_month", today)],
    ...(vat ? ([["فترة الإقرار الضريبي", { from: vat.from, to: today }]] as Array<[string, ReportPeriod]>) : []),
    ["هذه السنة", presetPeriod("year", today)],
  ];
  const others = num(summary.others);

  const exportAll = async () => {
    if (exporting) return;
    setExporting(true);
    try {
      const { rows, truncated } = await readAll<Obj>(companyId, "reports/sales-documents", { ...period });
      const title = truncated ? `${TITLE} — أول 10000 مستند` : TITLE;
      downloadXlsx(exportFileName(TITLE, "xlsx"), snapshotSheets(title, `${period.from} → ${period.to}`, {
        kpis: [],
        tables: [{ title, head: shown.map((c) => c.header), rows: rows.map((r) => shown.map((c) => String(c.value(r)))), foot: [] }],
      }));
      notify(EXPORTED_AR, "success");
    } catch {
      notify(EXPORT_FAILED_AR, "error");
    } finally {
      setExporting(false);
    }
  };

  return (
    <main className="acc-page">
      <ReportHead title={TITLE}>
        <span className="rep-presets">
          {presets.map(([label, p]) => (
            <button key={label} type="button" className={"button" + (p.from === period.from && p.to === period.to ? " primary" : "")} onClick={() => setPeriod(p)}>{label}</button>
          ))}
        </span>
        <button type="button" className="button" aria-expanded={choosing} onClick={() => setChoosing(!choosing)}>تخصيص الأعمدة</button>
        <button type="button" className="button" disabled={exporting} aria-busy={exporting} onClick={() => void exportAll()}>Excel (.xlsx)</button>
      </ReportHead>
      {choosing && (
        <fieldset className="acc-filters">
          <legend>الأعمدة</legend>
          {cols.map((c, i) => (
            <label key={c.key} className="check">
              <input type="checkbox" checked={c.on} onChange={(e) => setCols(cols.map((x, k) => (k === i ? { ...x, on: e.target.checked } : x)))} /> {c.header}
            </label>
          ))}
        </fieldset>
      )}
      <div className="acc-cards">
        <Kpi label="إجمالي الفواتير (شامل الضريبة)" note={<>العدد <bdi className="num">{text(summary.count)}</bdi></>}><Amount value={summary.total} /></Kpi>
        <Kpi label="إجمالي الإيرادات (قبل الضريبة)"><Amount value={summary.net} /></Kpi>
        <Kpi label="إجمالي ضريبة المبيعات" note="بعد خصم ضريبة الإشعارات الدائنة الصادرة في الفترة"><Amount value={summary.tax} /></Kpi>
      </div>
      <p className="acc-muted">
        المجاميع تشمل الفواتير والإشعارات المعتمدة فقط{others > 0 ? `؛ يُعرض ${pluralAr(others, DOCS_OTHER)} دون أن يدخل المجموع` : ""}. الإشعار الدائن يُحسب في فترة إصداره ولو كانت فاتورته أقدم.
      </p>
      {list.isError && !list.data ? (
        <p className="form-error">تعذّر تحميل المستندات</p>
      ) : (
        <table className="acc-table" aria-label={TITLE}>
          <thead><tr>{shown.map((c) => <th key={c.key}>{c.header}</th>)}</tr></thead>
          <tbody>
            {list.rows.map((r, i) => (
              <tr key={text(r.id) || i} className={r.status === "draft" || r.status === "cancelled" ? "acc-dim" : undefined}>
                {shown.map((c) => <td key={c.key}>{c.show ? c.show(r) : c.value(r)}</td>)}
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.info && (list.page > 1 || list.info.hasNext) && (
        <div className="acc-pager">
          <button type="button" className="button" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>السابق</button>
          <span className="num">{list.page}{list.info.pages ? ` / ${list.info.pages}` : ""}</span>
          <button type="button" className="button" disabled={!list.info.hasNext} onClick={() => list.setPage(list.page + 1)}>التالي</button>
        </div>
      )}
    </main>
  );
}

export default SalesDocumentsReportPage;
