// A customer: what it owes and how late, its statement, documents and record,
// and the way to take a payment.
import { Link, useParams, useSearchParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { companyPath } from "../api/query-string";
import { formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { formatMoney } from "../sales/money-format";
import { DAYS, pluralAr } from "../lib/plural";
import { STATUS_LABELS_AR } from "../sales/invoice-state";
import { QUOTE_STATE_AR } from "../sales/quote-state";
import { METHOD_LABELS_AR } from "../sales/ReceiptsList";
import { CUSTOMER_TABS, agingSegments, customerTab, type AgingBucket, type CustomerTab } from "./customer-page";
import "../accounting/accounting.css";
import "./customers.css";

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

/** The page's figures, read from the customer's invoices, receipts and ledger. */
export interface CustomerSummary {
  balance: number;
  overdue_amount: number;
  unapplied_credit: number;
  total_sales: number;
  received: number;
  open_invoices_count: number;
  aging: AgingBucket[];
  invoices: Array<{ id: string; invoice_reference: string | null; type: string; status: string; issue_date: string; due_date: string | null; total: number; remaining: number }>;
  receipts: Array<{ id: string; receipt_number: string; amount: number; payment_date: string; method: string; status: string }>;
  quotes: Array<{ id: string; quote_reference: string; status: string; issue_date: string; expiry_date: string; total: number }>;
  subscriptions?: Array<{ id: string; name: string; invoice_id: string | null; start_date: string; end_date: string; status: string }>;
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
  const [params, setParams] = useSearchParams();
  const tab = customerTab(params);
  const from = todayAmman().slice(0, 4) + "-01-01";
  const customer = useQuery({
    queryKey: ["customers", companyId, "record", id],
    queryFn: ({ signal }) => apiGet<CustomerRecord>(companyPath(companyId, `customers/${id}`), { signal }),
  });
  const summary = useQuery({
    queryKey: ["customers", companyId, "summary", id],
    queryFn: ({ signal }) => apiGet<CustomerSummary>(companyPath(companyId, `customers/${id}/summary`), { signal }),
  });
  const statement = useQuery({
    queryKey: ["customers", companyId, "statement", id, { from }],
    queryFn: ({ signal }) => apiGet<Statement>(companyPath(companyId, `customers/${id}/statement?from=${from}`), { signal }),
    enabled: tab === "statement",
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
  const f = summary.data;
  const base = `/c/${companyId}`;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{c.name}</h1>
        {(ctx.can("customers.edit") || ctx.can("customers.create")) && (
          <Link className="button" to={`${base}/customers/${c.id}/edit`}>
            تعديل
          </Link>
        )}
        {ctx.can("payments.create") && (
          <Link className="button" to={`${base}/receipts/new?customer=${c.id}`}>
            سند قبض
          </Link>
        )}
        {ctx.can("customers.create") && (
          <Link className="button" to={`${base}/subscriptions?new=1&customer=${c.id}`}>
            اشتراك جديد
          </Link>
        )}
        {ctx.can("invoices.create") && (
          <Link className="button primary" to={`${base}/invoices/new?customer=${c.id}`}>
            فاتورة جديدة
          </Link>
        )}
      </header>
      {summary.isError ? (
        <LoadError error={summary.error} onRetry={() => void summary.refetch()} />
      ) : (
        f && <Figures f={f} />
      )}
      <div className="inv-tabs" role="tablist" aria-label="أقسام العميل">
        {CUSTOMER_TABS.map(([k, label]) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setParams(k === "statement" ? {} : { tab: k }, { replace: true })}>
            {label}
          </button>
        ))}
      </div>
      <section role="tabpanel" aria-label={CUSTOMER_TABS.find(([k]) => k === tab)![1]}>
        {tab === "statement" && (statement.isError ? <LoadError error={statement.error} onRetry={() => void statement.refetch()} /> : <StatementTable s={statement.data} base={base} customerId={c.id} />)}
        {tab !== "statement" && tab !== "info" && f && <DocumentsTable tab={tab} f={f} base={base} />}
        {tab === "info" && <Info c={c} />}
      </section>
    </main>
  );
}

function Card({ title, value }: { title: string; value: number }) {
  return (
    <section className="acc-card" aria-label={title}>
      <h2>{title}</h2>
      <div>
        <Amount value={value} currency />
      </div>
    </section>
  );
}

function Figures({ f }: { f: CustomerSummary }) {
  const segments = agingSegments(f.aging);
  return (
    <>
      <div className="acc-cards">
        <Card title="الرصيد المستحق" value={Math.max(f.balance, 0)} />
        <Card title="منه متأخر" value={f.overdue_amount} />
        <Card title="إجمالي المبيعات" value={f.total_sales} />
        <Card title="المقبوض" value={f.received} />
      </div>
      <section aria-label="أعمار الذمة">
        <h2>أعمار الذمة</h2>
        {f.unapplied_credit > 0 && (
          <p>
            رصيد دائن / دفعة مقدمة <Amount value={f.unapplied_credit} currency />
          </p>
        )}
        {segments.length === 0 ? (
          <p>لا ذمم مفتوحة — كل الفواتير مسددة.</p>
        ) : (
          <>
            <div className="cust-aging-bar" aria-hidden="true">
              {segments.map((b) => (
                <span key={b.label_ar} data-bucket={b.key} style={{ inlineSize: `${b.share}%` }} />
              ))}
            </div>
            <ul className="cust-aging-legend">
              {segments.map((b) => (
                <li key={b.label_ar}>
                  {b.label_ar}: <Amount value={b.amount} currency /> ({pluralAr(b.count, INVOICES)})
                </li>
              ))}
            </ul>
          </>
        )}
      </section>
    </>
  );
}

const SUBSCRIPTION_AR: Readonly<Record<string, string>> = { active: "فعّال", inactive: "غير مفعّل", expired: "منتهٍ", cancelled: "ملغى" };

const INVOICES = { one: "فاتورة واحدة", two: "فاتورتان", few: "فواتير", many: "فاتورة" };

function StatementTable({ s, base, customerId }: { s: Statement | undefined; base: string; customerId: string }) {
  return (
    <>
      <Link to={`${base}/reports/statement?type=customer&id=${customerId}`}>كشف الحساب الكامل</Link>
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
              <td>{e.document_id && e.type === "invoice" ? <Link to={`${base}/invoices/${e.document_id}`}>{e.ref}</Link> : e.ref}</td>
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
    </>
  );
}

function DocumentsTable({ tab, f, base }: { tab: Exclude<CustomerTab, "statement" | "info">; f: CustomerSummary; base: string }) {
  const rows =
    tab === "invoices"
      ? f.invoices.map((x) => ({ id: x.id, to: `${base}/invoices/${x.id}`, ref: x.invoice_reference ?? "—", date: x.issue_date, state: STATUS_LABELS_AR[x.status] ?? x.status, amount: x.total, extra: x.remaining }))
      : tab === "receipts"
        ? f.receipts.map((x) => ({ id: x.id, to: `${base}/receipts/${x.id}`, ref: x.receipt_number, date: x.payment_date, state: x.status === "cancelled" ? "ملغى" : METHOD_LABELS_AR[x.method] ?? x.method, amount: x.amount, extra: null }))
        : tab === "subscriptions"
          ? (f.subscriptions ?? []).map((x) => ({ id: x.id, to: x.invoice_id ? `${base}/invoices/${x.invoice_id}` : `${base}/subscriptions`, ref: x.name, date: x.start_date, state: `${SUBSCRIPTION_AR[x.status] ?? x.status} · ينتهي ${formatDate(x.end_date)}`, amount: null, extra: null }))
          : f.quotes.map((x) => ({ id: x.id, to: `${base}/quotes/${x.id}`, ref: x.quote_reference, date: x.issue_date, state: QUOTE_STATE_AR[x.status] ?? x.status, amount: x.total, extra: null }));
  if (rows.length === 0) return <p>لا شيء بعد.</p>;
  return (
    <table className="acc-table">
      <thead>
        <tr>
          <th>المستند</th>
          <th>التاريخ</th>
          <th>{tab === "receipts" ? "الطريقة" : "الحالة"}</th>
          {tab !== "subscriptions" && <th>المبلغ (د.أ)</th>}
          {tab === "invoices" && <th>المتبقي (د.أ)</th>}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r.id}>
            <td>
              <Link to={r.to}>{r.ref}</Link>
            </td>
            <td className="num">{formatDate(r.date)}</td>
            <td>{r.state}</td>
            {r.amount !== null && (
              <td>
                <Amount value={r.amount} />
              </td>
            )}
            {tab === "invoices" && <td>{r.extra ? <Amount value={r.extra} /> : ""}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Info({ c }: { c: CustomerRecord }) {
  return (
    <>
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
    </>
  );
}

export default CustomerDetailPage;
