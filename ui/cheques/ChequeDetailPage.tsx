// A received or issued cheque: its state, due warning, the invoices it pays,
// the actions its state offers (each explained before it is sent) and its history.
import { useRef, useState } from "react";
import { Link, useParams } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { isApiError } from "../api/errors";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { addDays, formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Dialog } from "../accounting/Dialog";
import { Amount } from "../sales/Amount";
import { useTreasuryChoices } from "../sales/invoices-api";
import { CHEQUE_WRITES, ISSUED_CHEQUE_WRITES, pickAccount, useCheque } from "../treasury/treasury-api";
import { NegativeBalanceConfirm, confirmedBody, negativeAsk, type NegativeAsk } from "../treasury/negative-balance";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import {
  BOUNCE_REASONS_AR,
  CANCEL_REASONS_AR,
  OUT_CANCEL_REASONS_AR,
  actionLabel,
  actionPath,
  dueWarning,
  effectLines,
  historyText,
  offeredActions,
  stateText,
  type ChequeAction,
  type Direction,
} from "./cheque-state";
import "../accounting/accounting.css";
import "../sales/sales.css";

/** The action's body from the dialog's choices; `account` is the chosen bank account. */
export function actionBody(
  action: ChequeAction,
  direction: Direction,
  v: { requestId: string; date: string; account: string; reason: string; dueDate: string; bankCharge: number | null },
): Record<string, unknown> {
  const body: Record<string, unknown> = { request_id: v.requestId };
  if (action !== "undo-deposit") body.date = v.date;
  const charged = direction === "in" && action === "return" && (v.bankCharge ?? 0) > 0;
  // An issued cheque is paid from the account it is drawn on.
  if (direction === "in" && (action === "deposit" || action === "clear" || action === "represent" || charged) && v.account) body.account_id = v.account;
  if (action === "return" || action === "cancel") body.reason = v.reason;
  if (charged) body.bank_charge = v.bankCharge;
  if (action === "represent") body.due_date = v.dueDate;
  return body;
}

