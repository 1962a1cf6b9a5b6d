// Cash boxes and bank accounts with their balances from the ledger, the money
// available now, and transfers between them.
import { useState } from "react";
import { Link } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { usePagedList } from "../api/hooks";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { newId } from "../api/ids";
import { invalidationKeys } from "../api/query-client";
import { companyPath } from "../api/query-string";
import { saved } from "../api/notify";
import { formatDate, todayAmman } from "../lib/dates";
import { NumericInput } from "../lib/NumericInput";
import { PRICE_FIELD } from "../lib/numeric-input";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { TREASURY_WRITES, adoptionCandidates, useTreasuryBalances, type TreasuryBalance } from "./treasury-api";
import { NegativeBalanceConfirm, confirmedBody, negativeAsk, type NegativeAsk } from "./negative-balance";
import { cleanIban, ibanProblem, maskIban } from "./iban";
import { normalizeArabic } from "../lib/search";
import { Dialog } from "../accounting/Dialog";
import { fieldError } from "../api/errors";
import { ListPager } from "../lib/ListPager";
import "../accounting/accounting.css";
import "../sales/sales.css";

/** An account matches when its joined, normalised fields contain every word of the search. */
export function accountMatches(a: TreasuryBalance, search: string): boolean {
  const words = normalizeArabic(search).split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const hay = normalizeArabic([a.name, a.code, a.bank_name, a.branch, a.account_number, a.iban].filter(Boolean).join(" "));
  return words.every((w) => hay.includes(w));
}

export interface TransferInput {
  from: string;
  to: string;
  amount: number | null;
  fee: number | null;
  date: string;
  notes: string;
}

/** The blocking message of a transfer, and where it shows: the destination also says "اختر حساباً آخر". */
export function transferProblem(t: TransferInput, today: string): { text: string; field?: "to" } | null {
  if (!t.from || !t.to) return { text: "اختر الحسابين" };
  if (t.from === t.to) return { text: "الحسابان متطابقان", field: "to" };
  if (!t.amount || t.amount <= 0) return { text: "أدخل المبلغ" };
  if (t.date > today) return { text: "التاريخ لا يكون في المستقبل" };
  return null;
}

/** Amount and fee above what the source holds: warned, and the server then asks for a confirmation. */
export function exceedsSource(t: TransferInput, source: TreasuryBalance | undefined): boolean {
  if (!source || !t.amount) return false;
  return Math.round((t.amount + (t.fee ?? 0)) * 1000) > Math.round(source.balance * 1000);
}

export function transferBody(t: TransferInput, id: string): Record<string, unknown> {
  const body: Record<string, unknown> = { id, date: t.date, from_account_id: t.from, to_account_id: t.to, amount: t.amount };
  if ((t.fee ?? 0) > 0) body.fee = t.fee;
  if (t.notes.trim()) body.notes = t.notes.trim();
  return body;
}

/** The money available now: active registered accounts only, summed in fils; with the counts of active banks and cash boxes. */
export function availableNow(rows: readonly TreasuryBalance[]): { amount: number; banks: number; boxes: number; unposted: number } {
  const shown = rows.filter((a) => a.is_active && a.registered !== false);
  const sum = (f: (a: TreasuryBalance) => number) => shown.reduce((n, a) => n + Math.round(f(a) * 1000), 0) / 1000;
  return {
    amount: sum((a) => a.balance),
    banks: shown.filter((a) => a.kind === "bank").length,
    boxes: shown.filter((a) => a.kind === "cash").length,
    unposted: sum((a) => a.unposted_open_sessions ?? 0),
  };
}

/** Cards in order: the active default cash box, other active defaults, other active accounts, inactive ones. */
export function cardRank(a: TreasuryBalance): number {
  if (!a.is_active) return 3;
  if (a.is_default) return a.kind === "cash" ? 0 : 1;
  return 2;
}

