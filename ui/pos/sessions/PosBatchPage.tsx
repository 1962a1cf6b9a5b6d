// "دفعة فواتير POS": several POS receipts at once on a chosen date.
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet } from "../../api/client";
import { companyPath } from "../../api/query-string";
import { errorText, isApiError, isUncertainWrite } from "../../api/errors";
import { invalidationKeys } from "../../api/query-client";
import { todayAmman } from "../../lib/dates";
import { formatMoney } from "../../sales/money-format";
import { round3 } from "../../sales/money";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { bootstrapQuery } from "../pos-api";
import { pricingMode, type PosProduct } from "../cart";
import { BATCH_MAX, batchBody, draftFigures, draftLine, draftProblems, makeDrafts, runBatch, type Draft, type Outcome } from "./batch-model";
import { BATCH_INVALIDATES, BATCH_PERMISSION, sendBatchSale, type BatchBody } from "./sessions-api";
import "./sessions.css";

const METHODS: { key: BatchBody["payment_method"]; label: string }[] = [
  { key: "cash", label: "نقداً" },
  { key: "card", label: "بطاقة" },
  { key: "cliq", label: "CliQ" },
];

function outcomeText(o: Outcome | undefined): string | null {
  if (!o) return null;
  if (o.kind === "ok") return "✓ " + o.receipt + " · " + formatMoney(o.total);
  if (o.kind === "unknown") return "لم نتأكد إن كان قد سُجّل — أعد الإرسال بالمعرّف نفسه";
  if (o.kind === "skipped") return "لم يُرسل";
  return o.message;
}

