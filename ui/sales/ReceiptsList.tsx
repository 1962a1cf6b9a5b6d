// Receipt vouchers with method filters, search, a period and a cancelled view.
import { useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { usePagedList } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { formatDate } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { PrintActions } from "../printing/PrintActions";
import { receiptDoc } from "../printing/sales-doc-builders";
import { Amount } from "./Amount";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";
import "./sales.css";

export const METHOD_LABELS_AR: Readonly<Record<string, string>> = { cash: "نقداً", bank_transfer: "تحويل بنكي", cliq: "CliQ", cheque: "شيك", card: "بطاقة" };
const FILTERS: ReadonlyArray<[string, string]> = [
  ["", "الكل"],
  ["cash", "نقداً"],
  ["cliq", "CliQ"],
  ["bank_transfer", "تحويل"],
  ["cheque", "شيك"],
];

export interface ReceiptRow {
  id: string;
  receipt_number: string;
  customer_id: string;
  customer_name: string;
  invoice_id?: string | null;
  amount: number;
  payment_date: string;
  method: string;
  status: string;
  cancel_reason?: string | null;
  reference?: string | null;
  notes?: string | null;
}

/** A listed receipt in the shape the voucher print reads. */
export function voucherOf(r: ReceiptRow): Record<string, unknown> {
  return { voucher_reference: r.receipt_number, payment_date: r.payment_date, amount: r.amount, payment_method: r.method, reference_number: r.reference ?? undefined, notes: r.notes ?? undefined, customer_name: r.customer_name };
}

export function ReceiptsList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "سندات القبض" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const method = params.get("method") ?? "";
  const view = params.get("view") === "cancelled" ? "cancelled" : "";
  const q = params.get("q") ?? "";
  const from = params.get("from") ?? "";
  const to = params.get("to") ?? "";
  const [text, setText] = useState(q);
  const list = usePagedList<ReceiptRow>("receipts", companyId, "receipts", { size: 20, filters: { method, view, q, from, to } });
  const set = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    next.delete("page");
    setParams(next);
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>سندات القبض</h1>
      </header>
      <p className="acc-muted">سجّل الدفعة من صفحة الفاتورة بزر «تسجيل سند قبض».</p>
      <nav className="inv-tabs" aria-label="الطريقة">
        {FILTERS.map(([k, label]) => (
          <button key={k || "all"} type="button" className="button" aria-pressed={method === k} onClick={() => set("method", k)}>
            {label}
          </button>
        ))}
        <button type="button" className="button" aria-pressed={view === "cancelled"} onClick={() => set("view", view ? "" : "cancelled")}>
          الملغاة
        </button>
      </nav>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          set("q", text.trim());
        }}
      >
        <input type="search" aria-label="بحث في السندات" placeholder="رقم السند أو المرجع أو العميل" value={text} onChange={(e) => setText(e.target.value)} />
        <label>
          من <input type="date" aria-label="من تاريخ" value={from} onChange={(e) => set("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" aria-label="إلى تاريخ" value={to} onChange={(e) => set("to", e.target.value)} />
        </label>
      </form>
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="acc-table" aria-label="سندات القبض">
          <thead>
            <tr>
              <th>السند</th>
              <th>التاريخ</th>
              <th>العميل</th>
              <th>الطريقة</th>
              <th>الحالة</th>
              <th>المبلغ (د.أ)</th>
              <th aria-label="طباعة" />
            </tr>
          </thead>
          <tbody>
            {list.rows.map((r) => (
              <tr key={r.id} className={r.status === "cancelled" ? "inv-dim" : ""} onClick={() => navigate(`/c/${companyId}/receipts/${r.id}`)}>
                <td>
                  <Link to={`/c/${companyId}/receipts/${r.id}`} onClick={(e) => e.stopPropagation()}>
                    <bdi className="num">{r.receipt_number}</bdi>
                  </Link>
                </td>
                <td className="num">{formatDate(r.payment_date)}</td>
                <td>{r.customer_name}</td>
                <td>{METHOD_LABELS_AR[r.method] ?? r.method}</td>
                <td>{r.status === "cancelled" ? "ملغى" : "ساري"}</td>
                <td>
                  <Amount value={r.amount} />
                </td>
                <td onClick={(e) => e.stopPropagation()}>
                  <PrintActions build={() => receiptDoc(voucherOf(r), null)} pdf={false} fileName={"سند قبض " + r.receipt_number} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.rows.length === 0 && !list.isFetching && <p className="acc-muted">لا سندات بهذه الفلاتر</p>}
      <ListPager page={list.page} hasNext={!!list.info?.hasNext} onPage={list.setPage} />
    </main>
  );
}

export default ReceiptsList;