function AccountDialog({ kind, editing, onClose }: { kind: "cash" | "bank"; editing: TreasuryBalance | null; onClose: () => void }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const [name, setName] = useState(editing?.name ?? "");
  const [bank, setBank] = useState(editing?.bank_name ?? "");
  const [branch, setBranch] = useState(editing?.branch ?? "");
  const [number, setNumber] = useState(editing?.account_number ?? "");
  const [iban, setIban] = useState(editing?.iban ?? "");
  const [isDefault, setIsDefault] = useState(false);
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [id] = useState(newId);
  const problems: Record<string, string> = {};
  if (!name.trim()) problems.name = "مطلوب";
  const ib = ibanProblem(iban);
  if (kind === "bank" && ib) problems.iban = ib;
  const save = async () => {
    setTried(true);
    if (busy || Object.keys(problems).length) return;
    setBusy(true);
    setError(null);
    try {
      const body: Record<string, unknown> = editing ? {} : { id, kind, name: name.trim() };
      if (editing && name.trim() !== editing.name) body.name = name.trim();
      if (kind === "bank") {
        const fields: Array<[string, string, string | null | undefined]> = [
          ["bank_name", bank.trim(), editing?.bank_name],
          ["branch", branch.trim(), editing?.branch],
          ["account_number", number.trim(), editing?.account_number],
          ["iban", cleanIban(iban), editing?.iban],
        ];
        for (const [k, v, before] of fields) if (editing ? v !== (before ?? "") : v) body[k] = v;
      }
      if (isDefault) body.is_default = true;
      await apiSend(editing ? "PATCH" : "POST", companyPath(companyId, editing ? `treasury-accounts/${editing.id}` : "treasury-accounts"), body);
      await Promise.all(invalidationKeys(["treasury", "accounts"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved(editing ? "حُفظ الحساب" : kind === "cash" ? "أُضيف الصندوق" : "أُضيف الحساب البنكي");
      onClose();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const show = (k: string) => (tried ? problems[k] : null) ?? fieldError(error, k);
  return (
    <Dialog title={editing ? "تعديل " + editing.name : kind === "cash" ? "صندوق جديد" : "حساب بنكي جديد"} onClose={onClose}>
      <p className="acc-muted">{editing ? "رمز الحساب " + editing.code + " · لا يتغيّر" : "يُنشأ له حساب فرعي تحت " + (kind === "cash" ? "الصندوق 1110" : "البنوك 1120") + " تلقائياً."}</p>
      <label>
        الاسم الظاهر
        <input aria-label="الاسم الظاهر" placeholder={kind === "cash" ? "صندوق الفرع" : "البنك العربي · جاري"} value={name} onChange={(e) => setName(e.target.value)} data-autofocus />
        {show("name") && <span className="field-error">{show("name")}</span>}
      </label>
      {kind === "bank" && (
        <>
          <label>
            البنك <input aria-label="البنك" value={bank} onChange={(e) => setBank(e.target.value)} />
          </label>
          <label>
            الفرع <input aria-label="الفرع" value={branch} onChange={(e) => setBranch(e.target.value)} />
          </label>
          <label>
            رقم الحساب <input aria-label="رقم الحساب" dir="ltr" value={number} onChange={(e) => setNumber(e.target.value)} />
          </label>
          <label>
            IBAN <input aria-label="IBAN" dir="ltr" value={iban} onChange={(e) => setIban(e.target.value)} />
            <small className="acc-muted">يظهر على الفاتورة لتحويل العميل</small>
            {show("iban") && <span className="field-error">{show("iban")}</span>}
          </label>
        </>
      )}
      {!editing?.is_default && (
        <label>
          <input type="checkbox" checked={isDefault} onChange={(e) => setIsDefault(e.target.checked)} /> {kind === "cash" ? "الصندوق الافتراضي" : "الحساب البنكي الافتراضي"}
        </label>
      )}
      <WriteError error={error} />
      <div className="inv-actions">
        <button type="button" className="button primary" disabled={busy} onClick={() => void save()}>
          حفظ
        </button>
      </div>
    </Dialog>
  );
}

function AdoptDialog({ candidates, onClose }: { candidates: TreasuryBalance[]; onClose: () => void }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  const [accountId, setAccountId] = useState(candidates[0]?.id ?? "");
  const [bank, setBank] = useState("");
  const [branch, setBranch] = useState("");
  const [number, setNumber] = useState("");
  const [iban, setIban] = useState("");
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const chosen = candidates.find((a) => a.id === accountId);
  const isBank = !!chosen?.code.startsWith("1120");
  const ib = isBank ? ibanProblem(iban) : null;
  const save = async () => {
    setTried(true);
    if (busy || !chosen || ib) return;
    setBusy(true);
    setError(null);
    try {
      const body: Record<string, unknown> = { account_id: chosen.id };
      if (isBank) {
        for (const [k, v] of [["bank_name", bank.trim()], ["branch", branch.trim()], ["account_number", number.trim()], ["iban", cleanIban(iban)]] as const) if (v) body[k] = v;
      }
      await apiSend("POST", companyPath(companyId, "treasury-accounts/adopt"), body);
      await Promise.all(invalidationKeys(["treasury", "accounts"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved("اعتُمد الحساب");
      onClose();
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const ibanError = (tried ? ib : null) ?? fieldError(error, "iban");
  return (
    <Dialog title="اعتماد حساب موجود" onClose={onClose}>
      <p className="acc-muted">حساب أنشأته يدوياً تحت الصندوق (1110) أو البنوك (1120) يصبح صندوقاً أو حساباً بنكياً تظهر حركته هنا.</p>
      <label>
        الحساب
        <select aria-label="الحساب" value={accountId} onChange={(e) => setAccountId(e.target.value)}>
          {candidates.map((a) => (
            <option key={a.id} value={a.id}>
              {a.code + " · " + a.name}
            </option>
          ))}
        </select>
        {fieldError(error, "account_id") && <span className="field-error">{fieldError(error, "account_id")}</span>}
      </label>
      {isBank && (
        <>
          <label>
            البنك <input aria-label="البنك" value={bank} onChange={(e) => setBank(e.target.value)} />
          </label>
          <label>
            الفرع <input aria-label="الفرع" value={branch} onChange={(e) => setBranch(e.target.value)} />
          </label>
          <label>
            رقم الحساب <input aria-label="رقم الحساب" dir="ltr" value={number} onChange={(e) => setNumber(e.target.value)} />
          </label>
          <label>
            IBAN <input aria-label="IBAN" dir="ltr" value={iban} onChange={(e) => setIban(e.target.value)} />
            {ibanError && <span className="field-error">{ibanError}</span>}
          </label>
        </>
      )}
      <WriteError error={error} />
      <div className="inv-actions">
        <button type="button" className="button primary" disabled={busy || !chosen} onClick={() => void save()}>
          اعتماد
        </button>
      </div>
    </Dialog>
  );
}

interface TransferRow {
  id: string;
  reference: string;
  transfer_date: string;
  from_account_id: string;
  to_account_id: string;
  amount: number;
  fee?: number | null;
  notes?: string | null;
  status: "posted" | "cancelled";
}

function Transfers({ names, canWrite }: { names: ReadonlyMap<string, string>; canWrite: boolean }) {
  const { companyId } = useCompany();
  const qc = useQueryClient();
  // Paged with its own address parameter, beside the page's other state.
  const list = usePagedList<TransferRow>("treasury", companyId, "treasury-transfers", { size: 20, pageParam: "tpage" });
  const [cancelling, setCancelling] = useState<TransferRow | null>(null);
  const [reason, setReason] = useState("");
  const [error, setError] = useState<unknown>(null);
  const [busy, setBusy] = useState(false);
  const cancel = async () => {
    if (!cancelling || busy || reason.trim().length < 2) return;
    setBusy(true);
    setError(null);
    try {
      await apiSend("POST", companyPath(companyId, `treasury/transfers/${cancelling.id}/cancel`), { reason: reason.trim() });
      await Promise.all(invalidationKeys(TREASURY_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved("أُلغي التحويل");
      setCancelling(null);
      setReason("");
    } catch (e) {
      setError(e);
    } finally {
      setBusy(false);
    }
  };
  const rows = list.rows;
  if (list.isSuccess && rows.length === 0 && list.page === 1)
    return (
      <section aria-label="التحويلات">
        <h2>التحويلات</h2>
        <p>لا تحويلات بعد</p>
        <p className="acc-muted">إيداع نقدي في البنك، أو تغذية حساب الرواتب: سجّله تحويلاً بين حسابين.</p>
      </section>
    );
  if (rows.length === 0) return null;
  return (
    <section aria-label="التحويلات">
      <h2>التحويلات</h2>
      <table className="acc-table">
        <thead>
          <tr>
            <th>التاريخ</th>
            <th>من ← إلى</th>
            <th>البيان</th>
            <th>العمولة</th>
            <th>المبلغ</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rows.map((t) => (
            <tr key={t.id} className={t.status === "cancelled" ? "inv-dim" : ""} style={t.status === "cancelled" ? { textDecoration: "line-through" } : undefined}>
              <td className="num">{formatDate(t.transfer_date)}</td>
              <td>{(names.get(t.from_account_id) ?? t.from_account_id) + " ← " + (names.get(t.to_account_id) ?? t.to_account_id)}</td>
              <td>{t.notes ?? ""}</td>
              <td>{t.fee ? <Amount value={t.fee} /> : "—"}</td>
              <td>
                <Amount value={t.amount} />
              </td>
              <td>
                {t.status === "cancelled" ? (
                  "ملغى"
                ) : canWrite ? (
                  <button type="button" className="link-button" onClick={() => setCancelling(t)}>
                    إلغاء التحويل
                  </button>
                ) : null}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {(list.page > 1 || list.info?.hasNext) && (
        <ListPager page={list.page} hasNext={!!list.info?.hasNext} label="صفحات التحويلات" onPage={list.setPage} />
      )}
      {cancelling && (
        <Dialog title={"إلغاء التحويل " + cancelling.reference} onClose={() => setCancelling(null)}>
          <p>يُعكس القيد ويعود رصيدا الحسابين كما كانا. لا يُحذف التحويل.</p>
          <label>
            سبب الإلغاء <input aria-label="سبب الإلغاء" placeholder="مثال: حُوِّل بين الحسابين بالخطأ" value={reason} onChange={(e) => setReason(e.target.value)} data-autofocus />
          </label>
          {reason.trim().length < 2 && <small className="acc-muted">اكتب السبب</small>}
          <WriteError error={error} marksFields={false} />
          <div className="inv-actions">
            <button type="button" className="button danger" disabled={busy || reason.trim().length < 2} onClick={() => void cancel()}>
              إلغاء التحويل
            </button>
          </div>
        </Dialog>
      )}
    </section>
  );
}

export function BanksPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الصناديق والبنوك" });
  const q = useTreasuryBalances(companyId);
  const qc = useQueryClient();
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [amount, setAmount] = useState<number | null>(null);
  const [fee, setFee] = useState<number | null>(null);
  const [date, setDate] = useState(todayAmman);
  const [notes, setNotes] = useState("");
  const [error, setError] = useState<unknown>(null);
  const [problem, setProblem] = useState<{ text: string; field?: "to" } | null>(null);
  const [asking, setAsking] = useState<NegativeAsk | null>(null);
  const [busy, setBusy] = useState(false);
  const [transferId, setTransferId] = useState(newId);
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<{ kind: "cash" | "bank"; editing: TreasuryBalance | null } | null>(null);
  const [adopting, setAdopting] = useState(false);
  const adoptable = adoptionCandidates(q.data?.data ?? []);
  const flag = async (a: TreasuryBalance, body: Record<string, unknown>, text: string) => {
    try {
      await apiSend("PATCH", companyPath(companyId, `treasury-accounts/${a.id}`), body);
      await Promise.all(invalidationKeys(["treasury", "accounts"], companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved(text);
    } catch (e) {
      setError(e);
    }
  };
  if (q.isError) return <LoadError error={q.error} onRetry={() => void q.refetch()} />;
  const all = q.data?.data ?? [];
  const registered = all.filter((a) => a.registered !== false);
  const ranked = registered.map((a, i) => ({ a, i })).sort((x, y) => cardRank(x.a) - cardRank(y.a) || x.i - y.i).map((x) => x.a);
  // Only registered accounts are cards; a hand-made sub-account waits for adoption.
  const cards = ranked.filter((a) => accountMatches(a, search));
  const now = availableNow(all);
  const rows = registered.filter((a) => a.is_active);
  const canWrite = ctx.can("cheques.edit");
  const input: TransferInput = { from, to, amount, fee, date, notes };
  const send = async (body: Record<string, unknown>) => {
    setBusy(true);
    setError(null);
    try {
      const out = await apiSend<{ reference?: string }>("POST", companyPath(companyId, "treasury/transfers"), body);
      await Promise.all(invalidationKeys(TREASURY_WRITES, companyId).map((queryKey) => qc.invalidateQueries({ queryKey })));
      saved(out.reference ? "سُجّل التحويل " + out.reference : "سُجّل التحويل");
      setAsking(null);
      setTransferId(newId());
      setAmount(null);
      setFee(null);
      setNotes("");
    } catch (e) {
      const ask = negativeAsk(e, body);
      setAsking(ask);
      if (!ask) setError(e);
    } finally {
      setBusy(false);
    }
  };
  const transfer = async () => {
    if (busy) return;
    const p = transferProblem(input, todayAmman());
    setProblem(p);
    if (p) return;
    await send(transferBody(input, transferId));
  };
  const declineNegative = () => {
    // Declining resets the request: the next press is a new transfer.
    setAsking(null);
    setTransferId(newId());
  };
  const over = exceedsSource(input, all.find((a) => a.account_id === from));
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>الصناديق والبنوك</h1>
      </header>
      <section className="acc-card" aria-label="النقد المتوفر الآن">
        <h2>النقد المتوفر الآن</h2>
        <Amount value={now.amount} currency large />
        <p className="acc-muted">صناديق وبنوك · لحظي · لا يشمل الشيكات برسم التحصيل</p>
        <p>
          <bdi className="num">{now.banks}</bdi> حسابات فعّالة · <bdi className="num">{now.boxes}</bdi> صناديق
        </p>
        {now.unposted !== 0 && (
          <p className="acc-muted">
            مبيعات فترات مفتوحة أو متوقفة غير مرحّلة بعد: <Amount value={now.unposted} /> د.أ (ليست ضمن الرصيد)
          </p>
        )}
      </section>
      {canWrite && (
        <div className="inv-actions">
          <button type="button" className="button" onClick={() => setDialog({ kind: "cash", editing: null })}>
            صندوق جديد
          </button>
          <button type="button" className="button" onClick={() => setDialog({ kind: "bank", editing: null })}>
            حساب بنكي جديد
          </button>
          {adoptable.length > 0 && (
            <button type="button" className="button" onClick={() => setAdopting(true)}>
              اعتماد حساب موجود
            </button>
          )}
        </div>
      )}
      {registered.length >= 6 && (
        <div className="acc-filters" role="search">
          <input type="search" aria-label="بحث في الحسابات" value={search} onChange={(e) => setSearch(e.target.value)} />
          {search.trim() && (
            <span role="status">
              {cards.length} من {registered.length}
              {cards.length === 0 ? " — لا حساب يطابق بحثك، جرّب كلمة أخرى." : ""}
            </span>
          )}
        </div>
      )}
      <div className="acc-cards">
        {cards.map((a) => (
          <section key={a.id} className={"acc-card" + (a.is_active ? "" : " inv-dim")} aria-label={a.name}>
            <h2>{a.name}</h2>
            <p className="num" dir="ltr">
              {a.iban ? maskIban(a.iban) : a.code}
            </p>
            <span className={a.balance < 0 ? "inv-red" : ""} data-testid={"balance-" + a.code}>
              <Amount value={a.balance} currency />
            </span>
            <p className="inv-chips">
              {a.is_default && <span className="inv-chip">{a.kind === "bank" ? "الحساب البنكي الافتراضي" : "الصندوق الافتراضي"}</span>}
              {!a.is_active && <span className="inv-chip inv-chip-muted">موقوف</span>}
            </p>
            <p>
              <Link to={`/c/${companyId}/accounts/${a.account_id}`}>كشف الحساب</Link>
            </p>
            {canWrite && (
              <div className="inv-actions">
                <button type="button" className="button" onClick={() => setDialog({ kind: a.kind, editing: a })}>
                  تعديل
                </button>
                {a.is_active && !a.is_default && (
                  <button type="button" className="button" onClick={() => void flag(a, { is_default: true }, "أصبح " + a.name + " الافتراضي")}>
                    اجعله الافتراضي
                  </button>
                )}
                {a.is_active && !a.is_default && (
                  <>
                    <button type="button" className="button" disabled={a.balance !== 0} onClick={() => void flag(a, { is_active: false }, "أُوقف " + a.name)}>
                      إيقاف
                    </button>
                    {a.balance !== 0 && <small className="acc-muted">يُوقَف عند الرصيد صفر</small>}
                  </>
                )}
                {!a.is_active && (
                  <button type="button" className="button" onClick={() => void flag(a, { is_active: true }, "أُعيد تفعيل " + a.name)}>
                    إعادة تفعيل
                  </button>
                )}
              </div>
            )}
          </section>
        ))}
      </div>
      <p className="acc-muted">لا يُحذف أي حساب: يُوقَف الصندوق أو الحساب البنكي عندما يصبح رصيده صفراً ويبقى تاريخه في الدفاتر.</p>
      {ctx.can("cheques.edit") && (
        <section aria-label="تحويل بين الحسابات">
          <h2>تحويل بين الحسابات</h2>
          <p className="acc-muted">إيداع نقدي، سحب، أو نقل بين بنكين — بقيد واحد متوازن.</p>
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
              {over && <small className="field-warning">أكبر من رصيد الحساب المحوَّل منه — سنطلب تأكيدك عند التسجيل</small>}
            </label>
            <label>
              عمولة البنك (د.أ) <NumericInput aria-label="عمولة البنك (د.أ)" field={PRICE_FIELD} value={fee} onValueChange={setFee} />
              <small className="acc-muted">تُسجَّل مصروفاً بنكياً</small>
            </label>
            <label>
              التاريخ <input type="date" aria-label="تاريخ التحويل" value={date} max={todayAmman()} onChange={(e) => setDate(e.target.value)} />
            </label>
            <label>
              البيان <input aria-label="البيان" placeholder="إيداع نقدي" value={notes} onChange={(e) => setNotes(e.target.value)} />
            </label>
            <button type="button" className="button primary" disabled={busy || !!asking} onClick={() => void transfer()}>
              تحويل
            </button>
          </div>
          {problem?.field === "to" && <p className="field-error">اختر حساباً آخر</p>}
          {problem && (
            <p className="field-error" role="alert">
              {problem.text}
            </p>
          )}
          {asking && <NegativeBalanceConfirm error={asking.error} busy={busy} onConfirm={() => void send(confirmedBody(asking.body))} onDecline={declineNegative} />}
          <WriteError error={error} onRetry={() => void transfer()} />
        </section>
      )}
      <Transfers names={new Map(all.map((a) => [a.account_id, a.name]))} canWrite={canWrite} />
      {dialog && <AccountDialog kind={dialog.kind} editing={dialog.editing} onClose={() => setDialog(null)} />}
      {adopting && <AdoptDialog candidates={adoptable} onClose={() => setAdopting(false)} />}
    </main>
  );
}

export default BanksPage;
