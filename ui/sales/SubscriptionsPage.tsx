// The customers' recurring services with their renewal dates: views, figures,
// status actions, date and note edits, and the new-subscription form.
import { useState } from "react";
import { useSearchParams } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { useRecord } from "../api/hooks";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { saved } from "../api/notify";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "./Amount";
import {
  BILLING_CYCLE_AR,
  SUBSCRIPTION_STATUS_AR,
  VIEWS,
  changedFields,
  figures,
  missingItems,
  newSubscriptionBody,
  rowMarker,
  viewFilters,
  type BillingCycle,
  type NewSubscription,
  type SubscriptionRow,
  type SubscriptionView,
} from "./subscriptions";
import "../accounting/accounting.css";
import "./sales.css";

type Named = { id: string; name: string; name_ar?: string | null };
type ListAnswer<T> = { data?: T[]; rows?: T[]; total?: number };
const rowsOf = <T,>(a: ListAnswer<T> | undefined): T[] => a?.data ?? a?.rows ?? [];

function useSubscriptionWrite() {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  return async (method: "POST" | "PATCH", path: string, body: unknown, invalidates: readonly string[]) => {
    const out = await apiSend(method, companyPath(companyId, path), body);
    await Promise.all(invalidationKeys(invalidates, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    return out;
  };
}

export function NewSubscriptionForm({ customerId, onDone }: { customerId?: string; onDone: () => void }) {
  const { companyId } = useCompany();
  const write = useSubscriptionWrite();
  const customers = useRecord<ListAnswer<Named>>("customers", companyId, "customers", { filters: { limit: 200 } });
  const products = useRecord<ListAnswer<Named>>("products", companyId, "products", { filters: { limit: 200, active: true } });
  // One id per opened form: a repeated press after an unclear failure adds nothing twice.
  const [id] = useState(newId);
  const [f, setF] = useState<NewSubscription>({
    customer_id: customerId ?? "",
    product_id: "",
    billing_cycle: "yearly",
    start_date: todayAmman(),
    end_date: "",
    price: "",
    notes: "",
  });
  const [missing, setMissing] = useState<string[]>([]);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const set = (k: keyof NewSubscription, v: string) => setF((x) => ({ ...x, [k]: v }));
  const submit = async () => {
    const items = missingItems(f);
    setMissing(items);
    if (items.length) return;
    setBusy(true);
    setError(null);
    try {
      await write("POST", "customer-subscriptions", newSubscriptionBody(id, f), ["subscriptions", "customers"]);
      saved("أُضيف الاشتراك");
      onDone();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="acc-card"
      aria-label="اشتراك جديد"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <h2>اشتراك جديد</h2>
      <label>
        العميل
        <select value={f.customer_id} onChange={(e) => set("customer_id", e.target.value)}>
          <option value="">—</option>
          {rowsOf(customers.data).map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        الخدمة
        <select value={f.product_id} onChange={(e) => set("product_id", e.target.value)}>
          <option value="">—</option>
          {rowsOf(products.data).map((p) => (
            <option key={p.id} value={p.id}>
              {p.name_ar || p.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        الدورة
        <select value={f.billing_cycle} onChange={(e) => set("billing_cycle", e.target.value as BillingCycle)}>
          {(Object.keys(BILLING_CYCLE_AR) as BillingCycle[]).map((k) => (
            <option key={k} value={k}>
              {BILLING_CYCLE_AR[k]}
            </option>
          ))}
        </select>
      </label>
      <label>
        تاريخ البدء
        <input type="date" value={f.start_date} onChange={(e) => set("start_date", e.target.value)} />
      </label>
      <label>
        تاريخ الانتهاء
        <input type="date" value={f.end_date} onChange={(e) => set("end_date", e.target.value)} />
      </label>
      <label>
        السعر لكل دورة (د.أ)
        <input inputMode="decimal" value={f.price} onChange={(e) => set("price", e.target.value)} />
      </label>
      <label>
        ملاحظات
        <textarea value={f.notes} onChange={(e) => set("notes", e.target.value)} />
      </label>
      {missing.length > 0 && <p role="alert">أكمل: {missing.join("، ")}</p>}
      <WriteError error={error} marksFields={false} />
      <button type="submit" className="button primary" disabled={busy}>
        أضف الاشتراك
      </button>
      <button type="button" className="button" onClick={onDone}>
        إلغاء
      </button>
    </form>
  );
}

function EditDates({ row, onDone }: { row: SubscriptionRow; onDone: () => void }) {
  const write = useSubscriptionWrite();
  const [start, setStart] = useState(row.start_date);
  const [end, setEnd] = useState(row.end_date ?? "");
  const [notes, setNotes] = useState(row.notes ?? "");
  const [problem, setProblem] = useState("");
  const [error, setError] = useState<unknown>(null);
  const submit = async () => {
    if (end && end < start) {
      setProblem("تاريخ الانتهاء قبل تاريخ البدء");
      return;
    }
    setProblem("");
    const body = changedFields(row, { start_date: start, end_date: end, notes });
    if (Object.keys(body).length === 0) return onDone();
    try {
      await write("PATCH", `customer-subscriptions/${row.id}`, body, ["subscriptions"]);
      saved("حُفظ الاشتراك");
      onDone();
    } catch (e) {
      setError(e);
    }
  };
  return (
    <form
      aria-label="تعديل الاشتراك"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <label>
        تاريخ البدء <input type="date" value={start} onChange={(e) => setStart(e.target.value)} />
      </label>
      <label>
        تاريخ الانتهاء <input type="date" value={end} onChange={(e) => setEnd(e.target.value)} />
      </label>
      <label>
        ملاحظات <input value={notes} onChange={(e) => setNotes(e.target.value)} />
      </label>
      {problem && <p role="alert">{problem}</p>}
      <WriteError error={error} marksFields={false} />
      <button type="submit" className="button primary">
        احفظ
      </button>
      <button type="button" className="button" onClick={onDone}>
        تراجع
      </button>
    </form>
  );
}

const STATUS_ACTIONS: ReadonlyArray<{ to: string; label: string; toast: string; from: readonly string[] }> = [
  { to: "active", label: "فعّله", toast: "فُعّل الاشتراك", from: ["inactive", "expired", "cancelled"] },
  { to: "expired", label: "علّمه منتهياً", toast: "عُلّم منتهياً", from: ["active"] },
  { to: "cancelled", label: "ألغِه", toast: "أُلغي الاشتراك", from: ["active", "inactive"] },
];

export function SubscriptionsPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الاشتراكات" });
  const write = useSubscriptionWrite();
  const [params, setParams] = useSearchParams();
  const view = (VIEWS.find(([k]) => k === params.get("view"))?.[0] ?? "active") as SubscriptionView;
  const q = params.get("q") ?? "";
  const [text, setText] = useState(q);
  const [editing, setEditing] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const today = todayAmman();
  const list = useRecord<ListAnswer<SubscriptionRow>>("subscriptions", companyId, "customer-subscriptions", {
    filters: viewFilters(view, q, today),
  });
  const rows = rowsOf(list.data);
  const figs = figures(rows, today);
  const mayWrite = ctx.can("customers.create") || ctx.can("customers.edit");
  const set = (changes: Record<string, string>) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(changes)) {
      if (v) next.set(k, v);
      else next.delete(k);
    }
    setParams(next);
  };
  const act = async (row: SubscriptionRow, status: string, toast: string) => {
    setError(null);
    try {
      await write("PATCH", `customer-subscriptions/${row.id}`, { status }, ["subscriptions"]);
      saved(toast);
    } catch (e) {
      setError(e);
    }
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الاشتراكات</h1>
        {ctx.can("customers.create") && (
          <button type="button" className="button primary" onClick={() => set({ new: "1" })}>
            اشتراك جديد
          </button>
        )}
      </header>
      {params.get("new") === "1" && ctx.can("customers.create") && (
        <NewSubscriptionForm customerId={params.get("customer") ?? undefined} onDone={() => set({ new: "", customer: "" })} />
      )}
      <nav className="inv-tabs" aria-label="العرض">
        {VIEWS.map(([k, label]) => (
          <button key={k} type="button" className="button" aria-pressed={view === k} onClick={() => set({ view: k === "active" ? "" : k })}>
            {label}
          </button>
        ))}
      </nav>
      <form
        className="acc-filters"
        role="search"
        onSubmit={(e) => {
          e.preventDefault();
          set({ q: text.trim() });
        }}
      >
        <input type="search" aria-label="بحث في الاشتراكات" placeholder="الخدمة أو العميل" value={text} onChange={(e) => setText(e.target.value)} />
      </form>
      <section className="acc-cards" aria-label="أرقام الاشتراكات">
        <div className="acc-card">
          <span>في القائمة</span> <b className="num">{list.data?.total ?? rows.length}</b>
        </div>
        <button type="button" className="acc-card" onClick={() => set({ view: "renewal" })}>
          <span>تجديد خلال 30 يوماً</span> <b className="num">{figs.renewing}</b>
        </button>
        <div className="acc-card">
          <span>الإيراد الشهري المتكرر (تقريبي)</span> <Amount value={figs.monthly} />
        </div>
      </section>
      <WriteError error={error} marksFields={false} />
      {list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : (
        <table className="acc-table" aria-label="الاشتراكات">
          <thead>
            <tr>
              <th>الخدمة</th>
              <th>العميل</th>
              <th>الحالة</th>
              <th>البدء</th>
              <th>الانتهاء</th>
              <th>السعر (د.أ)</th>
              {mayWrite && <th aria-label="إجراءات" />}
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const marker = rowMarker(r, today);
              return (
                <tr key={r.id} className={r.status === "cancelled" ? "inv-dim" : ""}>
                  <td>
                    {r.name}
                    {r.notes && <small className="acc-muted"> {r.notes}</small>}
                  </td>
                  <td>{r.customer?.name ?? "—"}</td>
                  <td>
                    {SUBSCRIPTION_STATUS_AR[r.status] ?? r.status}
                    {marker && <span className="inv-chip"> {marker}</span>}
                  </td>
                  <td className="num">{formatDate(r.start_date)}</td>
                  <td className="num">{formatDate(r.end_date)}</td>
                  <td>
                    <Amount value={r.price} />
                  </td>
                  {mayWrite && (
                    <td>
                      {editing === r.id ? (
                        <EditDates row={r} onDone={() => setEditing(null)} />
                      ) : (
                        <>
                          {STATUS_ACTIONS.filter((a) => a.from.includes(r.status)).map((a) => (
                            <button key={a.to} type="button" className="button" onClick={() => void act(r, a.to, a.toast)}>
                              {a.label}
                            </button>
                          ))}
                          <button type="button" className="button" onClick={() => setEditing(r.id)}>
                            عدّل
                          </button>
                        </>
                      )}
                    </td>
                  )}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {rows.length === 0 && !list.isFetching && <p className="acc-muted">لا اشتراكات في هذا العرض</p>}
    </main>
  );
}

export default SubscriptionsPage;
