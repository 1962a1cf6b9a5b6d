// The invoice page: its summary and balance, the lifecycle actions the user
// may take, related documents, lines with the tax summary, the journal
// entries and the history.
import { useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { isApiError, errorText } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { failed, saved } from "../api/notify";
import { apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { notify } from "../boot/notices";
import { formatDate, formatDateTime, todayAmman } from "../lib/dates";
import { formatQuantity, formatMoney } from "./money-format";
import { round3, toAmount } from "./money";
import { Amount } from "./Amount";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Dialog } from "../accounting/Dialog";
import { PrintActions } from "../printing/PrintActions";
import { invoiceDoc } from "../printing/sales-doc-builders";
import { deriveInvoiceState, isDeletableDraft, type InvoiceViewState } from "./invoice-state";
import { InvoiceChips } from "./InvoiceChips";
import { DELETE_WRITES, INVOICE_WRITES, LIST_WRITES, salesKeys, useInvoice, useInvoiceWrites, type InvoiceRecord } from "./invoices-api";
import "../accounting/accounting.css";
import "./sales.css";
import { EInvoicingCard, EInvoicingSaveError, qrTextOf, useInvoiceEInvoicing } from "../einvoicing/EInvoicingCard";

export const SHARE_DRAFT_AR = "المسودة لا تُشارَك: أصدر الفاتورة أولاً ثم شاركها.";

export interface TaxRow {
  rate: number;
  zero: boolean;
  base: number;
  tax: number;
}

/** Lines grouped by (rate, zero-rated), highest rate first; one group uses the document's own figures. */
export function taxSummary(inv: InvoiceRecord): TaxRow[] {
  const groups = new Map<string, TaxRow>();
  for (const l of inv.lines ?? []) {
    const rate = toAmount(l.tax_rate);
    const zero = l.tax_category === "zero_rated";
    const k = rate + ":" + zero;
    const g = groups.get(k) ?? { rate, zero, base: 0, tax: 0 };
    g.base = round3(g.base + toAmount(l.line_total));
    g.tax = round3(g.tax + toAmount(l.tax_amount));
    groups.set(k, g);
  }
  const rows = [...groups.values()].sort((a, b) => b.rate - a.rate);
  if (rows.length <= 1) {
    const lineSum = round3((inv.lines ?? []).reduce((s, l) => s + toAmount(l.line_total), 0));
    return [{ rate: rows[0]?.rate ?? 0, zero: rows[0]?.zero ?? false, base: inv.lines?.length ? lineSum : toAmount(inv.subtotal), tax: toAmount(inv.tax_amount) }];
  }
  return rows;
}

/** Paid share of the net for the bar: 100 when the net is 0, capped at 100. */
export function paidPercent(v: InvoiceViewState): number {
  if (v.net <= 0) return 100;
  return Math.min(100, (v.paid / v.net) * 100);
}

function Summary({ inv, v }: { inv: InvoiceRecord; v: InvoiceViewState }) {
  if (!v.posted) {
    const text =
      v.doc === "cancelled"
        ? "ملغاة — لا تدخل أي رصيد أو مجموع."
        : v.doc === "draft_numbered"
          ? "رفضتها الفوترة الإلكترونية فعادت مسودة مرقّمة: الرقم محجوز، ولا قيد ولا رصيد حتى تُقبل."
          : "مسودة — لا قيد ولا رصيد حتى تُصدر.";
    return (
      <section className="acc-cards" aria-label="الملخص">
        <div className="acc-card">
          <h2>الإجمالي</h2>
          <Amount value={v.total} currency />
          <p className="acc-muted">{text}</p>
        </div>
      </section>
    );
  }
  if (v.isCreditNote) {
    return (
      <section className="acc-cards" aria-label="الملخص">
        <div className="acc-card">
          <h2>قيمة الإشعار</h2>
          <Amount value={v.total} currency />
          <p className="acc-muted">خُصمت من رصيد العميل ومن الفاتورة الأصلية؛ يمكن ردّها نقداً بسند صرف أو تركها رصيداً دائناً للعميل.</p>
        </div>
      </section>
    );
  }
  const pct = paidPercent(v);
  const creditBalance = round3(v.paid + v.credited - v.total);
  return (
    <section className="acc-cards" aria-label="الملخص">
      <div className="acc-card">
        <h2>الإجمالي</h2>
        <Amount value={v.net} currency />
        {v.credited > 0 && <p className="acc-muted">بعد إشعار دائن {formatMoney(v.credited)}</p>}
      </div>
      <div className="acc-card">
        <h2>المدفوع</h2>
        <Amount value={v.paid} currency />
      </div>
      <div className="acc-card">
        <h2>المتبقي</h2>
        <Amount value={v.remaining ?? 0} currency />
        <div className="inv-bar" role="progressbar" aria-valuenow={Math.round(pct)} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: pct + "%" }} />
        </div>
        <p className="acc-muted">سُدّد {Math.round(pct)}%</p>
        {creditBalance > 0.0005 && <p>رصيد دائن للعميل {formatMoney(creditBalance)}</p>}
        {toAmount(inv.customer_balance) !== 0 && <p className="acc-muted">رصيد العميل {formatMoney(inv.customer_balance)}</p>}
      </div>
    </section>
  );
}

