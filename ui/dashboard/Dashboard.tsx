// The home screen: how the shop is doing in the chosen range, one card per
// block the member may see, each leading to its page; a new company sees its
// first steps instead of zeros.
import type { ReactNode } from "react";
import { Link, useSearchParams } from "react-router";
import { useDashboard } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";
import { Amount } from "../sales/Amount";
import { toAmount } from "../sales/money";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { formatDate, todayAmman } from "../lib/dates";
import { pluralAr } from "../lib/plural";
import { firstSteps, rangeOf, RANGES, visibleCards, type CardKey, DEFAULT_RANGE } from "./dashboard-cards";
import "../accounting/accounting.css";
import "./dashboard.css";

const DOCUMENTS = { one: "مستند واحد", two: "مستندان", few: "مستندات", many: "مستنداً", zero: "لا مستندات" };
const PRODUCTS = { one: "منتج واحد", two: "منتجان", few: "منتجات", many: "منتجاً", zero: "لا منتجات" };

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const list = (v: unknown): Obj[] => (Array.isArray(v) ? (v as Obj[]) : []);
const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

function CardBox({ title, to, link, children }: { title: string; to: string; link: string; children: ReactNode }) {
  const { companyId } = useCompany();
  return (
    <section className="acc-card dash-card" aria-label={title}>
      <h2>{title}</h2>
      <div>{children}</div>
      <Link to={`/c/${companyId}${to}`}>{link}</Link>
    </section>
  );
}

export function Dashboard() {
  const { companyId, company, can } = useCompany();
  usePageTitle({ header: "الرئيسية" });
  const [params, setParams] = useSearchParams();
  const range = rangeOf(params.get("range"));
  const q = useDashboard(companyId, range);
  const cards = visibleCards(can);
  const setRange = (r: string) => setParams(r === DEFAULT_RANGE ? {} : { range: r }, { replace: true });

  if (q.isError && !q.data) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  const d = (q.data ?? {}) as Obj;
  const steps = q.data ? firstSteps(d) : null;

  return (
    <main className={"acc-page" + (q.isFetching && q.data ? " acc-loading" : "")}>
      <header className="acc-head">
        <h1>{company.name_ar || company.name}</h1>
        <div className="rep-tabs" role="group" aria-label="الفترة">
          {RANGES.map((r) => (
            <button key={r.key} type="button" className={"button" + (r.key === range ? " primary" : "")} aria-pressed={r.key === range} onClick={() => setRange(r.key)}>
              {r.label}
            </button>
          ))}
        </div>
      </header>
      {!q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : steps ? (
        <FirstStepsCard steps={steps} />
      ) : cards.length === 0 ? (
        <p className="acc-empty">لا بطاقات ضمن صلاحياتك. اطلب الصلاحية من مالك الحساب.</p>
      ) : (
        <div className="acc-cards dash-cards">
          {cards.map((k) => (
            <Card key={k} kind={k} d={d} />
          ))}
        </div>
      )}
    </main>
  );
}

