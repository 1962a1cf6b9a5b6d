// A receipt voucher: what it settled, and cancelling it with a reason.
import { useState } from "react";
import { Link, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { WriteError } from "../api/ErrorDisplays";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { formatDate } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Dialog } from "../accounting/Dialog";
import { Amount } from "./Amount";
import { METHOD_LABELS_AR, type ReceiptRow } from "./ReceiptsList";
import { CHEQUE_WRITES } from "../treasury/treasury-api";
import { ReceiptReadFailure, receiptEditable } from "./ReceiptEditPage";
import "../accounting/accounting.css";
import "./sales.css";

export function ReceiptDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const qc = useQueryClient();
  const q = useQuery({
    queryKey: ["receipts", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<ReceiptRow>(companyPath(companyId, `receipts/${id}`), { signal }),
  });
  const [asking, setAsking] = useState(false);
  const [reason, setReason] = useState("");
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  usePageTitle({ record: q.data?.receipt_number ?? null, section: "سندات القبض" });
  if (q.isError) return <ReceiptReadFailure companyId={companyId} error={q.error} onRetry={() => void q.refetch()} />;
  const r = q.data;
  if (!r) return <main className="acc-page" aria-busy="true" />;
  const cancel = async () => {
    setTried(true);
    if (busy || reason.trim().length < 2) return;
    setBusy(true);
    setError(null);
    try {
      await apiSend("POST", companyPath(companyId, `receipts/${r.id}/cancel`), { reason: reason.trim() });
      await Promise.all(invalidationKeys(CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      setAsking(false);
      saved("أُلغي السند");
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>
          سند قبض <bdi className="num">{r.receipt_number}</bdi>
        </h1>
        <span className="inv-chip">{r.status === "cancelled" ? "ملغى" : "ساري"}</span>
      </header>
      <p>
        من <Link to={`/c/${companyId}/customers/${r.customer_id}`}>{r.customer_name}</Link> · <span className="num">{formatDate(r.payment_date)}</span> ·{" "}
        {METHOD_LABELS_AR[r.method] ?? r.method}
      </p>
      <section className="acc-card" aria-label="المبلغ">
        <h2>المبلغ</h2>
        <Amount value={r.amount} currency />
        <p className="acc-muted">{r.invoice_id ? <Link to={`/c/${companyId}/invoices/${r.invoice_id}`}>الفاتورة المسددة به</Link> : "دفعة مقدّمة — رصيد دائن للعميل"}</p>
      </section>
      {r.cancel_reason && <p className="acc-muted">سبب الإلغاء: {r.cancel_reason}</p>}
      {r.status === "active" && ctx.can("payments.create") && (
        <div className="inv-actions">
          {receiptEditable(r) && (
            <Link className="button" to={`/c/${companyId}/receipts/${r.id}/edit`}>
              تعديل
            </Link>
          )}
          <button type="button" className="button danger" onClick={() => setAsking(true)}>
            إلغاء السند
          </button>
        </div>
      )}
      {asking && (
        <Dialog title="إلغاء السند" onClose={() => setAsking(false)}>
          <p>يُعكس قيد السند وتعود الفاتورة غير مدفوعة بقدره. لا يُحذف شيء.</p>
          <label>
            السبب (يظهر في السجل)
            <textarea value={reason} onChange={(e) => setReason(e.target.value)} data-autofocus />
          </label>
          {tried && reason.trim().length < 2 && (
            <p className="field-error" role="alert">
              اكتب السبب
            </p>
          )}
          <WriteError error={error} marksFields={false} />
          <div className="inv-actions">
            <button type="button" className="button danger" disabled={busy} onClick={() => void cancel()}>
              إلغاء السند
            </button>
          </div>
        </Dialog>
      )}
    </main>
  );
}

export default ReceiptDetailPage;