function CancelDialog({ onClose, onConfirm, busy, draft }: { onClose: () => void; onConfirm: (reason: string) => void; busy: boolean; draft: boolean }) {
  const [reason, setReason] = useState("");
  const [tried, setTried] = useState(false);
  const empty = reason.trim() === "";
  return (
    <Dialog title={draft ? "إلغاء المسودة" : "إلغاء الفاتورة"} onClose={onClose}>
      <p>المستند الملغى يبقى ظاهراً بحالة «ملغاة» خارج كل الأرصدة والمجاميع.</p>
      <label>
        السبب (يظهر في السجل)
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} data-autofocus />
      </label>
      {tried && empty && (
        <p className="field-error" role="alert">
          اكتب السبب
        </p>
      )}
      <div className="inv-actions">
        <button
          type="button"
          className="button danger"
          disabled={busy}
          onClick={() => {
            setTried(true);
            if (!empty) onConfirm(reason.trim());
          }}
        >
          إلغاء المستند
        </button>
        <button type="button" className="button" onClick={onClose}>
          رجوع
        </button>
      </div>
    </Dialog>
  );
}

export function InvoiceDetail() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const q = useInvoice(companyId, id);
  const { send, qc } = useInvoiceWrites(companyId);
  const [busy, setBusy] = useState(false);
  const [dialog, setDialog] = useState<"cancel" | null>(null);
  const [actionError, setActionError] = useState<unknown>(null);
  const inv = q.data;
  usePageTitle({ record: inv ? deriveInvoiceState(inv, todayAmman()).ref : null, section: "الفواتير" });
  const einv = useInvoiceEInvoicing(inv);

  if (q.isError) {
    if (isApiError(q.error) && q.error.status === 404) {
      return (
        <main className="acc-page">
          <h1>لم نجد هذه الفاتورة</h1>
          <Link className="button primary" to={`/c/${companyId}/invoices`}>
            كل الفواتير
          </Link>
        </main>
      );
    }
    return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  }
  if (!inv) return <main className="acc-page" aria-busy="true" />;

  const v = deriveInvoiceState(inv, todayAmman());
  const act = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    try {
      await work();
    } catch (e) {
      setActionError(e);
      failed(e, "تعذّر تنفيذ الإجراء");
    } finally {
      setBusy(false);
    }
  };

  // Issue and resend go through the e-invoicing submission (single flight, request id kept after a lost answer).
  const issue = () => einv.issue();
  const markSent = () =>
    act(async () => {
      await send("POST", `invoices/${inv.id}/sent`, {}, LIST_WRITES);
      saved("سُجّل أنها أُرسلت للعميل");
    });
  const cancel = (reason: string) =>
    act(async () => {
      await send("POST", `invoices/${inv.id}/cancel`, { reason }, INVOICE_WRITES);
      setDialog(null);
      saved("أُلغي المستند");
    });
  const remove = () =>
    act(async () => {
      if (!window.confirm("حذف المسودة نهائياً؟")) return;
      await send("DELETE", `invoices/${inv.id}`, undefined, []);
      qc.removeQueries({ queryKey: salesKeys.invoice(companyId, inv.id) });
      await Promise.all(DELETE_WRITES.map((n) => qc.invalidateQueries({ queryKey: [n, companyId], predicate: (query) => !query.queryKey.includes(inv.id) })));
      saved("حُذفت المسودة");
      navigate(`/c/${companyId}/invoices`);
    });
  const share = async () => {
    if (!v.posted) {
      notify(SHARE_DRAFT_AR, "error");
      return;
    }
    // The public address holds a link token of its own (revocable, never the
    // document's id): the server makes it.
    let link: string;
    try {
      const made = await apiSend<{ path: string }>("POST", companyPath(companyId, "share-links"), {
        id: crypto.randomUUID(),
        document_kind: "invoice",
        document_id: inv.id,
      });
      link = `${window.location.origin}${made.path}`;
    } catch (e) {
      notify(errorText(e), "error");
      return;
    }
    try {
      await navigator.clipboard.writeText(link);
      notify("نُسخ رابط الفاتورة", "success");
    } catch {
      notify(link, "info");
    }
  };

  const canDelete = ctx.can("invoices.delete");
  const isDraft = v.doc === "draft" || v.doc === "draft_numbered";
  const deletable = v.doc === "draft" && isDeletableDraft(inv) && v.paid === 0 && canDelete;
  const cancellable = inv.can_cancel === true || (v.doc === "draft_numbered" && canDelete);
  const remainingToCollect = v.posted && !v.isCreditNote && (v.remaining ?? 0) > 0;
  const title = v.isCreditNote ? "إشعار دائن" : inv.type === "debit_note" ? "إشعار مدين" : "فاتورة";
  const related = inv.related ?? [];
  const original = related.filter((r) => r.kind === "original");
  const others = related.filter((r) => r.kind !== "original");
  const taxRows = taxSummary(inv);

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>
          {title} <bdi className="num">{v.ref}</bdi>
        </h1>
        <InvoiceChips view={v} long />
      </header>
      <p>
        {v.party ?? "عميل نقدي"} · <span className="num">{formatDate(inv.issue_date)}</span>
        {inv.due_date && (
          <>
            {" "}
            · يستحق <span className="num">{formatDate(inv.due_date)}</span>
          </>
        )}
      </p>
      {inv.cancel_reason && v.doc === "cancelled" && <p className="acc-muted">سبب الإلغاء: {inv.cancel_reason}</p>}
      <Summary inv={inv} v={v} />
      <div className="inv-actions" role="toolbar" aria-label="الإجراءات">
        {isDraft && ctx.can("invoices.create") && !einv.issueHidden && (
          <button type="button" className="button primary" disabled={busy || einv.issueDisabled} onClick={() => void issue()}>
            {einv.issueLabel}
          </button>
        )}
        {remainingToCollect && ctx.can("payments.view") && (
          <Link className="button" to={`/c/${companyId}/receipts/new?invoice=${inv.id}`}>
            تسجيل سند قبض
          </Link>
        )}
        {inv.can_edit && (
          <Link className="button" to={`/c/${companyId}/invoices/${inv.id}/edit`}>
            {v.doc === "draft_numbered" ? "أصلح" : "تعديل"}
          </Link>
        )}
        {inv.status === "issued" && ctx.can("invoices.create") && (
          <button type="button" className="button" disabled={busy} onClick={() => void markSent()}>
            أُرسلت للعميل
          </button>
        )}
        {inv.can_credit_note && (
          <Link className="button" to={`/c/${companyId}/invoices/${inv.id}/credit-note`}>
            إشعار دائن
          </Link>
        )}
        <PrintActions build={(form) => invoiceDoc({ ...inv, jofotara_qr: qrTextOf(inv) } as unknown as Record<string, unknown>, null, form === "thermal80")} thermal fileName={title + " " + v.ref} />
        <button type="button" className="button" onClick={() => void share()}>
          مشاركة
        </button>
        {deletable && (
          <button type="button" className="button danger" disabled={busy} onClick={() => void remove()}>
            حذف المسودة
          </button>
        )}
        {!deletable && cancellable && (
          <button type="button" className="button danger" disabled={busy} onClick={() => setDialog("cancel")}>
            {isDraft ? "إلغاء المسودة" : "إلغاء"}
          </button>
        )}
      </div>
      <EInvoicingSaveError einv={einv} />
      <EInvoicingCard einv={einv} />
      {actionError ? (
        <p className="inv-blockers" role="alert">
          {errorText(actionError)}
        </p>
      ) : null}
      {(related.length > 0 || remainingToCollect) && (
        <section aria-label="المستندات المرتبطة">
          <h2>المستندات المرتبطة</h2>
          <ol className="inv-chain">
            {original.map((r) => (
              <li key={r.id}>
                <Link to={`/c/${companyId}/invoices/${r.id}`}>الأصل {r.reference ?? ""}</Link> <Amount value={r.amount} />
              </li>
            ))}
            <li aria-current="true">
              {title} {v.ref}
            </li>
            {others.map((r) => (
              <li key={r.id}>
                <Link to={`/c/${companyId}/${r.kind === "receipt" ? "receipts" : "invoices"}/${r.id}`}>
                  {r.kind === "receipt" ? "سند قبض" : r.kind === "credit_note" ? "إشعار دائن" : "مستند"} {r.reference ?? ""}
                </Link>{" "}
                <Amount value={r.amount} />
              </li>
            ))}
            {remainingToCollect && ctx.can("payments.view") && (
              <li>
                التالي ·{" "}
                <Link to={`/c/${companyId}/receipts/new?invoice=${inv.id}`}>قبض المتبقي {formatMoney(v.remaining)}</Link>
              </li>
            )}
          </ol>
        </section>
      )}
      <section aria-label="البنود">
        <h2>البنود</h2>
        <table className="acc-table">
          <thead>
            <tr>
              <th>#</th>
              <th>الوصف</th>
              <th>الكمية</th>
              <th>السعر</th>
              <th>الخصم</th>
              <th>الضريبة %</th>
              <th>الصافي</th>
            </tr>
          </thead>
          <tbody>
            {(inv.lines ?? []).map((l, i) => (
              <tr key={l.id}>
                <td className="num">{l.original_line_no ?? i + 1}</td>
                <td>{l.description}</td>
                <td className="num">{formatQuantity(l.quantity)}</td>
                <td>
                  <Amount value={l.unit_price} />
                </td>
                <td>{toAmount(l.discount_amount) > 0 ? <Amount value={l.discount_amount} /> : "—"}</td>
                <td className="num">{toAmount(l.tax_rate)}</td>
                <td>
                  <Amount value={l.line_total} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <table className="inv-totals" aria-label="ملخص الضريبة">
          <tbody>
            {taxRows.map((r) => (
              <tr key={r.rate + ":" + r.zero}>
                <td>{r.rate > 0 ? `الضريبة ${r.rate}%` : r.zero ? "نسبة صفرية 0%" : "معفاة 0%"}</td>
                <td>
                  <Amount value={r.base} />
                </td>
                <td>
                  <Amount value={r.tax} />
                </td>
              </tr>
            ))}
            <tr>
              <th>الإجمالي</th>
              <td />
              <td>
                <Amount value={inv.total} currency />
              </td>
            </tr>
          </tbody>
        </table>
        {inv.notes && <p>{inv.notes}</p>}
      </section>
      <section aria-label="القيد المحاسبي">
        <h2>القيد المحاسبي</h2>
        {(inv.journal ?? []).length === 0 ? (
          <p className="acc-muted">لا قيد لهذا المستند</p>
        ) : (
          (inv.journal ?? []).map((e) => (
            <table key={e.id} className="acc-table" aria-label={"قيد " + (e.entry_number ?? "")}>
              <caption>
                <Link to={`/c/${companyId}/journal/${e.id}`}>
                  قيد <bdi className="num">{e.entry_number}</bdi>
                </Link>{" "}
                · <span className="num">{formatDate(e.entry_date)}</span> {e.status === "reversed" && <span className="acc-chip acc-chip-muted">معكوس</span>}
              </caption>
              <thead>
                <tr>
                  <th>الحساب</th>
                  <th>مدين</th>
                  <th>دائن</th>
                </tr>
              </thead>
              <tbody>
                {e.lines.map((l, i) => (
                  <tr key={i}>
                    <td>
                      <bdi className="num">{l.account_code}</bdi> {l.account_name}
                    </td>
                    <td>{toAmount(l.debit) ? <Amount value={l.debit} /> : ""}</td>
                    <td>{toAmount(l.credit) ? <Amount value={l.credit} /> : ""}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ))
        )}
      </section>
      <section aria-label="السجل">
        <h2>السجل</h2>
        <ul>
          {(inv.events ?? []).map((e) => (
            <li key={e.id}>
              <span className="num">{formatDateTime(e.created_at)}</span> · {e.action_label || e.action}
              {e.user_name ? " · " + e.user_name : ""}
            </li>
          ))}
        </ul>
      </section>
      {dialog === "cancel" && <CancelDialog busy={busy} draft={isDraft} onClose={() => setDialog(null)} onConfirm={(r) => void cancel(r)} />}
    </main>
  );
}

export default InvoiceDetail;
