// The refund of a sale: what is left per product (as the server keeps it
// over every session), a full or partial return, and the amount given back.
import { useRef, useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { isApiError, isUncertainWrite } from "../../api/errors";
import { LoadError, WriteError } from "../../api/ErrorDisplays";
import { newId } from "../../api/ids";
import { invalidationKeys } from "../../api/query-client";
import { formatMoney, formatQuantity } from "../../sales/money-format";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { toast } from "../../routes/toasts";
import { bootstrapQuery } from "../pos-api";
import { pricingMode } from "../cart";
import { NotFoundTxn, useTransaction } from "./PosTransactionDetailPage";
import { fullRefundAmount, partialRefundAmount, REFUND_WAY_AR, refundCheck, refundRows } from "./refund-model";
import { REFUND_INVALIDATES, REFUND_PERMISSION, refundTransaction } from "./sessions-api";
import "./sessions.css";

export function PosRefundPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const qc = useQueryClient();
  usePageTitle({ header: "مرتجع" });
  const txn = useTransaction(companyId, id);
  const boot = useQuery(bootstrapQuery(companyId));
  const [full, setFull] = useState(false);
  const [qty, setQty] = useState<Record<string, string>>({});
  const [notes, setNotes] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [touched, setTouched] = useState(false);
  const clientId = useRef(newId());
  const t = txn.data;
  if (txn.isError) {
    if (isApiError(txn.error) && txn.error.status === 404) return <NotFoundTxn companyId={companyId} />;
    return <LoadError error={txn.error} onRetry={() => void txn.refetch()} />;
  }
  if (!t) return <p aria-busy="true">…</p>;
  const link = (to: string) => `/c/${companyId}${to}`;
  if (t.transaction_type === "refund")
    return (
      <main className="ps-page">
        <p>هذه العملية مرتجع بالفعل</p>
        <Link to={link("/pos/transactions/" + t.id)}>العملية</Link>
      </main>
    );
  if (!ctx.can(REFUND_PERMISSION))
    return (
      <main className="ps-page">
        <p>لا تملك صلاحية تسجيل المرتجعات.</p>
      </main>
    );
  const company = boot.data?.company;
  const gross = pricingMode(company).grossPricing;
  const items = t.items ?? [];
  const rows = refundRows(items, gross);
  const wanted = new Map<string, number>();
  let qtyError = false;
  for (const r of rows) {
    const text = (qty[r.product_id] ?? "").trim();
    if (!text) continue;
    const n = Number(text);
    if (!Number.isFinite(n) || n < 0 || n > r.left + 1e-9) qtyError = true;
    else wanted.set(r.product_id, n);
  }
  const amount = full ? fullRefundAmount(t.total, (t.refunds ?? []).map((r) => r.total)) : partialRefundAmount(items, wanted);
  const problem = qtyError ? "الكمية أكبر مما بقي للاسترجاع" : refundCheck(full, wanted, amount);

  const send = async () => {
    setTouched(true);
    if (busy || problem) return;
    setBusy(true);
    setError(null);
    try {
      const body = full
        ? { id: clientId.current, notes: notes.trim() }
        : { id: clientId.current, notes: notes.trim(), items: [...wanted].filter(([, q]) => q > 0).map(([product_id, quantity]) => ({ product_id, quantity })) };
      const r = await refundTransaction(companyId, t.id, body);
      await Promise.all(invalidationKeys(REFUND_INVALIDATES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      toast.success("سُجّل المرتجع " + r.receipt_number);
      navigate(link("/pos/transactions/" + r.id));
    } catch (e) {
      if (!isUncertainWrite(e)) clientId.current = newId();
      setError(e);
      // The server's remaining quantities may have moved (a refund elsewhere).
      if (isApiError(e) && e.status === 409) void txn.refetch();
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="ps-page">
      <header className="ps-head">
        <h1>
          مرتجع على <bdi dir="ltr">{t.receipt_number}</bdi>
        </h1>
        <Link to={link("/pos/transactions/" + t.id)}>العملية الأصلية</Link>
      </header>
      {t.refunds && t.refunds.length > 0 && (
        <p>
          {"أُرجع منها سابقاً: "}
          {t.refunds.map((r, i) => (
            <span key={r.id}>
              {i > 0 && "، "}
              <Link to={link("/pos/transactions/" + r.id)}>
                <bdi dir="ltr">{r.receipt_number}</bdi>
              </Link>
            </span>
          ))}
        </p>
      )}
      <div className="ps-row" role="radiogroup" aria-label="نوع المرتجع">
        <label>
          <input type="radio" checked={!full} onChange={() => setFull(false)} /> مرتجع جزئي
        </label>
        <label>
          <input type="radio" checked={full} onChange={() => setFull(true)} /> مرتجع كامل
        </label>
      </div>
      <table className="ps-table">
        <thead>
          <tr>
            <th>المنتج</th>
            <th>المباع</th>
            <th>أُرجع سابقاً</th>
            <th>{gross ? "للوحدة شاملة الضريبة" : "للوحدة قبل الضريبة"}</th>
            <th>كمية الإرجاع</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.product_id}>
              <td>{r.name}</td>
              <td>{formatQuantity(r.sold)}</td>
              <td>{formatQuantity(r.returned)}</td>
              <td>
                <bdi dir="ltr">{formatMoney(r.unit)}</bdi>
              </td>
              <td>
                <input
                  aria-label={"كمية الإرجاع — " + r.name}
                  inputMode="decimal"
                  dir="ltr"
                  disabled={full || r.left <= 0}
                  value={full ? formatQuantity(r.left) : qty[r.product_id] ?? ""}
                  placeholder={"حتى " + formatQuantity(r.left)}
                  onChange={(e) => setQty((q) => ({ ...q, [r.product_id]: e.target.value }))}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <section className="ps-section">
        <dl className="ps-lines">
          <dt className="ps-strong">يُعاد للعميل (شامل الضريبة)</dt>
          <dd className="ps-strong">
            <bdi dir="ltr">{formatMoney(Math.max(0, amount))}</bdi>
          </dd>
        </dl>
        <p className="ps-muted">{"يُعاد بطريقة الدفع الأصلية (" + (REFUND_WAY_AR[t.payment_method] ?? t.payment_method) + ")، وتعود المنتجات للمخزون."}</p>
        <label>
          ملاحظات
          <textarea value={notes} onChange={(e) => setNotes(e.target.value)} maxLength={1000} />
        </label>
      </section>
      {touched && problem && (
        <p className="ps-error" role="alert">
          {problem}
        </p>
      )}
      <WriteError error={error} title="تعذّر تسجيل المرتجع" onRetry={() => void send()} />
      <div className="ps-row">
        <button type="button" className="button primary" disabled={busy} aria-busy={busy} onClick={() => void send()}>
          تسجيل المرتجع
        </button>
      </div>
    </main>
  );
}