function ActionDialog({ action, direction, number, due, depositAccount, onClose, onDone }: { action: ChequeAction; direction: Direction; number: string; due: string; depositAccount?: string | null; onClose: () => void; onDone: (body: Record<string, unknown>) => Promise<unknown> }) {
  const out = direction === "out";
  const { companyId } = useCompany();
  const today = todayAmman();
  const [date, setDate] = useState(action === "clear" && due <= today ? due : today);
  const banks = useTreasuryChoices(companyId, true);
  const bankAccounts = (banks.data ?? []).filter((a) => a.is_active !== false && (a.kind === "bank" || String(a.code ?? "").startsWith("112")));
  const [account, setAccount] = useState(depositAccount ?? "");
  const [charge, setCharge] = useState<number | null>(null);
  // The refused body waiting for the user's answer on a balance going below zero.
  const [asking, setAsking] = useState<NegativeAsk | null>(null);
  const reasons = action === "return" ? BOUNCE_REASONS_AR : out ? OUT_CANCEL_REASONS_AR : CANCEL_REASONS_AR;
  const [reason, setReason] = useState(reasons[0]);
  const [other, setOther] = useState("");
  const [newDue, setNewDue] = useState(addDays(today, 14));
  const [problem, setProblem] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  // Made once when the dialog opens: a repeated press never acts twice.
  const requestId = useRef(newId());
  const preset = pickAccount(bankAccounts, "bank");
  const chosen = account || preset?.account_id || preset?.id || "";
  const submit = async (body: Record<string, unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await onDone(body);
      setAsking(null);
    } catch (e) {
      const ask = negativeAsk(e, body);
      setAsking(ask);
      if (!ask) setError(e);
    } finally {
      setBusy(false);
    }
  };
  const send = async () => {
    if (busy) return;
    const text = reason === "سبب آخر" ? other.trim() : reason;
    if ((action === "return" || action === "cancel") && text.length < 2) return setProblem("اكتب السبب");
    if (date > today) return setProblem("التاريخ لا يكون في المستقبل");
    if (action === "deposit" && !chosen) return setProblem("اختر الحساب البنكي");
    if (action === "represent" && !newDue) return setProblem("تاريخ الاستحقاق مطلوب");
    if (action === "represent" && newDue < today) return setProblem("تاريخ الاستحقاق لا يسبق اليوم");
    if (!out && action === "return" && (charge ?? 0) > 0 && !chosen) return setProblem("اختر الحساب البنكي");
    setProblem(null);
    await submit(actionBody(action, direction, { requestId: requestId.current, date, account: chosen, reason: text, dueDate: newDue, bankCharge: charge }));
  };
  const decline = () => {
    // Declining resets the request: the next press is a new one.
    requestId.current = newId();
    setAsking(null);
  };
  return (
    <Dialog title={actionLabel(action, direction) + " — الشيك " + number} onClose={onClose}>
      <h3>ماذا سيحدث؟</h3>
      <ul>
        {effectLines(action, direction).map((t) => (
          <li key={t}>{t}</li>
        ))}
      </ul>
      {action !== "undo-deposit" && (
        <label>
          التاريخ <input type="date" aria-label="تاريخ الإجراء" value={date} max={today} onChange={(e) => setDate(e.target.value)} />
        </label>
      )}
      {!out && (action === "deposit" || action === "clear" || action === "represent") && (
        <label>
          الحساب البنكي
          <select aria-label="الحساب البنكي" value={chosen} onChange={(e) => setAccount(e.target.value)}>
            {bankAccounts.map((a) => (
              <option key={a.id} value={a.account_id ?? a.id}>
                {a.name ?? a.code}
              </option>
            ))}
          </select>
        </label>
      )}
      {(action === "return" || action === "cancel") && (
        <label>
          السبب
          <select aria-label="السبب" value={reason} onChange={(e) => setReason(e.target.value)}>
            {reasons.map((r) => (
              <option key={r}>{r}</option>
            ))}
          </select>
          {reason === "سبب آخر" && <input aria-label="اكتب السبب" value={other} onChange={(e) => setOther(e.target.value)} />}
        </label>
      )}
      {!out && action === "return" && (
        <>
          <label>
            عمولة البنك (د.أ)
            <NumericInput aria-label="عمولة البنك (د.أ)" field={PRICE_FIELD} value={charge} onValueChange={setCharge} />
            <small className="acc-muted">تُسجَّل مصروفاً بنكياً</small>
          </label>
          {(charge ?? 0) > 0 && (
            <label>
              تُخصم من
              <select aria-label="حساب العمولة" value={chosen} onChange={(e) => setAccount(e.target.value)}>
                {bankAccounts.map((a) => (
                  <option key={a.id} value={a.account_id ?? a.id}>
                    {a.name ?? a.code}
                  </option>
                ))}
              </select>
            </label>
          )}
        </>
      )}
      {action === "represent" && (
        <label>
          تاريخ الاستحقاق الجديد <input type="date" aria-label="تاريخ الاستحقاق الجديد" value={newDue} onChange={(e) => setNewDue(e.target.value)} />
        </label>
      )}
      {problem && (
        <p className="field-error" role="alert">
          {problem}
        </p>
      )}
      <WriteError error={error} onRetry={() => void send()} />
      {asking ? (
        <NegativeBalanceConfirm error={asking.error} busy={busy} onConfirm={() => void submit(confirmedBody(asking.body))} onDecline={decline} />
      ) : (
        <div className="inv-actions">
          <button type="button" className={"button " + (action === "return" || action === "cancel" ? "danger" : "primary")} disabled={busy} onClick={() => void send()}>
            {actionLabel(action, direction)}
          </button>
          <button type="button" className="button" onClick={onClose}>
            رجوع
          </button>
        </div>
      )}
    </Dialog>
  );
}

