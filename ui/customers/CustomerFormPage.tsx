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
import { customerBody, customerProblems, type CustomerFields } from "./customer-rules";
import "../accounting/accounting.css";
import "../sales/sales.css";

function CustomerForm({ before, id }: { before: CustomerFields | null; id: string }) {
  const { companyId } = useCompany();
  const navigate = useNavigate();
  const qc = useQueryClient();
  const [f, setF] = useState<CustomerFields>(before ?? { name: "", is_company: false, phone: "", tax_number: "" });
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const problems = customerProblems(f);
  const show = (k: keyof CustomerFields) => (tried ? problems[k] : null) ?? fieldError(error, k);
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
      <label>
        الهاتف
        <input aria-label="الهاتف" dir="ltr" value={f.phone} onChange={(e) => setF({ ...f, phone: e.target.value })} aria-invalid={!!show("phone") || undefined} />
        {show("phone") && <span className="field-error">{show("phone")}</span>}
      </label>
      <label>
        {f.is_company ? "الرقم الضريبي" : "الرقم الوطني"}
        <input aria-label="الرقم الضريبي" dir="ltr" value={f.tax_number} onChange={(e) => setF({ ...f, tax_number: e.target.value })} aria-invalid={!!show("tax_number") || undefined} />
        {show("tax_number") && <span className="field-error">{show("tax_number")}</span>}
      </label>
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
    queryFn: ({ signal }) => apiGet<{ id: string; name: string; phone?: string; tax_number?: string; is_company?: boolean }>(companyPath(companyId, `customers/${id}`), { signal }),
    enabled: !!id,
  });
  if (id && q.isError) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  if (id && !q.data) return <main className="acc-page" aria-busy="true" />;
  const before = q.data ? { name: q.data.name, is_company: q.data.is_company === true, phone: q.data.phone ?? "", tax_number: q.data.tax_number ?? "" } : null;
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
