// Opening balances: each one an entry against 3200, their balance, the
// accounts they may go to, and cancelling one by a reversing entry.
import { useMemo, useRef, useState } from "react";
import { newId } from "../api/client";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { saved } from "../api/notify";
import { NumericInput } from "../lib/NumericInput";
import { formatDate, todayAmman } from "../lib/dates";
import { normalizeArabic } from "../lib/search";
import { Amount } from "../sales/Amount";
import { round3 } from "../sales/money";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { OPENING_WRITES, useBooksWrite, useFiscalYears, useOpeningBalances } from "./api";
import { canEnterOpening } from "./access";
import { ACCOUNT_TYPE_FILTER_LABELS, balanceSide, typeLabel, type AccountType, type Side } from "./balance-side";
import { BalanceText } from "./BalanceText";
import { OPENING_BALANCES_CODE } from "./build-accounts";
import { Card } from "./Card";
import { Dialog } from "./Dialog";
import { LINE_AMOUNT_FIELD } from "./EntryLines";
import {
  cancelReasonError,
  defaultOpeningDate,
  defaultOpeningSide,
  isAgainstNature,
  openingBody,
  openingDescription,
  openingEligible,
  openingError,
  type OpeningAccount,
} from "./fiscal";
import { entryNumberText } from "./journal-labels";
import { PeriodLockBanner } from "./PeriodLockBanner";
import { usePeriodLock } from "./usePeriodLock";
import "./accounting.css";

const SHOWN_TYPES: AccountType[] = ["asset", "liability", "equity"];

