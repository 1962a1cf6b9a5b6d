// A customer: its record, balance and statement, and the way to take a payment.
import { Link, useParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { companyPath } from "../api/query-string";
import { formatDate } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { formatMoney } from "../sales/money-format";
import { DAYS, pluralAr } from "../lib/plural";
import "../accounting/accounting.css";

interface Statement {
  opening_balance: number;
  total_debit: number;
  total_credit: number;
  closing_balance: number;
  entries: Array<{ date: string; type: string; ref: string; document_id: string | null; description: string; debit: number; credit: number; running_balance: number }>;
}

interface CustomerRecord {
  id: string;
  name: string;
  is_company?: boolean;
  phone?: string;
  tax_number?: string;
  national_id?: string;
  email?: string;
  contact_person?: string;
  address?: string;
  city?: string;
  website?: string;
  notes?: string;
  payment_terms?: number;
  credit_limit?: number;
  contacts?: Array<{ name?: string | null; role?: string | null; phone?: string | null; email?: string | null }>;
}

/** The record's filled details as label and text, in the form's order. */
export function customerDetails(c: CustomerRecord): Array<[string, string]> {
  const rows: Array<[string, string | undefined]> = [
    ["الهاتف", c.phone],
    [c.is_company ? "الرقم الضريبي" : "الرقم الوطني", c.is_company ? c.tax_number : c.national_id || c.tax_number],
    ["البريد الإلكتروني", c.email],
    ["الشخص المسؤول", c.contact_person],
    ["العنوان", [c.address, c.city].filter(Boolean).join("، ")],
    ["مدة السداد", c.payment_terms === undefined ? undefined : pluralAr(c.payment_terms, { ...DAYS, zero: "عند الاستلام" })],
    ["سقف الائتمان", c.credit_limit ? formatMoney(c.credit_limit) + " د.أ" : undefined],
    ["الموقع الإلكتروني", c.website],
    ["ملاحظات", c.notes],
  ];
  return rows.filter((r): r is [string, string] => !!r[1]);
}

export function CustomerDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const customer = useQuery({
    queryKey: ["customers", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<CustomerRecord>(companyPath(companyId, `customers/${id}`), { signal }),
  });
  const statement = useQuery({
    queryKey: ["customers", companyId, "statement", id],
    queryFn: ({ signal }) => apiGet<Statement>(companyPath(companyId, `customers/${id}/statement`), { signal }),
  });
  usePageTitle({ record: customer.data?.name ?? null, section: "العملاء" });
  if (customer.isError) {
    if (isApiError(customer.error) && customer.error.status === 404)
      return (
        <main className="acc-page">
          <h1>لم نجد هذا العميل</h1>
          <Link className="button primary" to={`/c/${companyId}/customers`}>
            كل العملاء
          </Link>
        </main>
      );
    return <LoadError error={customer.error} onRetry={() => void customer.refetch()} />;
  }
  const c = customer.data;
  if (!c) return <main className="acc-page" aria-busy="true" />;
  const s = statement.data;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{c.name}</h1>
        {(ctx.can("customers.edit") || ctx.can("customers.create")) && (
          <Link className="button" to={`/c/${companyId}/customers/${c.id}/edit`}>
            تعديل
          </Link>
        )}
        {ctx.can("payments.create") && (
          <Link className="button" to={`/c/${companyId}/receipts/new?customer=${c.id}`}>
            سند قبض
          </Link>
        )}
        {ctx.can("invoices.create") && (
          <Link className="button primary" to={`/c/${companyId}/invoices/new?customer=${c.id}`}>
            فاتورة جديدة
          </Link>
        )}
      </header>
      <dl className="acc-details" aria-label="بيانات العميل">
        {customerDetails(c).map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>
              <bdi>{value}</bdi>
            </dd>
          </div>
        ))}
      </dl>
      {(c.contacts ?? []).length > 0 && (
        <ul aria-label="جهات الاتصال">
          {(c.contacts ?? []).map((x, i) => (
            <li key={i}>{[x.name, x.role, x.phone, x.email].filter(Boolean).join(" · ")}</li>
          ))}
        </ul>
      )}
      <section className="acc-card" aria-label="الرصيد">
        <h2>الرصيد</h2>
        <Amount value={s?.closing_balance ?? 0} currency />
      </section>
      <section aria-label="كشف الحساب">
        <h2>كشف الحساب</h2>
        {statement.isError ? (
          <LoadError error={statement.error} onRetry={() => void statement.refetch()} />
        ) : (
          <table className="acc-table">
            <thead>
              <tr>
                <th>التاريخ</th>
                <th>المستند</th>
                <th>البيان</th>
                <th>مدين</th>
                <th>دائن</th>
                <th>الرصيد</th>
              </tr>
            </thead>
            <tbody>
              {(s?.entries ?? []).map((e, i) => (
                <tr key={i}>
                  <td className="num">{formatDate(e.date)}</td>
                  <td>{e.document_id && e.type === "invoice" ? <Link to={`/c/${companyId}/invoices/${e.document_id}`}>{e.ref}</Link> : e.ref}</td>
                  <td>{e.description}</td>
                  <td>{e.debit ? <Amount value={e.debit} /> : ""}</td>
                  <td>{e.credit ? <Amount value={e.credit} /> : ""}</td>
                  <td>
                    <Amount value={e.running_balance} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </main>
  );
}

export default CustomerDetailPage;