export function ChequeDetailPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  const { id = "" } = useParams();
  const q = useCheque(companyId, id);
  const qc = useQueryClient();
  const [dialog, setDialog] = useState<ChequeAction | null>(null);
  usePageTitle({ record: q.data ? "شيك " + q.data.cheque_number : null, section: "الشيكات" });
  if (q.isError) {
    if (isApiError(q.error) && q.error.status === 404)
      return (
        <main className="acc-page">
          <h1>لم نجد هذا الشيك</h1>
          <Link className="button primary" to={`/c/${companyId}/cheques`}>
            كل الشيكات
          </Link>
        </main>
      );
    return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  }
  const c = q.data;
  if (!c) return <main className="acc-page" aria-busy="true" />;
  const warn = dueWarning(c.status, c.due_date, todayAmman());
  const canAct = ctx.can("cheques.edit");
  const direction: Direction = c.direction === "out" ? "out" : "in";
  const out = direction === "out";
  const act = async (action: ChequeAction, body: Record<string, unknown>) => {
    await apiSend("POST", companyPath(companyId, actionPath(direction, c.id, action)), body);
    await Promise.all(invalidationKeys(out ? ISSUED_CHEQUE_WRITES : CHEQUE_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
    setDialog(null);
    saved(actionLabel(action, direction) + " — الشيك " + c.cheque_number);
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>
          شيك <bdi className="num">{c.cheque_number}</bdi>
        </h1>
        <span className="inv-chips">
          <span className="inv-chip" data-testid="cheque-state">
            {stateText(direction, c.status)}
          </span>
          {warn && <span className={"inv-chip " + (warn.tone === "danger" ? "inv-chip-bad" : "inv-chip-wait")}>{warn.text}</span>}
        </span>
      </header>
      <dl className="acc-cards">
        <div className="acc-card">
          <dt>المبلغ</dt>
          <dd>
            <Amount value={c.amount} currency />
          </dd>
        </div>
        <div className="acc-card">
          <dt>{out ? "إلى" : "من"}</dt>
          <dd>{c.customer_id ? <Link to={`/c/${companyId}/customers/${c.customer_id}`}>{c.party_name}</Link> : c.party_name}</dd>
        </div>
        <div className="acc-card">
          <dt>الاستحقاق</dt>
          <dd className="num">{formatDate(c.due_date)}</dd>
        </div>
        <div className="acc-card">
          <dt>حساب الوسيط</dt>
          <dd>
            <bdi className="num">{c.counter_account_code ?? (out ? "2130" : "1170")}</bdi> {out ? "شيكات صادرة برسم الدفع" : "شيكات برسم التحصيل"}
          </dd>
        </div>
      </dl>
      {(c.allocations ?? []).length > 0 && (
        <p>
          يسدد:{" "}
          {(c.allocations ?? []).map((a) => (
            <Link key={a.invoice_id} to={`/c/${companyId}/invoices/${a.invoice_id}`}>
              فاتورة <Amount value={a.amount} />{" "}
            </Link>
          ))}
        </p>
      )}
      {canAct && (
        <div className="inv-actions" role="toolbar" aria-label="الإجراءات">
          {offeredActions(c.status, direction).map((a, i) => (
            <button key={a} type="button" className={"button " + (i === 0 ? "primary" : a === "return" || a === "cancel" ? "danger" : "")} onClick={() => setDialog(a)}>
              {actionLabel(a, direction)}
            </button>
          ))}
        </div>
      )}
      <p className="acc-muted">
        {out ? "الشيك الصادر يبقى في «شيكات صادرة برسم الدفع» حتى يُصرف من حسابنا البنكي." : "الشيك الوارد لا يدخل رصيد البنك حتى يُحصَّل؛ حتى ذلك يبقى في «شيكات برسم التحصيل»."}
      </p>
      <section aria-label="السجل">
        <h2>السجل</h2>
        <ul>
          {(c.events ?? []).map((e) => (
            <li key={e.id}>
              {historyText(e.action, direction)} · <span className="num">{formatDate(e.event_date)}</span>
              {e.note ? " · " + e.note : ""}
            </li>
          ))}
        </ul>
      </section>
      {dialog && <ActionDialog action={dialog} direction={direction} number={c.cheque_number} due={c.due_date} depositAccount={c.our_account_id} onClose={() => setDialog(null)} onDone={(b) => act(dialog, b)} />}
    </main>
  );
}

export default ChequeDetailPage;
