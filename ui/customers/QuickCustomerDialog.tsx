// Adding a customer from a picker without leaving the document: the few fields
// a sale needs, the form's checks, and one client id per opening so a retried
// press never adds the customer twice.
import { useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { fieldError } from "../api/errors";
import { WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { saved } from "../api/notify";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { Dialog } from "../accounting/Dialog";
import { useCompany } from "../routes/company-context";
import { EMPTY_QUICK_CUSTOMER, quickCustomerBody, quickCustomerProblems, type QuickCustomerFields } from "./customer-rules";

const FIELDS = ["name", "tax_number", "phone", "email"];

export interface AddedCustomer {
  id: string;
  name: string;
  payment_terms?: number | null;
}

export function QuickCustomerDialog({ initialName = "", onClose, onAdded }: { initialName?: string; onClose: () => void; onAdded: (c: AddedCustomer) => void }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const id = useRef(newId());
  const [f, setF] = useState<QuickCustomerFields>({ ...EMPTY_QUICK_CUSTOMER, name: initialName });
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const problems = quickCustomerProblems(f);
  const show = (k: string) => (tried ? problems[k] : null) ?? fieldError(error, k);
  const text = (k: keyof QuickCustomerFields, label: string, ltr = false) => (
    <label>
      {label}
      <input aria-label={label} dir={ltr ? "ltr" : undefined} value={f[k] as string} onChange={(e) => setF({ ...f, [k]: e.target.value })} aria-invalid={!!show(k) || undefined} />
      {show(k) && <span className="field-error">{show(k)}</span>}
    </label>
  );
  const submit = async () => {
    setTried(true);
    if (busy || Object.keys(problems).length) return;
    setBusy(true);
    setError(null);
    try {
      const out = await apiSend<AddedCustomer>("POST", companyPath(companyId, "customers"), quickCustomerBody(f, id.current));
      await Promise.all(invalidationKeys(["customers", "invoice-form"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      const name = out.name ?? f.name.trim();
      saved(`تمت إضافة العميل «${name}»`);
      onAdded({ ...out, id: out.id ?? id.current, name });
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title="عميل جديد" onClose={onClose}>
      {/* Not a form: the dialog opens inside the document editor's form, so Enter is
          kept here, where it adds the customer, instead of submitting the document. */}
      <div
        className="inv-form"
        onKeyDown={(e) => {
          if (e.key !== "Enter" || !(e.target instanceof HTMLInputElement)) return;
          e.preventDefault();
          e.stopPropagation();
          void submit();
        }}
      >
        <fieldset className="inv-form-head">
          <label>
            <input type="radio" name="quick-kind" checked={!f.is_company} onChange={() => setF({ ...f, is_company: false })} /> فرد
          </label>
          <label>
            <input type="radio" name="quick-kind" checked={f.is_company} onChange={() => setF({ ...f, is_company: true })} /> شركة
          </label>
        </fieldset>
        {text("name", "الاسم")}
        {text("tax_number", "الرقم الضريبي", true)}
        {text("phone", "الهاتف", true)}
        {text("email", "البريد الإلكتروني", true)}
        {error != null && !FIELDS.some((k) => fieldError(error, k)) && <WriteError error={error} />}
        <div className="acc-actions">
          <button type="button" className="button" onClick={onClose}>
            إلغاء
          </button>
          <button type="button" className="button primary" disabled={busy} onClick={() => void submit()}>
            إضافة
          </button>
        </div>
      </div>
    </Dialog>
  );
}
