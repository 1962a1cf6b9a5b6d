// Loading the editor: the screen record, the document under edit or the
// original of a credit note, and the local draft of a new document.
import { useMemo, type ReactNode } from "react";
import { Link, Navigate, useParams, useSearchParams } from "react-router";
import { isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { loadDraft, removeDraft } from "../auth/drafts";
import { todayAmman } from "../lib/dates";
import { toAmount } from "./money";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { linesForCredit, linesForEdit, newForm, restoreForm, dueChoiceOf, type CreditRoom, type DocKind, type FormState } from "./document-form";
import { daysBetween } from "../lib/dates";
import { useCreditRoom, useFormScreen, useInvoice, type CreditRoomAnswer, type FormScreen, type InvoiceRecord } from "./invoices-api";
import { OPEN_FOR_GUARDED_RETRY_AR, SalesDocumentForm, UNKNOWN_NOT_EDITABLE_AR } from "./SalesDocumentForm";
import { useQuote } from "./QuoteDetailPage";
import "../accounting/accounting.css";

function Message({ title, children, back }: { title: string; children?: ReactNode; back?: { to: string; label: string } }) {
  return (
    <main className="acc-page">
      <h1>{title}</h1>
      {children}
      {back && (
        <Link className="button primary" to={back.to}>
          {back.label}
        </Link>
      )}
    </main>
  );
}

/** The screen record, or null when it cannot be read for a reason other than 403 (the form opens anyway). */
function useScreen() {
  const { companyId } = useCompany();
  const q = useFormScreen(companyId);
  const forbidden = q.isError && isApiError(q.error) && q.error.status === 403;
  return { screen: (q.data ?? null) as FormScreen | null, loading: q.isPending, forbidden, error: q.error };
}

export function formFromRecord(inv: InvoiceRecord, today: string): FormState {
  const base = newForm("invoice", today, { issueDate: inv.issue_date ?? today });
  const due = inv.due_date ?? base.dueDate;
  return {
    ...base,
    id: inv.id,
    createdId: inv.id,
    customer: inv.customer_id ? { id: inv.customer_id, name: inv.customer_name ?? "" } : null,
    dueDate: due,
    dueDays: dueChoiceOf(daysBetween(base.issueDate, due)),
    paymentType: inv.payment_type ?? "credit",
    cashAccount: inv.cash_account_id ?? "",
    locale: inv.invoice_locale ?? "local",
    invoiceType: inv.type === "debit_note" ? "debit_note" : "standard",
    notes: inv.notes ?? "",
    warehouse: inv.warehouse_id ?? "",
    lines: linesForEdit(inv.lines ?? []),
    docDisc: inv.discount_type === "amount" || inv.discount_type === "percent" ? { type: inv.discount_type, value: toAmount(inv.discount_value) } : { type: "percent", value: null },
  };
}

export function roomOf(a: CreditRoomAnswer | undefined, useWarehouse: boolean): CreditRoom | null {
  if (!a) return null;
  const restock = useWarehouse && a.original_stock_applies === true && Array.isArray(a.returnable);
  return { remaining: toAmount(a.remaining), returnable: restock ? new Map(a.returnable!.map((r) => [r.product_id, toAmount(r.quantity)])) : null };
}

function EditRefused({ inv, companyId }: { inv: InvoiceRecord; companyId: string }) {
  // It may already be at the national system: its page holds the guarded retry.
  if (inv.jofotara?.unknown === true) {
    return (
      <Message title="لا يمكن تعديل هذا المستند الآن" back={{ to: `/c/${companyId}/invoices/${inv.id}`, label: OPEN_FOR_GUARDED_RETRY_AR }}>
        <p>{UNKNOWN_NOT_EDITABLE_AR}</p>
      </Message>
    );
  }
  const reason =
    inv.jofotara?.status === "approved"
      ? "قبلتها الفوترة الإلكترونية؛ التصحيح يكون بإشعار دائن مرتبط بها."
      : inv.status === "cancelled" || inv.status === "credited" || toAmount(inv.credited_amount) > 0
        ? "ملغاة أو عليها إشعار دائن."
        : "التعديل لمالك الحساب أو مديره فقط.";
  return (
    <Message title="لا يمكن تعديل هذا المستند" back={{ to: `/c/${companyId}/invoices/${inv.id}`, label: "العودة للفاتورة" }}>
      <p>{reason}</p>
    </Message>
  );
}

export function InvoiceFormPage() {
  const { companyId } = useCompany();
  const { id } = useParams();
  const [params] = useSearchParams();
  usePageTitle({ header: id ? "تعديل فاتورة" : "فاتورة جديدة" });
  const { screen, loading, forbidden, error } = useScreen();
  const inv = useInvoice(companyId, id ?? null);
  const today = todayAmman();
  const fresh = useMemo(() => {
    if (id) return null;
    const forCustomer = params.get("customer");
    const base = newForm("invoice", today, { issueDate: params.get("date") ?? undefined });
    if (forCustomer) return { form: base, restored: false, keep: false };
    const stored = restoreForm(loadDraft("invoice", companyId), base);
    return stored ? { form: stored, restored: true, keep: true } : { form: base, restored: false, keep: true };
  }, [id, companyId]); // eslint-disable-line react-hooks/exhaustive-deps

  if (forbidden) return <LoadError error={error} />;
  if (loading || (id && inv.isPending)) return <main className="acc-page" aria-busy="true" />;
  if (fresh?.form.createdId) {
    // The server already holds this document (a create answered, then the issue failed): reopen that draft.
    const target = fresh.form.createdId;
    removeDraft("invoice", companyId);
    return <Navigate to={`/c/${companyId}/invoices/${target}/edit`} replace />;
  }
  if (!id && screen?.company?.company_incomplete) {
    return (
      <Message title="بيانات الشركة غير مكتملة">
        <p>أكمل بيانات الشركة (الرقم الضريبي) في الإعدادات قبل إنشاء المستندات؛ لا يُحفظ شيء قبل ذلك، ولا حتى مسودة.</p>
      </Message>
    );
  }
  if (id) {
    if (inv.isError) {
      if (isApiError(inv.error) && inv.error.status === 404) return <Message title="لم نجد هذه الفاتورة" back={{ to: `/c/${companyId}/invoices`, label: "كل الفواتير" }} />;
      return <LoadError error={inv.error} onRetry={() => void inv.refetch()} />;
    }
    if (!inv.data!.can_edit) return <EditRefused inv={inv.data!} companyId={companyId} />;
    return <SalesDocumentForm key={id} kind="invoice" screen={screen} initial={formFromRecord(inv.data!, today)} existing={inv.data} />;
  }
  return <SalesDocumentForm key="new" kind="invoice" screen={screen} initial={fresh!.form} keepLocalDraft={fresh!.keep} restored={fresh!.restored} />;
}

export function CreditNoteFormPage() {
  const { companyId } = useCompany();
  const { id = "" } = useParams();
  usePageTitle({ header: "إشعار دائن" });
  const { screen, loading, forbidden, error } = useScreen();
  const inv = useInvoice(companyId, id);
  const roomQ = useCreditRoom(companyId, id);
  const today = todayAmman();
  const back = { to: `/c/${companyId}/invoices/${id}`, label: "العودة للفاتورة" };
  if (forbidden) return <LoadError error={error} />;
  if (loading || inv.isPending || roomQ.isPending) return <main className="acc-page" aria-busy="true" />;
  if (inv.isError) {
    if (isApiError(inv.error) && inv.error.status === 404) return <Message title="لم نجد الفاتورة الأصلية" back={{ to: `/c/${companyId}/invoices`, label: "كل الفواتير" }} />;
    return <LoadError error={inv.error} onRetry={() => void inv.refetch()} />;
  }
  const original = inv.data!;
  if (original.type === "credit_note") return <Message title="لا يُصدر إشعار دائن على إشعار دائن" back={back} />;
  if (original.status === "draft" || original.status === "cancelled")
    return (
      <Message title="الإشعار الدائن يُصدر على فاتورة صادرة فقط" back={back}>
        <p>المسودات تُعدَّل أو تُلغى مباشرة.</p>
      </Message>
    );
  const room = roomOf(roomQ.data, screen?.company?.use_warehouse_in_sales === true);
  if (!original.can_credit_note || !room || room.remaining <= 0)
    return (
      <Message title="لا متاح للإشعار على هذه الفاتورة" back={back}>
        <p>صدرت عليها إشعارات دائنة بكامل قيمتها.</p>
      </Message>
    );
  const { lines, dropped } = linesForCredit(original.lines ?? [], room);
  const base = formFromRecord(original, today);
  const initial: FormState = { ...newForm("credit_note", today), customer: base.customer, paymentType: base.paymentType, locale: base.locale, lines };
  return (
    <SalesDocumentForm
      key={id}
      kind="credit_note"
      screen={screen}
      initial={initial}
      original={original}
      room={room}
      notice={dropped ? "بعض منتجات الفاتورة أُرجعت بكامل كميتها في إشعارات سابقة، فلم تُضف للإشعار." : null}
    />
  );
}

export function QuoteFormPage() {
  const { companyId } = useCompany();
  const { id } = useParams();
  usePageTitle({ header: id ? "تعديل عرض سعر" : "عرض سعر جديد" });
  const { screen, loading, forbidden, error } = useScreen();
  const quote = useQuote(companyId, id);
  const today = todayAmman();
  const kind: DocKind = "quote";
  const fresh = useMemo(() => {
    const base = newForm(kind, today);
    if (id) return { form: base, restored: false };
    const stored = restoreForm(loadDraft("quote", companyId), base);
    return stored ? { form: stored, restored: true } : { form: base, restored: false };
  }, [companyId, id]); // eslint-disable-line react-hooks/exhaustive-deps
  if (forbidden) return <LoadError error={error} />;
  if (loading || (id && quote.isPending)) return <main className="acc-page" aria-busy="true" />;
  if (id) {
    if (quote.isError) {
      if (isApiError(quote.error) && quote.error.status === 404) return <Message title="لم نجد هذا العرض" back={{ to: `/c/${companyId}/quotes`, label: "كل العروض" }} />;
      return <LoadError error={quote.error} onRetry={() => void quote.refetch()} />;
    }
    const qr = quote.data!;
    if (qr.status === "converted") return <Message title="العرض محوّل إلى فاتورة" back={{ to: `/c/${companyId}/quotes/${qr.id}`, label: "العودة للعرض" }} />;
    const initial: FormState = {
      ...fresh.form,
      id: qr.id,
      createdId: qr.id,
      customer: { id: qr.customer_id, name: qr.customer_name },
      issueDate: qr.issue_date,
      dueDate: qr.expiry_date,
      dueDays: dueChoiceOf(daysBetween(qr.issue_date, qr.expiry_date)),
      notes: qr.notes ?? "",
      terms: qr.terms_conditions ?? "",
      lines: linesForEdit(qr.lines.map((l, i) => ({ ...l, id: String(i) }))),
      docDisc: qr.discount_type === "amount" || qr.discount_type === "percent" ? { type: qr.discount_type, value: toAmount(qr.discount_value) } : { type: "percent", value: null },
    };
    // Saved quotes are updated in place: to the editor a quote under edit is a saved draft.
    const existing = { id: qr.id, status: "draft", version: qr.version, invoice_reference: qr.quote_reference } as InvoiceRecord;
    return <SalesDocumentForm key={qr.id} kind="quote" screen={screen} initial={initial} existing={existing} />;
  }
  return <SalesDocumentForm key="new" kind="quote" screen={screen} initial={fresh.form} keepLocalDraft restored={fresh.restored} />;
}
