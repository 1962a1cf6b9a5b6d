// A schedule of instalment cheques in one request: received from a customer
// (against one of its invoices or on account) or issued to a supplier. The
// whole schedule is saved or nothing, and a retry resends the same request id.
import { useMemo, useRef, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { addDays, formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { fils, fromFils } from "../sales/money";
import { BANKS_AR } from "../sales/ReceivePaymentPage";
import { deriveInvoiceState } from "../sales/invoice-state";
import { useTreasuryChoices, type InvoiceRecord } from "../sales/invoices-api";
import { CHEQUE_WRITES, ISSUED_CHEQUE_WRITES, pickAccount } from "../treasury/treasury-api";
import { instalmentAmounts, instalmentDue, instalmentNumber, type Interval } from "./instalments";
import type { Direction } from "./cheque-state";
import "../accounting/accounting.css";
import "../sales/sales.css";

export interface BatchRow {
  cheque_number: string;
  amount: string;
  due_date: string;
}

export function generateRows(total: number, count: number, first: string, interval: Interval, firstNumber: string): BatchRow[] {
  const n = Math.min(120, Math.max(1, Math.round(count) || 1));
  const amounts = instalmentAmounts(total, n);
  return Array.from({ length: n }, (_, i) => ({
    cheque_number: instalmentNumber(firstNumber.trim(), i),
    amount: amounts.length ? String(amounts[i]) : "",
    due_date: instalmentDue(first, i, interval),
  }));
}

/** What stops the schedule being sent, in the screen's order ("أكمل: " + items), or an empty list. */
export function batchProblems(
  b: { direction: Direction; party: string; invoice: string; account: string; rows: readonly BatchRow[]; paymentDate: string; left: number | null },
  today: string,
): string[] {
  const out: string[] = [];
  if (!b.party.trim()) out.push(b.direction === "out" ? "المورد" : "العميل");
  if (b.direction === "out" && !b.account) out.push("الحساب البنكي");
  if (!b.rows.length) out.push("الشيكات");
  if (b.rows.some((r) => !r.cheque_number.trim() || !(Number(r.amount) > 0) || !r.due_date)) out.push("رقم ومبلغ واستحقاق كل شيك");
  const numbers = b.rows.map((r) => r.cheque_number.trim()).filter(Boolean);
  if (new Set(numbers).size !== numbers.length) out.push("أرقام مكررة");
  const sum = b.rows.reduce((s, r) => s + (Number(r.amount) > 0 ? fils(Number(r.amount)) : 0), 0);
  if (b.left !== null && sum > fils(b.left)) out.push("المجموع أكبر من المتبقي");
  if (b.paymentDate > today) out.push("التاريخ في المستقبل");
  return out.length ? ["أكمل: " + out.join("، ")] : [];
}

export function ChequeBatchPage() {
  const { companyId } = useCompany();
  usePageTitle({ header: "جدول شيكات", section: "الشيكات" });
  const [params, setParams] = useSearchParams();
  const direction: Direction = params.get("dir") === "out" ? "out" : "in";
  const out = direction === "out";
  const navigate = useNavigate();
  const qc = useQueryClient();
  const today = todayAmman();
  const [customer, setCustomer] = useState("");
  const [supplier, setSupplier] = useState("");
  const [invoice, setInvoice] = useState("");
  const [bank, setBank] = useState(BANKS_AR[0]);
  const [drawer, setDrawer] = useState("");
  const [account, setAccount] = useState("");
  const [paymentDate, setPaymentDate] = useState(today);
  const [notes, setNotes] = useState("");
  const [total, setTotal] = useState("");
  const [count, setCount] = useState("6");
  const [first, setFirst] = useState(addDays(today, 30));
  const [interval, setInterval] = useState<Interval>("month");
  const [firstNumber, setFirstNumber] = useState("");
  const [rows, setRows] = useState<BatchRow[]>([]);
  const [problems, setProblems] = useState<string[]>([]);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  // One id for the schedule: pressing again after a failure never duplicates cheques.
  const requestId = useRef(newId());

  const customers = useQuery({
    queryKey: ["customers", companyId, "pick", ""],
    queryFn: ({ signal }) =>
      apiGet<{ data?: Array<{ id: string; name: string }>; rows?: Array<{ id: string; name: string }> }>(companyPath(companyId, "customers"), { query: { limit: 100 }, signal }).then(
        (a) => a.data ?? a.rows ?? [],
      ),
    enabled: !out,
  });
  const invoices = useQuery({
    queryKey: ["invoices", companyId, "unpaid-of", customer],
    queryFn: ({ signal }) =>
      apiGet<{ data?: InvoiceRecord[] }>(companyPath(companyId, "invoices"), { query: { view: "unpaid", page: 1, page_size: 100 }, signal }).then((a) =>
        (a.data ?? []).filter((i) => i.customer_id === customer),
      ),
    enabled: !out && !!customer,
  });
  const choices = useTreasuryChoices(companyId, out);
  const banks = (choices.data ?? []).filter((a) => a.is_active !== false && (a.kind === "bank" || String(a.code ?? "").startsWith("112")));
  const preset = pickAccount(banks, "bank");
  const ourAccount = account || preset?.account_id || preset?.id || "";
  const chosen = useMemo(() => (invoices.data ?? []).find((i) => i.id === invoice), [invoices.data, invoice]);
  const left = chosen ? (deriveInvoiceState(chosen, today).remaining ?? null) : null;
  const sum = fromFils(rows.reduce((s, r) => s + (Number(r.amount) > 0 ? fils(Number(r.amount)) : 0), 0));

  const switchDirection = (d: Direction) => {
    setParams(d === "out" ? { dir: "out" } : {}, { replace: true });
    setRows([]);
    setProblems([]);
    requestId.current = newId();
  };
  const send = async () => {
    if (busy) return;
    const found = batchProblems({ direction, party: out ? supplier : customer, invoice, account: ourAccount, rows, paymentDate, left }, today);
    setProblems(found);
    if (found.length) return;
    setBusy(true);
    setError(null);
    const cheques = rows.map((r) => ({ cheque_number: r.cheque_number.trim(), amount: Number(r.amount), due_date: r.due_date }));
    try {
      if (out) {
        await apiSend("POST", companyPath(companyId, "cheques/issue-batch"), {
          request_id: requestId.current,
          supplier_name: supplier.trim(),
          purchase_invoice_id: null,
          payment_date: paymentDate,
          notes: notes.trim(),
          our_account_id: ourAccount,
          cheques,
        });
      } else {
        const body: Record<string, unknown> = { request_id: requestId.current, customer_id: customer, invoice_id: invoice || null, payment_date: paymentDate, notes: notes.trim(), cheques };
        if (bank) body.drawee_bank = bank;
        if (drawer.trim()) body.drawer_name = drawer.trim();
        await apiSend("POST", companyPath(companyId, "cheques/receive-batch"), body);
      }
      await Promise.all(invalidationKeys(out ? ISSUED_CHEQUE_WRITES : CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved("سُجّل جدول " + cheques.length + " شيكات");
      navigate(`/c/${companyId}/cheques${out ? "?dir=out" : ""}`);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const edit = (i: number, k: keyof BatchRow, v: string) => setRows((rs) => rs.map((r, j) => (j === i ? { ...r, [k]: v } : r)));

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>جدول شيكات</h1>
      </header>
      <p className="acc-muted">شيكات مؤجلة على أقساط بطلب واحد: كل شيك يدخل الحافظة بتاريخ استحقاقه ونذكّرك قبله.</p>
      <nav className="inv-tabs" aria-label="الاتجاه">
        <button type="button" aria-pressed={!out} onClick={() => switchDirection("in")}>
          استلام من عميل
        </button>
        <button type="button" aria-pressed={out} onClick={() => switchDirection("out")}>
          إصدار لمورد
        </button>
      </nav>
      <div className="inv-form">
        {out ? (
          <>
            <label>
              المورد <input aria-label="المورد" value={supplier} onChange={(e) => setSupplier(e.target.value)} />
            </label>
            <p className="acc-muted">الدفعة على الحساب: لا تُربط بفاتورة شراء.</p>
            <label>
              الحساب البنكي
              <select aria-label="الحساب البنكي" value={ourAccount} onChange={(e) => setAccount(e.target.value)}>
                {banks.map((a) => (
                  <option key={a.id} value={a.account_id ?? a.id}>
                    {a.name ?? a.code}
                  </option>
                ))}
              </select>
            </label>
          </>
        ) : (
          <>
            <label>
              العميل
              <select
                aria-label="العميل"
                value={customer}
                onChange={(e) => {
                  setCustomer(e.target.value);
                  setInvoice("");
                  setDrawer((customers.data ?? []).find((c) => c.id === e.target.value)?.name ?? "");
                }}
              >
                <option value="">اختر العميل</option>
                {(customers.data ?? []).map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              الفاتورة
              <select
                aria-label="الفاتورة"
                value={invoice}
                onChange={(e) => {
                  setInvoice(e.target.value);
                  const inv = (invoices.data ?? []).find((i) => i.id === e.target.value);
                  if (inv) setTotal(String(deriveInvoiceState(inv, today).remaining ?? ""));
                }}
              >
                <option value="">على الحساب</option>
                {(invoices.data ?? []).map((i) => (
                  <option key={i.id} value={i.id}>
                    {(i.invoice_reference || "#" + i.invoice_number) + " — " + i.total + (i.paid_amount != null ? " · متبقٍ " + fromFils(fils(Number(i.total)) - fils(Number(i.paid_amount))) : "")}
                  </option>
                ))}
              </select>
            </label>
            <label>
              البنك المسحوب عليه
              <select aria-label="البنك المسحوب عليه" value={bank} onChange={(e) => setBank(e.target.value)}>
                {BANKS_AR.map((b) => (
                  <option key={b}>{b}</option>
                ))}
              </select>
            </label>
            <label>
              الساحب <input aria-label="الساحب" value={drawer} onChange={(e) => setDrawer(e.target.value)} />
            </label>
          </>
        )}
        <label>
          تاريخ الدفعة <input type="date" aria-label="تاريخ الدفعة" value={paymentDate} max={today} onChange={(e) => setPaymentDate(e.target.value)} />
        </label>
        <label>
          ملاحظات <textarea aria-label="ملاحظات" value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
      </div>
      <fieldset className="inv-form">
        <legend>جهّز الجدول</legend>
        <label>
          المجموع (د.أ) <input aria-label="المجموع" dir="ltr" inputMode="decimal" value={total} onChange={(e) => setTotal(e.target.value)} />
        </label>
        <label>
          عدد الشيكات <input aria-label="عدد الشيكات" dir="ltr" inputMode="numeric" value={count} onChange={(e) => setCount(e.target.value)} />
        </label>
        <label>
          أول استحقاق <input type="date" aria-label="أول استحقاق" value={first} onChange={(e) => setFirst(e.target.value)} />
        </label>
        <label>
          الفاصل
          <select aria-label="الفاصل" value={interval} onChange={(e) => setInterval(e.target.value as Interval)}>
            <option value="month">شهر</option>
            <option value="two_months">شهرين</option>
            <option value="week">أسبوع</option>
          </select>
        </label>
        <label>
          رقم أول شيك <input aria-label="رقم أول شيك" dir="ltr" value={firstNumber} onChange={(e) => setFirstNumber(e.target.value)} />
          <span className="acc-muted">تتسلسل الأرقام</span>
        </label>
        <button type="button" className="button" onClick={() => setRows(generateRows(Number(total), Number(count), first, interval, firstNumber))}>
          {rows.length ? "أعد توليد الجدول" : "ولّد الجدول"}
        </button>
      </fieldset>
      {rows.length > 0 && (
        <table className="acc-table" aria-label="الشيكات">
          <thead>
            <tr>
              <th>رقم الشيك</th>
              <th>الاستحقاق</th>
              <th>المبلغ (د.أ)</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r, i) => (
              <tr key={i}>
                <td>
                  <input aria-label={`رقم الشيك ${i + 1}`} dir="ltr" value={r.cheque_number} onChange={(e) => edit(i, "cheque_number", e.target.value)} />
                </td>
                <td>
                  <input type="date" aria-label={`استحقاق الشيك ${i + 1}`} value={r.due_date} onChange={(e) => edit(i, "due_date", e.target.value)} />
                </td>
                <td>
                  <input aria-label={`مبلغ الشيك ${i + 1}`} dir="ltr" inputMode="decimal" value={r.amount} onChange={(e) => edit(i, "amount", e.target.value)} />
                </td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={2}>
                {rows.length} شيكات · من {formatDate(rows[0].due_date)} إلى {formatDate(rows[rows.length - 1].due_date)}
              </td>
              <td className={left !== null && sum - left > 0.0005 ? "field-error" : undefined}>
                <Amount value={sum} />
              </td>
            </tr>
          </tfoot>
        </table>
      )}
      <p className="acc-muted">يُحفظ الجدول كله أو لا شيء؛ إعادة المحاولة بالضغطة نفسها لا تكرّر الشيكات.</p>
      {problems.map((p) => (
        <p key={p} className="field-error" role="alert">
          {p}
        </p>
      ))}
      <WriteError error={error} onRetry={() => void send()} />
      <div className="inv-actions">
        <button type="button" className="button primary" disabled={busy} onClick={() => void send()}>
          سجّل الجدول
        </button>
      </div>
    </main>
  );
}

export default ChequeBatchPage;
