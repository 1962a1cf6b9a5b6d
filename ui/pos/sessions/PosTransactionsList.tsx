// "العمليات": the till's sales and refunds with filters, the loaded page's
// net, the Excel export and the batch entry.
import { useState } from "react";
import { Link, useSearchParams } from "react-router";
import { usePagedList } from "../../api/hooks";
import { LoadError } from "../../api/ErrorDisplays";
import { formatDateTime } from "../../lib/dates";
import { formatMoney } from "../../sales/money-format";
import { round3 } from "../../sales/money";
import { isCashCustomerName } from "../../printing/receipt-print";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { ExportDialog } from "./ExportDialog";
import { BATCH_PERMISSION, PAYMENT_LABELS, type PosTxn } from "./sessions-api";
import "./sessions.css";

export function einvoiceCell(status: string | null | undefined): string {
  if (status === "approved" || status === "submitted") return "مفوترة";
  if (status === "rejected") return "مرفوضة";
  return "—";
}

export function PosTransactionsList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "العمليات" });
  const [params, setParams] = useSearchParams();
  const [exporting, setExporting] = useState(false);
  const [q, setQ] = useState(params.get("q") ?? "");
  const filters: Record<string, string> = {};
  for (const k of ["type", "q", "from", "to"]) {
    const v = params.get(k);
    if (v) filters[k] = v;
  }
  const session = params.get("session") ?? "";
  if (session) filters.session_id = session;
  const list = usePagedList<PosTxn>("pos", companyId, "pos/transactions", { size: 50, filters });
  const rows = list.rows;
  const net = round3(rows.reduce((s, t) => s + t.total, 0));
  const link = (to: string) => `/c/${companyId}${to}`;
  const setFilter = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    next.delete("page");
    setParams(next, { replace: true });
  };
  return (
    <main className="ps-page">
      <header className="ps-head">
        <h1>العمليات</h1>
        <div className="ps-row">
          <button type="button" className="button" onClick={() => setExporting(true)}>
            تصدير
          </button>
          {ctx.hasModule("batch_pos") && ctx.can(BATCH_PERMISSION) && (
            <Link className="button" to={link("/pos/batch")}>
              دفعة مجمّعة
            </Link>
          )}
          <Link className="button primary" to={link("/pos")}>
            افتح الكاشير
          </Link>
        </div>
      </header>
      <div className="ps-row" role="group" aria-label="تصفية">
        <label>
          النوع{" "}
          <select value={params.get("type") ?? ""} onChange={(e) => setFilter("type", e.target.value)}>
            <option value="">الكل</option>
            <option value="sale">بيع</option>
            <option value="refund">مرتجع</option>
          </select>
        </label>
        {session && (
          <label>
            الفترة{" "}
            <select value="one" onChange={(e) => e.target.value === "all" && setFilter("session", "")}>
              <option value="one">فترة واحدة فقط</option>
              <option value="all">كل الفترات</option>
            </select>
          </label>
        )}
        <form
          role="search"
          onSubmit={(e) => {
            e.preventDefault();
            setFilter("q", q.trim());
          }}
        >
          <input type="search" placeholder="رقم الإيصال أو العميل" aria-label="بحث" value={q} onChange={(e) => setQ(e.target.value)} />
        </form>
        <label>
          من <input type="date" value={params.get("from") ?? ""} onChange={(e) => setFilter("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={params.get("to") ?? ""} onChange={(e) => setFilter("to", e.target.value)} />
        </label>
      </div>
      {list.isError && !rows.length ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="ps-table">
          <thead>
            <tr>
              <th>الإيصال</th>
              <th>العميل</th>
              <th>النوع</th>
              <th>الدفع</th>
              <th>الفوترة</th>
              <th>الإجمالي</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((t) => (
              <tr key={t.id}>
                <td>
                  <Link to={link("/pos/transactions/" + t.id)}>
                    <bdi dir="ltr">{t.receipt_number}</bdi>
                  </Link>
                  <div className="ps-muted">{formatDateTime(t.created_at)}</div>
                </td>
                <td>{isCashCustomerName(t.customer_name) || !t.customer_name ? "عميل نقدي" : t.customer_name}</td>
                <td>{t.transaction_type === "refund" ? "مرتجع" : "بيع"}</td>
                <td>{PAYMENT_LABELS[t.payment_method] ?? t.payment_method}</td>
                <td>{einvoiceCell(t.jofotara_status)}</td>
                <td className={t.total < 0 ? "ps-danger" : undefined}>
                  <bdi dir="ltr">{formatMoney(t.total)}</bdi>
                </td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={5}>صافي الصفحة المحمّلة</td>
              <td>
                <bdi dir="ltr">{formatMoney(net)}</bdi>
              </td>
            </tr>
          </tfoot>
        </table>
      )}
      {list.isSuccess && rows.length === 0 && <p className="ps-muted">لا عمليات في هذا النطاق.</p>}
      {list.info && (list.info.pages ?? 1) > 1 && (
        <div className="ps-row">
          <button type="button" className="button" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            السابق
          </button>
          <span>{list.page}</span>
          <button type="button" className="button" disabled={!list.info.hasNext} onClick={() => list.setPage(list.page + 1)}>
            التالي
          </button>
        </div>
      )}
      {exporting && <ExportDialog companyId={companyId} onClose={() => setExporting(false)} />}
    </main>
  );
}
