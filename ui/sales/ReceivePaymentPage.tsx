// A customer payment: cash, transfer or CliQ recorded as receipt parts (one
// per allocated invoice, one for the rest), or a post-dated cheque recorded
// in one request. Parts go one after another; a retry records every part not
// yet recorded, with the ids made for these inputs.
import { useMemo, useRef, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { addDays, todayAmman } from "../lib/dates";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import { useCompany } from "../routes/company-context";
import { QuickCustomerDialog } from "../customers/QuickCustomerDialog";
import { usePageTitle } from "../routes/page-title";
import { usePeriodLock } from "../accounting/usePeriodLock";
import { PeriodLockBanner } from "../accounting/PeriodLockBanner";
import { deriveInvoiceState } from "./invoice-state";
import { formatMoney } from "./money-format";
import { round3 } from "./money";
import { autoAllocate, manualAllocation, partsFor, pendingParts, progressText, recordParts, splitParts, type OpenInvoice, type PartsRun } from "./receipt-parts";
import { useInvoice, useTreasuryChoices, type InvoiceRecord } from "./invoices-api";
import { CHEQUE_WRITES, pickAccount } from "../treasury/treasury-api";
import "../accounting/accounting.css";
import "./sales.css";

type Method = "cash" | "cliq" | "bank_transfer" | "cheque";
const METHODS: ReadonlyArray<[Method, string]> = [
  ["cash", "نقداً"],
  ["cliq", "CliQ"],
  ["bank_transfer", "تحويل"],
  ["cheque", "شيك"],
];
export const BANKS_AR = [
  "البنك العربي",
  "بنك الإسكان",
  "البنك الأهلي الأردني",
  "بنك القاهرة عمّان",
  "بنك الاتحاد",
  "البنك الأردني الكويتي",
  "بنك الأردن",
  "البنك الاستثماري",
  "بنك المال الأردني",
  "بنك صفوة الإسلامي",
  "البنك الإسلامي الأردني",
  "البنك العربي الإسلامي الدولي",
  "بنك ABC",
  "بنك سوسيته جنرال",
  "البنك التجاري الأردني",
  "بنك الاستثمار العربي الأردني",
  "كابيتال بنك",
  "بنك دبي الإسلامي",
  "بنك آخر",
];

export function ReceivePaymentPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "سند قبض" });
  const navigate = useNavigate();
  const qc = useQueryClient();
  const [params] = useSearchParams();
  const invoiceId = params.get("invoice");
  const opened = useInvoice(companyId, invoiceId);
  const today = todayAmman();
  const [method, setMethod] = useState<Method>("cash");
  const [amount, setAmount] = useState<number | null>(null);
  const [date, setDate] = useState(today);
  const [chosenAccount, setAccount] = useState("");
  const [chequeNumber, setChequeNumber] = useState("");
  const [chequeDue, setChequeDue] = useState(addDays(today, 21));
  const [bank, setBank] = useState(BANKS_AR[0]);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const runRef = useRef<PartsRun | null>(null);
  const chequeRequest = useRef<{ signature: string; id: string } | null>(null);
  const treasury = useTreasuryChoices(companyId, true);
  const lock = usePeriodLock([date]);

  const [chosenCustomer, setChosenCustomer] = useState(params.get("customer") ?? "");
  const [adding, setAdding] = useState(false);
  const customers = useQuery({
    queryKey: ["customers", companyId, "pick", ""],
    queryFn: ({ signal }) =>
      apiGet<{ data?: Array<{ id: string; name: string }>; rows?: Array<{ id: string; name: string }> }>(companyPath(companyId, "customers"), { query: { limit: 100 }, signal }).then(
        (a) => a.data ?? a.rows ?? [],
      ),
    enabled: !invoiceId,
  });
  const customerId = opened.data?.customer_id ?? (chosenCustomer || null);
  const [manual, setManual] = useState(false);
  const [entries, setEntries] = useState<Record<string, number>>({});
  const unpaid = useQuery({
    queryKey: ["invoices", companyId, "unpaid-of", customerId],
    queryFn: ({ signal }) =>
      apiGet<{ data?: InvoiceRecord[] }>(companyPath(companyId, "invoices"), { query: { view: "unpaid", page: 1, page_size: 100 }, signal }).then((a) =>
        (a.data ?? []).filter((i) => i.customer_id === customerId),
      ),
    enabled: !!customerId,
  });
  const open: OpenInvoice[] = useMemo(
    () =>
      (unpaid.data ?? [])
        .map((i) => ({ id: i.id, reference: i.invoice_reference ?? "", due_date: i.due_date, issue_date: i.issue_date, remaining: deriveInvoiceState(i, today).remaining ?? 0 }))
        .filter((i) => i.remaining > 0),
    [unpaid.data, today],
  );
  const openedRemaining = opened.data ? deriveInvoiceState(opened.data, today).remaining ?? 0 : 0;
  const shownAmount = amount ?? (openedRemaining || null);
  const candidates = useMemo(
    () => (open.length ? open : opened.data ? [{ id: opened.data.id, reference: opened.data.invoice_reference ?? "", due_date: opened.data.due_date, remaining: openedRemaining }] : []),
    [open, opened.data, openedRemaining],
  );
  const manualResult = useMemo(() => manualAllocation(shownAmount ?? 0, entries, candidates), [shownAmount, entries, candidates]);
  const allocations = useMemo(
    () => (manual && method !== "cheque" ? manualResult.allocations : autoAllocate(shownAmount ?? 0, candidates, method === "cheque")),
    [manual, method, manualResult, shownAmount, candidates],
  );
  const oldest = allocations[0]?.invoice_id;
  const accounts = (treasury.data ?? []).filter((a) => a.is_active !== false);
  // Until one is chosen: the default cash box for cash, the default bank account for a transfer or CliQ.
  const preset = pickAccount(accounts, method === "cash" ? "cash" : "bank");
  const account = chosenAccount || (preset ? (preset.account_id ?? preset.id) : "");

  const problems: string[] = [];
  if (!customerId) problems.push("اختر العميل");
  if (!shownAmount || shownAmount <= 0) problems.push("أدخل المبلغ");
  if (method !== "cheque" && !account) problems.push("اختر الصندوق أو الحساب");
  if (method === "cheque" && !chequeNumber.trim()) problems.push("أدخل رقم الشيك");
  if (manual && method !== "cheque" && manualResult.problem) problems.push(manualResult.problem);
  if (date > today) problems.push("التاريخ لا يكون في المستقبل");
  if (lock.locked) problems.push("التاريخ داخل فترة مقفلة — غيّره");

  const refresh = () => Promise.all(invalidationKeys(CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));

  const submit = async () => {
    setTried(true);
    if (busy || problems.length) return;
    setBusy(true);
    setError(null);
    const amt = round3(shownAmount!);
    const signature = JSON.stringify([customerId, method, date, account, amt, allocations, chequeNumber.trim(), chequeDue, bank]);
    try {
      if (method === "cheque") {
        if (!chequeRequest.current || chequeRequest.current.signature !== signature) chequeRequest.current = { signature, id: newId() };
        await apiSend("POST", companyPath(companyId, "cheques/receive"), {
          request_id: chequeRequest.current.id,
          customer_id: customerId,
          payment_date: date,
          amount: amt,
          method: "cheque",
          allocations,
          cheque: { cheque_number: chequeNumber.trim(), due_date: chequeDue, drawee_bank: bank },
        });
        await refresh();
        saved("استُلم الشيك " + chequeNumber.trim());
        navigate(invoiceId ?? oldest ? `/c/${companyId}/invoices/${invoiceId ?? oldest}` : `/c/${companyId}/cheques`);
        return;
      }
      const run = partsFor(runRef.current, signature, () => splitParts(amt, allocations));
      runRef.current = run;
      const out = await recordParts(run, (p) =>
        apiSend("POST", companyPath(companyId, "receipts"), {
          id: p.id,
          customer_id: customerId,
          invoice_id: p.invoice_id,
          amount: p.amount,
          payment_date: date,
          method,
          cash_account_id: account,
        }).then(() => undefined),
      );
      runRef.current = out.run;
      await refresh();
      if (out.error) {
        setError(out.error);
        setProgress(progressText(out.run) + " اضغط الزر مرة أخرى لتسجيل الباقي.");
        return;
      }
      runRef.current = null;
      saved(out.run.parts.length === 1 ? "سُجّل سند القبض" : `سُجّلت ${out.run.parts.length} سندات قبض`);
      navigate(invoiceId ?? oldest ? `/c/${companyId}/invoices/${invoiceId ?? oldest}` : `/c/${companyId}/receipts`);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  const frozen = !!runRef.current && runRef.current.recorded.size > 0 && pendingParts(runRef.current).length > 0;
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>سند قبض</h1>
      </header>
      {opened.data && (
        <p>
          من {opened.data.customer_name} · الفاتورة <Link to={`/c/${companyId}/invoices/${opened.data.id}`}>{opened.data.invoice_reference}</Link> · المتبقي {formatMoney(openedRemaining)}
        </p>
      )}

      {oldest && invoiceId && oldest !== invoiceId && (
        <p className="inv-warnings">
          الأقدم أولاً: للعميل فاتورة أقدم {open.find((o) => o.id === oldest)?.reference}، فبدأنا بها قبل الفاتورة التي فتحت منها النافذة.
        </p>
      )}
      <form
        className="inv-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <fieldset className="inv-form-head" disabled={frozen}>
          {!invoiceId && (
            <label>
              العميل
              <select aria-label="العميل" value={chosenCustomer} onChange={(e) => setChosenCustomer(e.target.value)}>
                <option value="">اختر…</option>
                {(customers.data ?? []).map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          {!invoiceId && ctx.can("customers.create") && (
            <button type="button" className="link-button" onClick={() => setAdding(true)}>
              عميل جديد
            </button>
          )}
          {adding && (
            <QuickCustomerDialog
              onClose={() => setAdding(false)}
              onAdded={(c) => {
                setAdding(false);
                setChosenCustomer(c.id);
              }}
            />
          )}
          <label>
            الطريقة
            <select aria-label="الطريقة" value={method} onChange={(e) => setMethod(e.target.value as Method)}>
              {METHODS.map(([k, v]) => (
                <option key={k} value={k}>
                  {v}
                </option>
              ))}
            </select>
          </label>
          <label>
            المبلغ
            <NumericInput aria-label="المبلغ" field={PRICE_FIELD} value={shownAmount} onValueChange={setAmount} />
          </label>
          <label>
            التاريخ
            <input type="date" aria-label="التاريخ" value={date} max={today} onChange={(e) => setDate(e.target.value)} />
          </label>
          {method !== "cheque" ? (
            <label>
              الصندوق أو الحساب
              <select aria-label="الصندوق أو الحساب" value={account} onChange={(e) => setAccount(e.target.value)}>
                <option value="">اختر…</option>
                {accounts.map((a) => (
                  <option key={a.id} value={a.account_id ?? a.id}>
                    {a.name ?? a.code}
                  </option>
                ))}
              </select>
            </label>
          ) : (
            <>
              <label>
                رقم الشيك
                <input dir="ltr" aria-label="رقم الشيك" value={chequeNumber} onChange={(e) => setChequeNumber(e.target.value)} />
              </label>
              <label>
                تاريخ الاستحقاق
                <input type="date" aria-label="استحقاق الشيك" value={chequeDue} onChange={(e) => setChequeDue(e.target.value)} />
              </label>
              <label>
                البنك
                <select aria-label="البنك" value={bank} onChange={(e) => setBank(e.target.value)}>
                  {BANKS_AR.map((b) => (
                    <option key={b}>{b}</option>
                  ))}
                </select>
              </label>
            </>
          )}
        </fieldset>
        {method !== "cheque" && candidates.length > 0 && (
          <label>
            <input type="checkbox" checked={manual} onChange={(e) => setManual(e.target.checked)} /> خصّص يدوياً
          </label>
        )}
        {manual && method !== "cheque" ? (
          <table className="acc-table" aria-label="التخصيص">
            <tbody>
              {candidates.map((c) => (
                <tr key={c.id}>
                  <td>{c.reference}</td>
                  <td className="num">المتبقي {formatMoney(c.remaining)}</td>
                  <td>
                    <NumericInput aria-label={"تخصيص " + c.reference} field={PRICE_FIELD} value={entries[c.id] ?? null} onValueChange={(v) => setEntries((e) => ({ ...e, [c.id]: v ?? 0 }))} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : (
          allocations.length > 0 && (
            <table className="acc-table" aria-label="التخصيص">
              <tbody>
                {allocations.map((a) => (
                  <tr key={a.invoice_id}>
                    <td>{candidates.find((o) => o.id === a.invoice_id)?.reference}</td>
                    <td className="num">{formatMoney(a.amount)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )
        )}
        {shownAmount !== null && round3(shownAmount - allocations.reduce((x, a) => x + a.amount, 0)) > 0.0005 && (
          <p className="acc-muted">
            الباقي {formatMoney(round3(shownAmount - allocations.reduce((x, a) => x + a.amount, 0)))} دفعة مقدّمة — رصيد دائن للعميل.
          </p>
        )}
        {method === "cheque" && <p className="acc-muted">يدخل الشيك «شيكات برسم التحصيل» (1170) ولا يدخل رصيد البنك حتى يُحصَّل؛ الفواتير المسددة به تظهر «مسددة بشيك» حتى ذلك.</p>}
        <PeriodLockBanner lock={lock} />
        {progress && <p role="status">{progress}</p>}
        {tried && problems.length > 0 && (
          <p className="inv-blockers" role="alert">
            {problems[0]}
          </p>
        )}
        <WriteError error={error} onRetry={() => void submit()} />
        <div className="inv-actions">
          <button type="submit" className="button primary" disabled={busy || !ctx.can("payments.create")}>
            {method === "cheque" ? "استلام الشيك" : "تسجيل سند القبض"}
          </button>
        </div>
      </form>
    </main>
  );
}

export default ReceivePaymentPage;
