// Adding or changing a customer, with the form's checks; an edit sends only
// the fields that changed, a new customer carries a client id made once.
import { useRef, useState } from "react";
import { Link, useNavigate, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { fieldError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import { EMPTY_CONTACT, EMPTY_CUSTOMER, customerBody, customerFieldsOf, customerProblems, type Contact, type CustomerFields } from "./customer-rules";
import "../accounting/accounting.css";
import "../sales/sales.css";

// An opening balance may be owed either way.
const OPENING_FIELD = { ...PRICE_FIELD, min: -1_000_000_000 };

function CustomerForm({ before, id }: { before: CustomerFields | null; id: string }) {
  const { companyId } = useCompany();
  const navigate = useNavigate();
  const qc = useQueryClient();
  const [f, setF] = useState<CustomerFields>(before ?? EMPTY_CUSTOMER);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const problems = customerProblems(f);
  const show = (k: string) => (tried ? problems[k] : null) ?? fieldError(error, k);
  const setContact = (i: number, k: keyof Contact, v: string) => setF({ ...f, contacts: f.contacts.map((c, j) => (j === i ? { ...c, [k]: v } : c)) });
  const text = (k: keyof CustomerFields, label: string, opts: { ltr?: boolean; type?: string } = {}) => (
    <label>
      {label}
      <input aria-label={label} type={opts.type} dir={opts.ltr ? "ltr" : undefined} value={f[k] as string} onChange={(e) => setF({ ...f, [k]: e.target.value })} aria-invalid={!!show(k) || undefined} />
      {show(k) && <span className="field-error">{show(k)}</span>}
    </label>
  );
  const submit = async () => {
    setTried(true);
    if (busy || Object.keys(problems).length) return;
    setBusy(true);
    setError(null);
    try {
      const body = customerBody(f, before, id);
      const out = await apiSend<{ id: string; name: string }>(before ? "PATCH" : "POST", companyPath(companyId, before ? `customers/${id}` : "customers"), body);
      await Promise.all(invalidationKeys(["customers", "invoice-form"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved(before ? "حُفظ العميل" : `تمت إضافة العميل «${out.name}»`);
      navigate(`/c/${companyId}/customers/${out.id ?? id}`);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="inv-form"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <fieldset className="inv-form-head">
        <label>
          <input type="radio" name="kind" checked={!f.is_company} onChange={() => setF({ ...f, is_company: false })} /> فرد
        </label>
        <label>
          <input type="radio" name="kind" checked={f.is_company} onChange={() => setF({ ...f, is_company: true })} /> شركة
        </label>
      </fieldset>
      <label>
        الاسم
        <input aria-label="الاسم" value={f.name} onChange={(e) => setF({ ...f, name: e.target.value })} aria-invalid={!!show("name") || undefined} />
        {show("name") && <span className="field-error">{show("name")}</span>}
      </label>
      {text("phone", "الهاتف", { ltr: true })}
      {f.is_company ? text("tax_number", "الرقم الضريبي", { ltr: true }) : text("national_id", "الرقم الوطني", { ltr: true })}
      {text("email", "البريد الإلكتروني", { ltr: true, type: "email" })}
      {f.is_company && text("contact_person", "الشخص المسؤول")}
      {text("address", "العنوان")}
      {text("city", "المدينة")}
      {text("payment_terms", "مدة السداد (أيام)", { ltr: true })}
      <label>
        سقف الائتمان (د.أ)
        <NumericInput aria-label="سقف الائتمان (د.أ)" field={PRICE_FIELD} value={f.credit_limit} onValueChange={(v) => setF({ ...f, credit_limit: v })} />
        <small className="acc-muted">0 أو فارغ: بلا سقف</small>
        {fieldError(error, "credit_limit") && <span className="field-error">{fieldError(error, "credit_limit")}</span>}
      </label>
      {text("website", "الموقع الإلكتروني", { ltr: true })}
      <label>
        ملاحظات
        <textarea aria-label="ملاحظات" value={f.notes} onChange={(e) => setF({ ...f, notes: e.target.value })} />
      </label>
      {!before && (
        <label>
          الرصيد الافتتاحي (د.أ)
          <NumericInput aria-label="الرصيد الافتتاحي (د.أ)" field={OPENING_FIELD} value={f.opening_balance} onValueChange={(v) => setF({ ...f, opening_balance: v })} />
          <small className="acc-muted">ما على العميل قبل البدء؛ بالسالب إن كان له رصيد دائن</small>
          {fieldError(error, "opening_balance") && <span className="field-error">{fieldError(error, "opening_balance")}</span>}
        </label>
      )}
      <fieldset aria-label="جهات الاتصال">
        <legend>جهات الاتصال</legend>
        {f.contacts.map((c, i) => (
          <div key={i} className="inv-form-head">
            {(
              [
                ["name", "الاسم"],
                ["role", "الصفة"],
                ["phone", "الهاتف"],
                ["email", "البريد الإلكتروني"],
              ] as const
            ).map(([k, label]) => (
              <label key={k}>
                {label}
                <input aria-label={`${label} ${i + 1}`} dir={k === "phone" || k === "email" ? "ltr" : undefined} value={c[k]} onChange={(e) => setContact(i, k, e.target.value)} />
                {show(`contacts[${i}].${k}`) && <span className="field-error">{show(`contacts[${i}].${k}`)}</span>}
              </label>
            ))}
            <button type="button" className="link-button" onClick={() => setF({ ...f, contacts: f.contacts.filter((_, j) => j !== i) })}>
              حذف
            </button>
          </div>
        ))}
        {f.contacts.length < 20 && (
          <button type="button" className="button" onClick={() => setF({ ...f, contacts: [...f.contacts, EMPTY_CONTACT] })}>
            إضافة جهة اتصال
          </button>
        )}
      </fieldset>
      <WriteError error={error} onRetry={() => void submit()} />
      <div className="inv-actions">
        <button type="submit" className="button primary" disabled={busy}>
          حفظ
        </button>
      </div>
    </form>
  );
}

export function CustomerFormPage() {
  const { companyId } = useCompany();
  const { id } = useParams();
  usePageTitle({ header: id ? "تعديل عميل" : "عميل جديد" });
  const newCustomerId = useRef(newId());
  const q = useQuery({
    queryKey: ["customers", companyId, "record", id ?? ""],
    queryFn: ({ signal }) => apiGet<{ id: string; name: string } & Partial<Record<keyof CustomerFields, unknown>>>(companyPath(companyId, `customers/${id}`), { signal }),
    enabled: !!id,
  });
  if (id && q.isError) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  if (id && !q.data) return <main className="acc-page" aria-busy="true" />;
  const before = q.data ? customerFieldsOf(q.data) : null;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{id ? "تعديل " + (q.data?.name ?? "") : "عميل جديد"}</h1>
        <Link to={`/c/${companyId}/customers`}>كل العملاء</Link>
      </header>
      <CustomerForm key={id ?? "new"} before={before} id={id ?? newCustomerId.current} />
    </main>
  );
}

export default CustomerFormPage;
