// One till transaction: the receipt as printed, reprint and PDF, its place in
// the books, its session, and for a sale the way to its refund.
import { useCallback } from "react";
import { Link, useParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { isApiError } from "../../api/errors";
import { LoadError } from "../../api/ErrorDisplays";
import { config } from "../../boot/config";
import { formatDateTime } from "../../lib/dates";
import { formatMoney, formatQuantity } from "../../sales/money-format";
import { isCashCustomerName, receiptLineFromStored } from "../../printing/receipt-print";
import { posReceiptDoc } from "../../printing/pos-receipt-doc";
import { PrintActions } from "../../printing/PrintActions";
import { pdfBuilt } from "../../printing/pdf/pdf";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { bootstrapQuery, printContextQuery } from "../pos-api";
import { getTransaction, PAYMENT_LABELS, REFUND_PERMISSION, type PosTxn } from "./sessions-api";
import "./sessions.css";

const money = (v: number) => <bdi dir="ltr">{formatMoney(v)}</bdi>;

export function einvoiceRow(status: string | null | undefined): string {
  if (status === "approved" || status === "submitted") return "مفوترة ✓";
  if (status === "rejected") return "مرفوضة";
  return "بلا فوترة وطنية";
}

export function useTransaction(companyId: string, id: string) {
  return useQuery({ queryKey: ["pos", companyId, "pos/transactions", id], queryFn: ({ signal }) => getTransaction(companyId, id, signal) });
}

export function NotFoundTxn({ companyId }: { companyId: string }) {
  return (
    <main className="ps-page">
      <h1>لم نجد هذه العملية</h1>
      <Link className="button" to={`/c/${companyId}/pos/transactions`}>
        كل العمليات
      </Link>
    </main>
  );
}

function BooksRow({ companyId, t }: { companyId: string; t: PosTxn }) {
  const journal = (id: string, n: number | string) => <Link to={`/c/${companyId}/journal/${id}`}>{"القيد " + n}</Link>;
  if (t.session?.posting_mode === "session") {
    return (
      <>
        {"ضمن "}
        <Link to={`/c/${companyId}/pos/sessions/${t.session_id}`}>{"ملخص الفترة #" + t.session.session_number}</Link>
        {" · "}
        {t.posting ? journal(t.posting.journal_entry_id, t.posting.entry_number) : <span className="ps-chip ps-chip-warning">بانتظار الترحيل</span>}
      </>
    );
  }
  if (t.journal_entry_id) return journal(t.journal_entry_id, "الخاص");
  return <>لم يُسجَّل له قيد بعد</>;
}

export function PosTransactionDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const txn = useTransaction(companyId, id);
  const context = useQuery(printContextQuery(companyId));
  const boot = useQuery(bootstrapQuery(companyId));
  const t = txn.data;
  usePageTitle({ header: t ? "إيصال " + t.receipt_number : "العملية" });
  const build = useCallback(
    () =>
      posReceiptDoc(t!, {
        context: context.data,
        apiBase: config.apiUrl,
        header: boot.data?.settings?.receipt_header ?? undefined,
        footer: boot.data?.settings?.receipt_footer ?? undefined,
      }),
    [t, context.data, boot.data],
  );
  if (txn.isError) {
    if (isApiError(txn.error) && txn.error.status === 404) return <NotFoundTxn companyId={companyId} />;
    return <LoadError error={txn.error} onRetry={() => void txn.refetch()} />;
  }
  if (!t) return <p aria-busy="true">…</p>;
  const refund = t.transaction_type === "refund";
  const lines = (t.items ?? []).map(receiptLineFromStored);
  const link = (to: string) => `/c/${companyId}${to}`;
  const subtotal = Math.abs(t.total) - Math.abs(t.tax_amount);
  return (
    <main className="ps-page">
      <header className="ps-head">
        <div className="ps-row">
          <h1>
            <bdi dir="ltr">{t.receipt_number}</bdi>
          </h1>
          {refund && <span className="ps-chip ps-chip-danger">مرتجع</span>}
        </div>
        <div className="ps-row">
          <PrintActions build={build} fileName={"إيصال " + t.receipt_number} pdf={pdfBuilt} disabled={!(context.isSuccess || context.isError)} />
          {!refund && ctx.can(REFUND_PERMISSION) && (
            <Link className="button" to={link("/pos/transactions/" + t.id + "/refund")}>
              مرتجع
            </Link>
          )}
        </div>
      </header>
      {refund && t.original_txn_id && (
        <p>
          {"مرتجع على "}
          <Link to={link("/pos/transactions/" + t.original_txn_id)}>العملية الأصلية</Link>
        </p>
      )}
      {!refund && t.refunds && t.refunds.length > 0 && (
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
      <div className="ps-detail">
        <article className="ps-receipt" aria-label="الإيصال">
          <h2>{refund ? "إشعار مرتجع" : "إيصال بيع"}</h2>
          <p className="ps-muted">
            {formatDateTime(t.created_at)} · {t.session?.terminal_name}
          </p>
          <dl className="ps-lines">
            {lines.map((l, i) => (
              <div key={i} style={{ display: "contents" }}>
                <dt>
                  {l.name}
                  <div className="ps-muted">
                    <bdi dir="ltr">
                      {formatQuantity(l.qty)} × {formatMoney(l.unitIncl)}
                    </bdi>
                  </div>
                </dt>
                <dd>{money(l.amountIncl)}</dd>
              </div>
            ))}
          </dl>
          <p className="ps-muted">الأسعار شاملة الضريبة</p>
          <dl className="ps-lines">
            <dt>المجموع قبل الضريبة</dt>
            <dd>{money(subtotal)}</dd>
            <dt>ضريبة المبيعات</dt>
            <dd>{money(Math.abs(t.tax_amount))}</dd>
            <dt className="ps-strong">الإجمالي</dt>
            <dd className="ps-strong">{money(Math.abs(t.total))}</dd>
            {!refund && t.cash_received > 0 && (
              <>
                <dt>المستلم</dt>
                <dd>{money(t.cash_received)}</dd>
                <dt>الباقي</dt>
                <dd>{money(t.change_given)}</dd>
              </>
            )}
          </dl>
        </article>
        <div>
          <div className="ps-cards">
            <section className="ps-card">
              <h2>الإجمالي</h2>
              <div className={t.total < 0 ? "ps-danger" : undefined}>{money(t.total)}</div>
            </section>
            <section className="ps-card">
              <h2>الضريبة</h2>
              <div>{money(t.tax_amount)}</div>
            </section>
            <section className="ps-card">
              <h2>الدفع</h2>
              <div>{PAYMENT_LABELS[t.payment_method] ?? t.payment_method}</div>
            </section>
          </div>
          <dl className="ps-lines">
            <dt>الفترة</dt>
            <dd>
              {t.session?.kind === "batch" ? "دفعة مجمّعة" : <Link to={link("/pos/sessions/" + t.session_id)}>{"#" + t.session?.session_number}</Link>}
            </dd>
            <dt>القيد</dt>
            <dd>
              <BooksRow companyId={companyId} t={t} />
            </dd>
            <dt>الكاشير</dt>
            <dd>{t.session?.cashier_name}</dd>
            <dt>العميل</dt>
            <dd>{isCashCustomerName(t.customer_name) ? "عميل نقدي" : t.customer_name}</dd>
            <dt>الفوترة</dt>
            <dd>{einvoiceRow(t.jofotara_status)}</dd>
            {t.jofotara_uuid && (
              <>
                <dt>UUID</dt>
                <dd>
                  <bdi dir="ltr">{t.jofotara_uuid}</bdi>
                </dd>
              </>
            )}
          </dl>
          <p className="ps-muted">المرتجع جزئي أو كامل، ولا يتجاوز ما بيع من كل منتج مطروحاً منه ما أُرجع قبلاً. موافقة المدير تأتي مع الكاشير الكامل (P2).</p>
        </div>
      </div>
    </main>
  );
}
