// Editing a receipt voucher: the form starts from the record and sends only
// what changed; the server rebooks the entry when the amount, date, account or
// invoice moves.
import { useMemo, useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { todayAmman } from "../lib/dates";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { usePeriodLock } from "../accounting/usePeriodLock";
import { PeriodLockBanner } from "../accounting/PeriodLockBanner";
import { CHEQUE_WRITES } from "../treasury/treasury-api";
import { deriveInvoiceState } from "./invoice-state";
import { formatMoney } from "./money-format";
import { round3 } from "./money";
import { useInvoice, useTreasuryChoices, type InvoiceRecord } from "./invoices-api";
import type { ReceiptRow } from "./ReceiptsList";
import "../accounting/accounting.css";
import "./sales.css";

export type ReceiptRecord = ReceiptRow & { cash_account_id?: string | null };

/** Whether the voucher may be edited: active, not paid by cheque and not linked to one. */
export function receiptEditable(r: ReceiptRecord & { cheque_id?: string | null }): boolean {
  return r.status === "active" && r.method !== "cheque" && !r.cheque_id;
}

const METHODS: ReadonlyArray<[string, string]> = [
  ["cash", "نقداً"],
  ["cliq", "CliQ"],
  ["bank_transfer", "تحويل"],
];

interface Form {
  amount: number | null;
  payment_date: string;
  payment_method: string;
  cash_account_id: string;
  invoice_id: string;
  reference_number: string;
  notes: string;
}

function formOf(r: ReceiptRecord): Form {
  return {
    amount: r.amount,
    payment_date: r.payment_date,
    payment_method: r.method,
    cash_account_id: r.cash_account_id ?? "",
    invoice_id: r.invoice_id ?? "",
    reference_number: r.reference ?? "",
    notes: r.notes ?? "",
  };
}

/** The members of the PATCH body: only those that differ from the record (empty texts as null). */
export function changedFields(r: ReceiptRecord, f: Form): Record<string, unknown> {
  const was = formOf(r);
  const out: Record<string, unknown> = {};
  if (f.amount !== null && round3(f.amount) !== round3(was.amount ?? 0)) out.amount = round3(f.amount);
  if (f.payment_date !== was.payment_date) out.payment_date = f.payment_date;
  if (f.payment_method !== was.payment_method) out.payment_method = f.payment_method;
  if (f.cash_account_id !== was.cash_account_id) out.cash_account_id = f.cash_account_id;
  if (f.invoice_id !== was.invoice_id) out.invoice_id = f.invoice_id || null;
  if (f.reference_number.trim() !== was.reference_number) out.reference_number = f.reference_number.trim() || null;
  if (f.notes.trim() !== was.notes) out.notes = f.notes.trim() || null;
  return out;
}

/** A receipt that could not be read: not found, or the load error with a retry. */
export function ReceiptReadFailure({ companyId, error, onRetry }: { companyId: string; error: unknown; onRetry: () => void }) {
  if (isApiError(error) && error.status === 404)
    return (
      <main className="acc-page">
        <h1>لم نجد هذا السند</h1>
        <Link className="button primary" to={`/c/${companyId}/receipts`}>
          كل السندات
        </Link>
      </main>
    );
  return <LoadError error={error} onRetry={onRetry} />;
}

export function ReceiptEditPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const q = useQuery({
    queryKey: ["receipts", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<ReceiptRecord>(companyPath(companyId, `receipts/${id}`), { signal }),
  });
  usePageTitle({ record: q.data?.receipt_number ?? null, section: "سندات القبض" });
  if (q.isError) return <ReceiptReadFailure companyId={companyId} error={q.error} onRetry={() => void q.refetch()} />;
  if (!q.data) return <main className="acc-page" aria-busy="true" />;
  const back = `/c/${companyId}/receipts/${q.data.id}`;
  if (!receiptEditable(q.data) || !ctx.can("payments.create"))
    return (
      <main className="acc-page">
        <h1>لا يُعدَّل هذا السند</h1>
        <p>يُعدَّل السند الساري فقط، ما لم يكن مدفوعاً بشيك.</p>
        <Link className="button" to={back}>
          العودة إلى السند
        </Link>
      </main>
    );
  // Keyed on the record so the form starts again from a fresh copy.
  return <EditForm key={q.data.id} receipt={q.data} back={back} />;
}

function EditForm({ receipt, back }: { receipt: ReceiptRecord; back: string }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const navigate = useNavigate();
  const today = todayAmman();
  const [form, setForm] = useState<Form>(() => formOf(receipt));
  const set = <K extends keyof Form>(k: K, v: Form[K]) => setForm((f) => ({ ...f, [k]: v }));
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const treasury = useTreasuryChoices(companyId, true);
  const current = useInvoice(companyId, receipt.invoice_id ?? null);
  const unpaid = useQuery({
    queryKey: ["invoices", companyId, "unpaid-of", receipt.customer_id],
    queryFn: ({ signal }) =>
      apiGet<{ data?: InvoiceRecord[] }>(companyPath(companyId, "invoices"), { query: { view: "unpaid", page: 1, page_size: 100 }, signal }).then((a) =>
        (a.data ?? []).filter((i) => i.customer_id === receipt.customer_id),
      ),
  });
  const invoices = useMemo(() => {
    const list = (unpaid.data ?? []).map((i) => ({ id: i.id, label: `${i.invoice_reference ?? ""} · المتبقي ${formatMoney(deriveInvoiceState(i, today).remaining ?? 0)}` }));
    if (receipt.invoice_id && !list.some((i) => i.id === receipt.invoice_id))
      list.unshift({ id: receipt.invoice_id, label: current.data?.invoice_reference ?? "الفاتورة الحالية" });
    return list;
  }, [unpaid.data, receipt.invoice_id, current.data, today]);
  const accounts = (treasury.data ?? []).filter((a) => a.is_active !== false || (a.account_id ?? a.id) === receipt.cash_account_id);

  const changes = changedFields(receipt, form);
  // A change of the books reverses the entry on its old date and posts on the new one: both must be open.
  const rebook = ["amount", "payment_date", "cash_account_id", "invoice_id"].some((k) => k in changes);
  const lock = usePeriodLock(rebook ? [receipt.payment_date, form.payment_date] : []);

  const problems: string[] = [];
  if (!form.amount || form.amount <= 0) problems.push("أدخل المبلغ");
  if (!form.cash_account_id) problems.push("اختر الصندوق أو الحساب");
  if (form.payment_date > today) problems.push("التاريخ لا يكون في المستقبل");
  if (lock.locked) problems.push("التاريخ داخل فترة مقفلة — غيّره");

  const submit = async () => {
    setTried(true);
    if (busy || problems.length) return;
    if (Object.keys(changes).length === 0) {
      navigate(back);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await apiSend("PATCH", companyPath(companyId, `receipts/${receipt.id}`), changes);
      await Promise.all(invalidationKeys(CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved("حُفظ السند");
      navigate(back);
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
          تعديل سند القبض <bdi className="num">{receipt.receipt_number}</bdi>
        </h1>
      </header>
      <p>من {receipt.customer_name}</p>
      <PeriodLockBanner lock={lock} />
      <form
        className="inv-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <fieldset className="inv-form-head">
          <label>
            الطريقة
            <select aria-label="الطريقة" value={form.payment_method} onChange={(e) => set("payment_method", e.target.value)}>
              {METHODS.map(([k, v]) => (
                <option key={k} value={k}>
                  {v}
                </option>
              ))}
            </select>
          </label>
          <label>
            المبلغ
            <NumericInput aria-label="المبلغ" field={PRICE_FIELD} value={form.amount} onValueChange={(v) => set("amount", v)} />
          </label>
          <label>
            التاريخ
            <input type="date" aria-label="التاريخ" value={form.payment_date} max={today} onChange={(e) => set("payment_date", e.target.value)} />
          </label>
          <label>
            الصندوق أو الحساب
            <select aria-label="الصندوق أو الحساب" value={form.cash_account_id} onChange={(e) => set("cash_account_id", e.target.value)}>
              <option value="">اختر…</option>
              {accounts.map((a) => (
                <option key={a.id} value={a.account_id ?? a.id}>
                  {a.name ?? a.code}
                </option>
              ))}
            </select>
          </label>
          <label>
            الفاتورة
            <select aria-label="الفاتورة" value={form.invoice_id} onChange={(e) => set("invoice_id", e.target.value)}>
              <option value="">دفعة مقدّمة</option>
              {invoices.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            المرجع
            <input aria-label="المرجع" value={form.reference_number} onChange={(e) => set("reference_number", e.target.value)} />
          </label>
          <label>
            ملاحظات
            <textarea aria-label="ملاحظات" value={form.notes} onChange={(e) => set("notes", e.target.value)} />
          </label>
        </fieldset>
        {tried && problems.length > 0 && (
          <ul className="field-error" role="alert">
            {problems.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        )}
        <WriteError error={error} />
        <div className="inv-actions">
          <button type="submit" className="button primary" disabled={busy}>
            حفظ التعديل
          </button>
          <Link className="button" to={back}>
            إلغاء
          </Link>
        </div>
      </form>
    </main>
  );
}

export default ReceiptEditPage;