export function PosBatchPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "دفعة فواتير POS" });
  const qc = useQueryClient();
  const boot = useQuery(bootstrapQuery(companyId));
  const mode = pricingMode(boot.data?.company);
  const products = boot.data?.products ?? [];
  const today = todayAmman();
  const [date, setDate] = useState(today);
  const [count, setCount] = useState("5");
  const [method, setMethod] = useState<BatchBody["payment_method"]>("cash");
  const [defaults, setDefaults] = useState<PosProduct[]>([]);
  const [drafts, setDrafts] = useState<Draft[]>([]);
  const [results, setResults] = useState<Record<string, Outcome>>({});
  const [running, setRunning] = useState(false);
  const lock = useQuery({
    queryKey: ["period-lock", companyId, date],
    queryFn: ({ signal }) => apiGet<{ locked: boolean; message_ar?: string | null }>(companyPath(companyId, "period-lock"), { query: { dates: date }, signal }),
    enabled: /^\d{4}-\d{2}-\d{2}$/.test(date),
  });
  const n = Number(count);
  const countOk = Number.isInteger(n) && n >= 1 && n <= BATCH_MAX;
  const future = date > today;
  const locked = lock.data?.locked === true;
  const pending = drafts.filter((d) => results[d.id]?.kind !== "ok");
  const empty = pending.filter((d) => d.lines.length === 0);
  const withProblems = pending.filter((d) => draftProblems(d, mode).length > 0);
  const ready = pending.length - empty.length - withProblems.length;
  const totals = useMemo(() => {
    let tax = 0, total = 0;
    for (const d of pending) {
      const f = draftFigures(d, mode);
      tax += f.tax;
      total += f.total;
    }
    return { tax: round3(tax), total: round3(total) };
  }, [pending, mode]);
  const failed = drafts.filter((d) => results[d.id] && results[d.id].kind !== "ok");

  if (!ctx.can(BATCH_PERMISSION)) return <main className="ps-page"><p>لا تملك صلاحية إنشاء إيصالات مجمّعة.</p></main>;

  const edit = (id: string, f: (d: Draft) => Draft) => setDrafts((list) => list.map((d) => (d.id === id ? f(d) : d)));
  const approve = async (list: Draft[]) => {
    if (running) return;
    setRunning(true);
    try {
      await runBatch(
        list,
        (d) => sendBatchSale(companyId, batchBody(d, date, method, mode)),
        (e) => ({ uncertain: isUncertainWrite(e), forbidden: isApiError(e) && e.status === 403, message: errorText(e) }),
        (id, o) => setResults((r) => ({ ...r, [id]: o })),
      );
    } finally {
      setRunning(false);
      await Promise.all(invalidationKeys(BATCH_INVALIDATES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    }
  };

  return (
    <main className="ps-page">
      <header className="ps-head">
        <h1>دفعة فواتير POS</h1>
        <Link to={`/c/${companyId}/pos/transactions`}>كل العمليات</Link>
      </header>
      <section className="ps-section" aria-label="الإعدادات">
        <div className="ps-row">
          <label>
            تاريخ إصدار الفواتير <input type="date" value={date} max={today} onChange={(e) => setDate(e.target.value)} />
          </label>
          <label>
            عدد الفواتير <input inputMode="numeric" dir="ltr" value={count} onChange={(e) => setCount(e.target.value)} size={4} />
          </label>
          <label>
            طريقة الدفع{" "}
            <select value={method} onChange={(e) => setMethod(e.target.value as BatchBody["payment_method"])}>
              {METHODS.map((m) => (
                <option key={m.key} value={m.key}>
                  {m.label}
                </option>
              ))}
            </select>
          </label>
        </div>
        {future && <p className="ps-error">لا يقبل تاريخاً في المستقبل</p>}
        {locked && <p className="ps-error">{lock.data?.message_ar ?? "هذا التاريخ داخل سنة مالية مقفلة."}</p>}
        {!countOk && <p className="ps-error">من 1 إلى {BATCH_MAX}</p>}
        <label>
          المنتجات الافتراضية{" "}
          <select
            value=""
            onChange={(e) => {
              const p = products.find((x) => x.id === e.target.value);
              if (p && !defaults.some((d) => d.id === p.id)) setDefaults([...defaults, p]);
            }}
          >
            <option value="">أضف منتجاً…</option>
            {products.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name_ar || p.name}
              </option>
            ))}
          </select>
        </label>
        <div className="ps-row">
          {defaults.map((p) => (
            <span key={p.id} className="ps-chip">
              {p.name_ar || p.name}{" "}
              <button type="button" className="link-button" aria-label={"إزالة " + (p.name_ar || p.name)} onClick={() => setDefaults(defaults.filter((d) => d.id !== p.id))}>
                ×
              </button>
            </span>
          ))}
        </div>
        <button type="button" className="button" disabled={!countOk || running} onClick={() => (setDrafts(makeDrafts(n, defaults, mode)), setResults({}))}>
          {"إنشاء المسودات (" + (countOk ? n : 0) + " فاتورة)"}
        </button>
      </section>
      <div className="ps-drafts">
        {drafts.map((d, k) => {
          const problems = draftProblems(d, mode);
          const o = results[d.id];
          const f = draftFigures(d, mode);
          return (
            <section key={d.id} className="ps-section" aria-label={"المسودة " + (k + 1)}>
              <h2>
                {"المسودة " + (k + 1)} {o && <span className={o.kind === "ok" ? "ps-ok" : "ps-danger"}>{outcomeText(o)}</span>}
              </h2>
              <table className="ps-table">
                <tbody>
                  {d.lines.map((l, i) => (
                    <tr key={i}>
                      <td>{l.product.name_ar || l.product.name}</td>
                      {(["qty", "price", "discount"] as const).map((field) => (
                        <td key={field}>
                          <input
                            aria-label={{ qty: "الكمية", price: "السعر", discount: "الخصم" }[field]}
                            inputMode="decimal"
                            dir="ltr"
                            size={7}
                            disabled={o?.kind === "ok"}
                            value={String(l[field])}
                            onChange={(e) => edit(d.id, (x) => ({ ...x, lines: x.lines.map((y, j) => (j === i ? { ...y, [field]: Number(e.target.value) || 0 } : y)) }))}
                          />
                        </td>
                      ))}
                      <td>
                        <button type="button" className="link-button" disabled={o?.kind === "ok"} onClick={() => edit(d.id, (x) => ({ ...x, lines: x.lines.filter((_, j) => j !== i) }))}>
                          حذف
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
              {o?.kind !== "ok" && (
                <select
                  aria-label="أضف منتجاً للمسودة"
                  value=""
                  onChange={(e) => {
                    const p = products.find((x) => x.id === e.target.value);
                    if (p) edit(d.id, (x) => ({ ...x, lines: [...x.lines, draftLine(p, mode)] }));
                  }}
                >
                  <option value="">أضف منتجاً…</option>
                  {products.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name_ar || p.name}
                    </option>
                  ))}
                </select>
              )}
              <p className="ps-muted">
                الإجمالي <bdi dir="ltr">{formatMoney(f.total)}</bdi>
                {problems.length > 0 && <span className="ps-danger"> · {problems.join(" · ")}</span>}
              </p>
            </section>
          );
        })}
      </div>
      {drafts.length > 0 && (
        <section className="ps-section" aria-label="الملخص">
          <p>
            جاهزة {ready} · فارغة {empty.length} · الضريبة <bdi dir="ltr">{formatMoney(totals.tax)}</bdi> · الإجمالي <bdi dir="ltr">{formatMoney(totals.total)}</bdi>
          </p>
          <div className="ps-row">
            <button
              type="button"
              className="button primary"
              disabled={running || ready === 0 || empty.length > 0 || withProblems.length > 0 || future || locked || Object.keys(results).length > 0}
              aria-busy={running}
              onClick={() => void approve(pending)}
            >
              {"اعتماد (" + ready + ")"}
            </button>
            {failed.length > 0 && !running && (
              <button type="button" className="button" onClick={() => void approve(failed)}>
                {"إعادة إرسال الفاشلة (" + failed.length + ")"}
              </button>
            )}
          </div>
        </section>
      )}
    </main>
  );
}
