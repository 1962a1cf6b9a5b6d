// Cash boxes and bank accounts with their balances from the ledger, the money
// available now, and transfers between them.
import { useState } from "react";
import { Link } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { todayAmman } from "../lib/dates";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { TREASURY_WRITES, useTreasuryBalances } from "./treasury-api";
import "../accounting/accounting.css";
import "../sales/sales.css";

export function BanksPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الصناديق والبنوك" });
  const q = useTreasuryBalances(companyId);
  const qc = useQueryClient();
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [amount, setAmount] = useState<number | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [transferId, setTransferId] = useState(newId);
  if (q.isError) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  const rows = (q.data?.data ?? []).filter((a) => a.is_active);
  const transfer = async () => {
    if (busy) return;
    if (!from || !to) return setProblem("اختر الحسابين");
    if (from === to) return setProblem("اختر حساباً غير الحساب المحوَّل منه");
    if (!amount || amount <= 0) return setProblem("أدخل المبلغ");
    setProblem(null);
    setBusy(true);
    setError(null);
    try {
      const out = await apiSend<{ reference?: string }>("POST", companyPath(companyId, "treasury/transfers"), { id: transferId, date: todayAmman(), from_account_id: from, to_account_id: to, amount });
      await Promise.all(invalidationKeys(TREASURY_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved(out.reference ? "سُجّل التحويل " + out.reference : "سُجّل التحويل");
      setTransferId(newId());
      setAmount(null);
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الصناديق والبنوك</h1>
      </header>
      <section className="acc-card" aria-label="النقد المتوفر الآن">
        <h2>النقد المتوفر الآن</h2>
        <Amount value={q.data?.available ?? 0} currency large />
        <p className="acc-muted">صناديق وبنوك · لحظي · لا يشمل الشيكات برسم التحصيل</p>
      </section>
      <div className="acc-cards">
        {rows.map((a) => (
          <section key={a.id} className="acc-card" aria-label={a.name}>
            <h2>{a.name}</h2>
            <p className="num">{a.code}</p>
            <span className={a.balance < 0 ? "inv-red" : ""} data-testid={"balance-" + a.code}>
              <Amount value={a.balance} currency />
            </span>
            <p>
              <Link to={`/c/${companyId}/accounts/${a.account_id}`}>كشف الحساب</Link>
            </p>
          </section>
        ))}
      </div>
      <p className="acc-muted">لا يُحذف أي حساب: يُوقَف الصندوق أو الحساب البنكي عندما يصبح رصيده صفراً ويبقى تاريخه في الدفاتر.</p>
      {ctx.can("cheques.edit") && (
        <section aria-label="تحويل بين الحسابات">
          <h2>تحويل بين الحسابات</h2>
          <div className="inv-form-head">
            <label>
              من
              <select aria-label="من حساب" value={from} onChange={(e) => setFrom(e.target.value)}>
                <option value="">اختر…</option>
                {rows.map((a) => (
                  <option key={a.id} value={a.account_id}>
                    {a.name}
                  </option>
                ))}
              </select>
            </label>
            <label>
              إلى
              <select aria-label="إلى حساب" value={to} onChange={(e) => setTo(e.target.value)}>
                <option value="">اختر…</option>
                {rows
                  .filter((a) => a.account_id !== from)
                  .map((a) => (
                    <option key={a.id} value={a.account_id}>
                      {a.name}
                    </option>
                  ))}
              </select>
            </label>
            <label>
              المبلغ <NumericInput aria-label="مبلغ التحويل" field={PRICE_FIELD} value={amount} onValueChange={setAmount} />
            </label>
            <button type="button" className="button primary" disabled={busy} onClick={() => void transfer()}>
              تحويل
            </button>
          </div>
          {problem && (
            <p className="field-error" role="alert">
              {problem}
            </p>
          )}
          <WriteError error={error} onRetry={() => void transfer()} />
        </section>
      )}
    </main>
  );
}

export default BanksPage;
