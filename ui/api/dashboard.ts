// The dashboard answer reshaped into what the dashboard screen draws.

export const DASHBOARD_BLOCKS = "cash,receivables,aging,top_debtors,low_stock,einvoicing";

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
const n = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
const list = (v: unknown): Obj[] => (Array.isArray(v) ? (v as Obj[]) : []);

export function reshapeDashboard(answer: Obj): Obj {
  if (!answer || typeof answer !== "object" || !("data" in answer) || typeof answer.data !== "object" || !answer.data) return answer;
  const { data, ...rest } = answer as Obj & { data: Obj };
  const out: Obj = { ...rest, ...data };
  if (out.period === undefined) out.period = { from: answer.from };
  const cash = obj(data.cash);
  if ("cash" in data) out.cash = { total: n(cash.total) };
  if ("receivables" in data) {
    const r = obj(data.receivables);
    out.receivables = { total: n(r.total), overdue: n(r.overdue) };
  }
  if ("aging" in data) {
    const a = obj(data.aging);
    out.aging = { not_due: n(a.current), d1_30: n(a.days30), d31_plus: n(a.days60) + n(a.days90) + n(a.over90) };
  }
  if ("top_debtors" in data) {
    out.top_debtors = list(data.top_debtors).map((d) => ({ id: d.customer_id, name: d.name, balance: n(d.balance), overdue: n(d.overdue) }));
  }
  if ("low_stock" in data) {
    const ls = obj(data.low_stock);
    out.low_stock = list(ls.items).map((i) => ({ id: i.id, name: i.name_ar || i.name, qty: n(i.stock_qty), min: n(i.min_qty) }));
    out.low_stock_count = n(ls.count);
  }
  if ("einvoicing" in data) {
    const e = obj(data.einvoicing);
    // Only an approved document is accepted; a submitted one is still being processed.
    out.einvoicing = { connected: true, accepted: n(e.approved), pending: n(e.submitted), rejected: n(e.rejected), not_sent: n(e.not_submitted) };
  }
  return out;
}