export function OpeningBalancesPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الأرصدة الافتتاحية" });
  const [page, setPage] = useState(1);
  const q = useOpeningBalances(companyId, page);
  const [type, setType] = useState("all");
  const [text, setText] = useState("");
  const [adding, setAdding] = useState(false);
  const [cancelling, setCancelling] = useState<string | null>(null);
  const d = q.data;
  const accounts = d?.accounts ?? [];
  const opening = accounts.find((a) => a.code === OPENING_BALANCES_CODE);
  const openingBalance = round3(Number(opening?.current_balance) || 0);
  const shown = useMemo(() => {
    const n = normalizeArabic(text);
    return accounts.filter(
      (a) =>
        SHOWN_TYPES.includes(a.account_type as AccountType) &&
        (type === "all" || a.account_type === type) &&
        (!n || normalizeArabic(a.code + " " + a.name).includes(n)),
    );
  }, [accounts, type, text]);

  if (q.isError && !d) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  if (!d) return <div className="screen-placeholder" aria-busy="true" />;
  const valid = d.entries.filter((e) => !e.cancelled).length;

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الأرصدة الافتتاحية</h1>
        {canEnterOpening(ctx) && (
          <button type="button" className="button primary" onClick={() => setAdding(true)}>
            رصيد افتتاحي جديد
          </button>
        )}
      </header>
      <div className="acc-cards">
        <Card label="الأرصدة الافتتاحية 3200">
          {openingBalance === 0 ? (
            "متوازن — لا فرق ينتظر"
          ) : (
            <>
              <BalanceText balance={balanceSide("equity", openingBalance)} />
              <p className="acc-muted">الفرق بين الأصول والخصوم المدخلة، ويُرحَّل إلى رأس المال عند اكتمال الإدخال.</p>
            </>
          )}
        </Card>
        <Card label="قيود افتتاحية سارية">
          <bdi className="num">{valid}</bdi>
        </Card>
      </div>
      <section aria-label="القيود الافتتاحية">
        <h2>القيود الافتتاحية</h2>
        <table className="acc-table">
          <thead>
            <tr>
              <th>التاريخ</th>
              <th>البيان</th>
              <th>المبلغ (د.أ)</th>
              <th>
                <span className="sr-only">إجراءات</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {d.entries.map((e) => (
              <tr key={e.id} className={e.cancelled ? "acc-dim" : ""}>
                <td className="num">{formatDate(e.entry_date)}</td>
                <td>
                  {e.description} {e.source_ref && <bdi className="num acc-muted">{e.source_ref}</bdi>}
                  {e.cancelled && (
                    <span className="acc-chip acc-chip-muted">
                      ملغى {e.cancelled_on ? formatDate(e.cancelled_on) : ""}
                    </span>
                  )}
                </td>
                <td>
                  <Amount value={e.total_debit} />
                </td>
                <td>
                  {!e.cancelled && canEnterOpening(ctx) && (
                    <button type="button" className="link-button" onClick={() => setCancelling(e.id)}>
                      إلغاء
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {(d.total_pages ?? 1) > 1 && (
          <nav className="acc-pager" aria-label="الصفحات">
            <button type="button" className="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              السابق
            </button>
            <span className="num">
              {page} / {d.total_pages}
            </span>
            <button type="button" className="button" disabled={page >= (d.total_pages ?? 1)} onClick={() => setPage(page + 1)}>
              التالي
            </button>
          </nav>
        )}
      </section>
      <section aria-label="الحسابات">
        <h2>الحسابات</h2>
        <div className="acc-filters">
          <select aria-label="النوع" value={type} onChange={(e) => setType(e.target.value)}>
            <option value="all">الكل</option>
            {SHOWN_TYPES.map((t) => (
              <option key={t} value={t}>
                {ACCOUNT_TYPE_FILTER_LABELS[t]}
              </option>
            ))}
          </select>
          <input type="search" aria-label="بحث" value={text} onChange={(e) => setText(e.target.value)} />
        </div>
        <table className="acc-table">
          <tbody>
            {shown.map((a) => (
              <tr key={a.id}>
                <td>
                  <bdi className="num">{a.code}</bdi> {a.name}
                </td>
                <td>{typeLabel(a.account_type)}</td>
                <td>
                  <BalanceText balance={balanceSide(a.account_type, Number(a.current_balance) || 0)} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
      {adding && <NewOpeningDialog companyId={companyId} accounts={accounts} onClose={() => setAdding(false)} />}
      {cancelling && <CancelOpeningDialog companyId={companyId} entryId={cancelling} onClose={() => setCancelling(null)} />}
    </main>
  );
}

function NewOpeningDialog({ companyId, accounts, onClose }: { companyId: string; accounts: readonly OpeningAccount[]; onClose: () => void }) {
  const today = todayAmman();
  const years = useFiscalYears(companyId);
  const eligible = useMemo(() => openingEligible(accounts), [accounts]);
  const [accountId, setAccountId] = useState("");
  const [amount, setAmount] = useState<number | null>(null);
  const [side, setSide] = useState<Side>("debit");
  const [date, setDate] = useState<string | null>(null);
  const [description, setDescription] = useState<string | null>(null);
  const id = useRef(newId());
  const write = useBooksWrite<Record<string, unknown>, { entry_number?: number | string | null }>(companyId, OPENING_WRITES);
  const account = eligible.find((a) => a.id === accountId) ?? null;
  const entryDate = date ?? defaultOpeningDate(years.data?.closed_through ?? null, today);
  const lock = usePeriodLock([entryDate]);
  const form = { account, amount, side, entry_date: entryDate, description: description ?? (account ? openingDescription(account.name) : "") };
  const problem = openingError(form, today, lock.locked);

  const pick = (idv: string) => {
    setAccountId(idv);
    const a = eligible.find((x) => x.id === idv);
    if (a) setSide(defaultOpeningSide(a.account_type));
    setDescription(null);
  };

  const submit = () => {
    if (write.isPending || problem) return;
    write.mutate(
      { method: "POST", path: "opening-balances/entries", body: openingBody(id.current, form) },
      {
        onSuccess: (r) => {
          saved(r?.entry_number !== undefined && r?.entry_number !== null ? "سُجّل الرصيد الافتتاحي " + entryNumberText(r.entry_number) : "سُجّل الرصيد الافتتاحي");
          onClose();
        },
      },
    );
  };

  return (
    <Dialog title="رصيد افتتاحي جديد" onClose={onClose}>
      <label className="field">
        <span>الحساب</span>
        <select value={accountId} onChange={(e) => pick(e.target.value)}>
          <option value="">اختر الحساب</option>
          {eligible.map((a) => (
            <option key={a.id} value={a.id}>
              {a.code} {a.name}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span>المبلغ</span>
        <NumericInput field={LINE_AMOUNT_FIELD} value={amount} onValueChange={setAmount} />
      </label>
      <fieldset>
        <legend>الجهة</legend>
        <label className="check">
          <input type="radio" name="side" checked={side === "debit"} onChange={() => setSide("debit")} /> مدين (لي / عندي)
        </label>
        <label className="check">
          <input type="radio" name="side" checked={side === "credit"} onChange={() => setSide("credit")} /> دائن (عليّ)
        </label>
        {account && isAgainstNature(account.account_type, side) && <span className="acc-warn"> · عكس طبيعة الحساب، تأكّد منه.</span>}
      </fieldset>
      <label className="field">
        <span>التاريخ</span>
        <input type="date" value={entryDate} max={today} onChange={(e) => setDate(e.target.value)} />
      </label>
      <PeriodLockBanner lock={lock} />
      <label className="field">
        <span>البيان</span>
        <input value={form.description} onChange={(e) => setDescription(e.target.value)} />
      </label>
      {account && (amount ?? 0) > 0 && (
        <p className="acc-note">
          {side === "debit" ? (
            <>
              مدين {account.name} / دائن الأرصدة الافتتاحية {OPENING_BALANCES_CODE}
            </>
          ) : (
            <>
              مدين الأرصدة الافتتاحية {OPENING_BALANCES_CODE} / دائن {account.name}
            </>
          )}{" "}
          — <Amount value={amount} currency />
        </p>
      )}
      {problem && <p className="form-error">{problem}</p>}
      <WriteError error={write.error} onRetry={submit} />
      <div className="modal-actions">
        <button type="button" className="button primary" disabled={!!problem || write.isPending} aria-busy={write.isPending} onClick={submit}>
          تسجيل الرصيد
        </button>
        <button type="button" className="button" onClick={onClose}>
          إلغاء
        </button>
      </div>
    </Dialog>
  );
}

function CancelOpeningDialog({ companyId, entryId, onClose }: { companyId: string; entryId: string; onClose: () => void }) {
  const [reason, setReason] = useState("");
  const write = useBooksWrite<Record<string, unknown>, { entry_number?: number | string | null }>(companyId, OPENING_WRITES);
  const problem = cancelReasonError(reason);
  return (
    <Dialog title="إلغاء الرصيد الافتتاحي" onClose={onClose}>
      <p>يُسجَّل قيد عكسي بمبلغه في تاريخه، أو بتاريخ اليوم إن كان تاريخه داخل فترة مقفلة (فترة الرصيد مقفلة فيُؤرَّخ بيوم الإلغاء).</p>
      <label className="field">
        <span>السبب</span>
        <textarea value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
      {problem && reason && <span className="field-error">{problem}</span>}
      <WriteError error={write.error} />
      <div className="modal-actions">
        <button
          type="button"
          className="button primary"
          disabled={!!problem || write.isPending}
          aria-busy={write.isPending}
          onClick={() =>
            write.mutate(
              { method: "POST", path: `opening-balances/entries/${encodeURIComponent(entryId)}/cancel`, body: { reason: reason.trim() } },
              {
                onSuccess: (r) => {
                  saved(r?.entry_number !== undefined && r?.entry_number !== null ? "أُلغي الرصيد الافتتاحي بقيد عكسي " + entryNumberText(r.entry_number) : "أُلغي الرصيد الافتتاحي بقيد عكسي");
                  onClose();
                },
              },
            )
          }
        >
          إلغاء الرصيد
        </button>
        <button type="button" className="button" onClick={onClose}>
          تراجع
        </button>
      </div>
    </Dialog>
  );
}

export default OpeningBalancesPage;
