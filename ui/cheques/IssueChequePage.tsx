// Issuing a post-dated cheque to a supplier from one of our bank accounts.
// With no supplier register yet the supplier is named; the server keeps the
// same supplier for the same name, and the payment is "على الحساب".
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { isApiError } from "../api/errors";
import { WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { addDays, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { useTreasuryChoices } from "../sales/invoices-api";
import { ISSUED_CHEQUE_WRITES, pickAccount, type Cheque } from "../treasury/treasury-api";
import "../accounting/accounting.css";
import "../sales/sales.css";

export interface IssueForm {
  supplier: string;
  number: string;
  amount: string;
  account: string;
  issueDate: string;
  dueDate: string;
}

/** What stops the cheque being sent: the missing fields in the form's order, then the dates. */
export function issueProblems(f: IssueForm, today: string): string[] {
  const missing: string[] = [];
  if (!f.supplier.trim()) missing.push("المورد");
  if (!f.number.trim()) missing.push("رقم الشيك");
  const amount = Number(f.amount);
  if (!f.amount.trim() || !Number.isFinite(amount) || amount <= 0) missing.push("المبلغ");
  if (!f.account) missing.push("الحساب البنكي");
  const out = missing.length ? ["أكمل: " + missing.join("، ")] : [];
  if (f.issueDate > today) out.push("تاريخ الإصدار لا يكون في المستقبل");
  if (f.dueDate && f.dueDate < f.issueDate) out.push("تاريخ الاستحقاق لا يسبق تاريخ الإصدار");
  return out;
}

/** An issued cheque, not cancelled, with the same trimmed number drawn on the same account. */
export function duplicateWarning(rows: readonly Cheque[], number: string, account: string): string | null {
  const n = number.trim();
  if (!n) return null;
  const hit = rows.some((c) => c.direction === "out" && c.status !== "cancelled" && c.cheque_number.trim() === n && (c.our_account_id ?? "") === account);
  return hit ? "يوجد شيك صادر بالرقم " + n + " من الحساب البنكي نفسه — راجع الرقم قبل الحفظ." : null;
}

export function IssueChequePage() {
  const { companyId } = useCompany();
  usePageTitle({ header: "إصدار شيك لمورد", section: "الشيكات" });
  const navigate = useNavigate();
  const qc = useQueryClient();
  const today = todayAmman();
  const [form, setForm] = useState<IssueForm>({ supplier: "", number: "", amount: "", account: "", issueDate: today, dueDate: addDays(today, 30) });
  const [notes, setNotes] = useState("");
  const [problems, setProblems] = useState<string[]>([]);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  // Made once for this form: pressing again after a failure never issues twice.
  const requestId = useRef(newId());
  const choices = useTreasuryChoices(companyId, true);
  const banks = (choices.data ?? []).filter((a) => a.is_active !== false && (a.kind === "bank" || String(a.code ?? "").startsWith("112")));
  const preset = pickAccount(banks, "bank");
  const account = form.account || preset?.account_id || preset?.id || "";
  const set = (k: keyof IssueForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [k]: e.target.value }));

  // The number once it has been stable for 400 ms, for the duplicate warning.
  const [stable, setStable] = useState("");
  useEffect(() => {
    const t = setTimeout(() => setStable(form.number.trim()), 400);
    return () => clearTimeout(t);
  }, [form.number]);
  const same = useQuery({
    queryKey: ["cheques", companyId, "duplicates", "out", stable],
    queryFn: ({ signal }) => apiGet<{ rows?: Cheque[]; data?: Cheque[] }>(companyPath(companyId, "cheques"), { query: { direction: "out", q: stable, limit: 20 }, signal }),
    enabled: stable.length > 0,
    staleTime: 15_000,
  });
  const duplicate = duplicateWarning(same.data?.rows ?? same.data?.data ?? [], stable, account);
  const fieldError = (path: string) => (isApiError(error) && typeof error.fields[path] === "string" ? (error.fields[path] as string) : null);

  const send = async () => {
    if (busy) return;
    const found = issueProblems({ ...form, account }, today);
    setProblems(found);
    if (found.length) return;
    setBusy(true);
    setError(null);
    const number = form.number.trim();
    try {
      await apiSend("POST", companyPath(companyId, "cheques/issue"), {
        request_id: requestId.current,
        source: { type: "supplier", supplier_name: form.supplier.trim(), purchase_invoice_id: null, amount: Number(form.amount) },
        payment_date: form.issueDate,
        notes: notes.trim(),
        cheque: { cheque_number: number, due_date: form.dueDate, issue_date: form.issueDate, our_account_id: account },
      });
      await Promise.all(invalidationKeys(ISSUED_CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved("صدر الشيك " + number);
      navigate(`/c/${companyId}/cheques?dir=out`);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>إصدار شيك لمورد</h1>
      </header>
      <form
        className="inv-form"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <label>
          المورد
          <input aria-label="المورد" value={form.supplier} onChange={set("supplier")} />
          {fieldError("source.supplier_id") && <span className="field-error">{fieldError("source.supplier_id")}</span>}
        </label>
        <p className="acc-muted">الدفعة على الحساب: لا تُربط بفاتورة شراء.</p>
        <label>
          رقم الشيك
          <input aria-label="رقم الشيك" dir="ltr" inputMode="numeric" value={form.number} onChange={set("number")} />
          {fieldError("cheque.cheque_number") && <span className="field-error">{fieldError("cheque.cheque_number")}</span>}
        </label>
        {duplicate && (
          <p className="warning-strip" role="status">
            {duplicate}
          </p>
        )}
        <label>
          المبلغ (د.أ)
          <input aria-label="المبلغ" dir="ltr" inputMode="decimal" value={form.amount} onChange={set("amount")} />
          {fieldError("source.amount") && <span className="field-error">{fieldError("source.amount")}</span>}
        </label>
        <label>
          الحساب البنكي
          <select aria-label="الحساب البنكي" value={account} onChange={set("account")}>
            {banks.map((a) => (
              <option key={a.id} value={a.account_id ?? a.id}>
                {a.name ?? a.code}
              </option>
            ))}
          </select>
          {fieldError("cheque.our_account_id") && <span className="field-error">{fieldError("cheque.our_account_id")}</span>}
        </label>
        <label>
          تاريخ الإصدار <input type="date" aria-label="تاريخ الإصدار" value={form.issueDate} max={today} onChange={set("issueDate")} />
        </label>
        <label>
          تاريخ الاستحقاق <input type="date" aria-label="تاريخ الاستحقاق" value={form.dueDate} min={form.issueDate} onChange={set("dueDate")} />
          {fieldError("cheque.due_date") && <span className="field-error">{fieldError("cheque.due_date")}</span>}
        </label>
        <label>
          ملاحظات <textarea aria-label="ملاحظات" value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        {problems.map((p) => (
          <p key={p} className="field-error" role="alert">
            {p}
          </p>
        ))}
        <WriteError error={error} onRetry={() => void send()} />
        <div className="inv-actions">
          <button type="submit" className="button primary" disabled={busy}>
            إصدار الشيك
          </button>
        </div>
      </form>
      <p className="acc-muted">الشيك الصادر يبقى في «شيكات صادرة برسم الدفع» (2130) حتى يُصرف من حسابنا البنكي.</p>
    </main>
  );
}

export default IssueChequePage;