function FirstStepsCard({ steps }: { steps: NonNullable<ReturnType<typeof firstSteps>> }) {
  const { companyId, can } = useCompany();
  const items: Array<[boolean, string, string, string]> = [
    [steps.products && can("products.view"), "/products/new", "أضف منتجاتك", "الأصناف وأسعارها، لتبيع بها على الكاشير وفي الفواتير."],
    [steps.till && can("pos.view"), "/pos", "افتح فترة على الكاشير", "ابدأ البيع وسجّل النقد في الصندوق."],
    [steps.invoice && can("invoices.create"), "/invoices/new", "أصدر أول فاتورة", "فاتورة ضريبية لعميل، تُرسل إلى جو فوترة."],
  ];
  const shown = items.filter(([on]) => on);
  return (
    <section className="acc-card" aria-label="الخطوات الأولى">
      <h2>الخطوات الأولى</h2>
      <p>لا حركة في شركتك بعد. ابدأ من هنا:</p>
      {shown.length === 0 ? (
        <p className="acc-muted">ستظهر الأرقام هنا حين تبدأ الحركة في الشركة.</p>
      ) : (
        <ol>
          {shown.map(([, to, title, note]) => (
            <li key={to}>
              <Link to={`/c/${companyId}${to}`}>{title}</Link> <span className="acc-muted">{note}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

function Card({ kind, d }: { kind: CardKey; d: Obj }) {
  const { can } = useCompany();
  switch (kind) {
    case "sales": {
      const s = obj(d.sales);
      const p = obj(d.period);
      return (
        <CardBox title="المبيعات" to={can("reports.view") ? "/reports/sales?tab=day" : "/pos/transactions"} link={can("reports.view") ? "تقرير المبيعات" : "عمليات الكاشير"}>
          {Object.keys(s).length ? (
            <>
              <Amount value={s.total} currency large />
              <p className="acc-muted">
                {pluralAr(toAmount(s.count), DOCUMENTS)} · قبل الضريبة <Amount value={s.net} /> · من <bdi className="num">{formatDate(text(p.from))}</bdi>
              </p>
            </>
          ) : (
            <p className="acc-muted">لا أرقام مبيعات بعد.</p>
          )}
        </CardBox>
      );
    }
    case "till": {
      const t = obj(d.till ?? d.pos_today);
      const has = Object.keys(t).length > 0;
      return (
        <CardBox title="كاشير اليوم" to="/pos" link="فتح الكاشير">
          {has ? (
            <dl className="acc-meta">
              <dt>المبيعات</dt>
              <dd><Amount value={t.sales} currency /></dd>
              <dt>الإيصالات</dt>
              <dd className="num">{text(t.receipts ?? t.count)}</dd>
              <dt>فترات مفتوحة</dt>
              <dd className="num">{text(t.open_sessions)}</dd>
            </dl>
          ) : (
            <p className="acc-muted">البيع والفترات على شاشة الكاشير.</p>
          )}
        </CardBox>
      );
    }
    case "cash": {
      const accounts = list(d.cash_accounts ?? obj(d.cash).accounts);
      return (
        <CardBox title="النقد والبنوك" to="/banks" link="الصناديق والبنوك">
          <Amount value={obj(d.cash).total} currency large />
          {accounts.length > 0 && (
            <ul className="dash-list">
              {accounts.map((a) => (
                <li key={text(a.id ?? a.code)}>
                  {text(a.name)} <Amount value={a.balance} />
                </li>
              ))}
            </ul>
          )}
        </CardBox>
      );
    }
    case "receivables": {
      const r = obj(d.receivables);
      const a = obj(d.aging);
      return (
        <CardBox title="الذمم المدينة" to="/reports/aging" link="أعمار الذمم">
          <Amount value={r.total} currency large />
          <p className={toAmount(r.overdue) > 0 ? "rep-neg" : "acc-muted"}>
            متأخرة <Amount value={r.overdue} />
          </p>
          <dl className="acc-meta">
            <dt>لم يستحق</dt>
            <dd><Amount value={a.not_due} /></dd>
            <dt>1–30 يوماً</dt>
            <dd><Amount value={a.d1_30} /></dd>
            <dt>أكثر من 30</dt>
            <dd><Amount value={a.d31_plus} /></dd>
          </dl>
        </CardBox>
      );
    }
    case "top_debtors": {
      const rows = list(d.top_debtors);
      return (
        <CardBox title="أكبر المدينين" to="/customers" link="العملاء">
          {rows.length === 0 ? (
            <p className="acc-muted">لا ذمم مفتوحة.</p>
          ) : (
            <ol className="dash-list">
              {rows.map((r) => (
                <DebtorRow key={text(r.id)} r={r} />
              ))}
            </ol>
          )}
        </CardBox>
      );
    }
    case "low_stock": {
      const rows = list(d.low_stock);
      return (
        <CardBox title="مخزون منخفض" to="/reports/inventory?tab=reorder" link="ماذا أطلب؟">
          <p>
            {pluralAr(toAmount(d.low_stock_count ?? rows.length), PRODUCTS)} عند الحدّ الأدنى أو تحته
          </p>
          {rows.length > 0 && (
            <ul className="dash-list">
              {rows.slice(0, 5).map((r) => (
                <li key={text(r.id)}>
                  {text(r.name)}{" "}
                  <span className="acc-muted">
                    الكمية <bdi className="num">{text(r.qty)}</bdi> · الحد الأدنى <bdi className="num">{text(r.min)}</bdi>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </CardBox>
      );
    }
    case "einvoicing":
      return <EInvoicingCard e={obj(d.einvoicing)} />;
  }
}

function DebtorRow({ r }: { r: Obj }) {
  const { companyId } = useCompany();
  return (
    <li>
      <Link to={`/c/${companyId}/customers/${text(r.id)}`}>{text(r.name)}</Link> <Amount value={r.balance} />
      {toAmount(r.overdue) > 0 && (
        <span className="rep-neg">
          {" "}· متأخر <Amount value={r.overdue} />
        </span>
      )}
    </li>
  );
}

function EInvoicingCard({ e }: { e: Obj }) {
  const { companyId } = useCompany();
  const last = obj(e.last_rejected);
  return (
    <CardBox title={`صحة الفوترة الإلكترونية · جو فوترة ${formatDate(todayAmman())}`} to="/invoices" link="الفواتير">
      <p className={e.connected === false ? "rep-neg" : "acc-ok"}>{e.connected === false ? "غير متصل" : "متصل"}</p>
      <dl className="acc-meta">
        <dt>مقبولة</dt>
        <dd className="num">{text(e.accepted ?? 0)}</dd>
        <dt>مرفوضة</dt>
        <dd className="num">{text(e.rejected ?? 0)}</dd>
        <dt>لم تُرسل</dt>
        <dd className="num">{text(e.not_sent ?? 0)}</dd>
      </dl>
      {last.id !== undefined && (
        <p className="acc-note acc-warn" role="alert">
          {text(last.reference)} · مرفوضة — أُعيدت مسودة. {text(last.reason_ar)} <Link to={`/c/${companyId}/invoices/${text(last.id)}`}>عرض الفاتورة</Link>
        </p>
      )}
      <p className="acc-muted">الإرسال فوري: الفاتورة المقبولة تعود برمز QR مباشرة</p>
    </CardBox>
  );
}

export default Dashboard;
