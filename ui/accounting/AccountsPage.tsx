// The chart of accounts as a tree with balances.
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { LoadError, WriteError } from "../api/ErrorDisplays";
import { info, saved } from "../api/notify";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { ACCOUNT_TYPES, ACCOUNT_TYPE_FILTER_LABELS, typeLabel } from "./balance-side";
import { DELETE_NOTE_AR, buildAccountTree, deleteRefusal, filterTreeRows, isTreasuryCode, rowIndent, type Account } from "./build-accounts";
import { ACCOUNT_WRITES, DEFAULT_CHART_WRITES, useBooksWrite, useChart } from "./api";
import { canEditAccounts } from "./access";
import { AccountForm } from "./AccountForm";
import { BalanceText } from "./BalanceText";
import { Dialog } from "./Dialog";
import "./accounting.css";

export function AccountsPage() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "شجرة الحسابات" });
  const chart = useChart(companyId);
  const [type, setType] = useState("all");
  const [text, setText] = useState("");
  const [editing, setEditing] = useState<Account | "new" | null>(null);
  const [deleting, setDeleting] = useState<Account | null>(null);
  const editable = canEditAccounts(ctx);
  const accounts = chart.data ?? [];
  const rows = useMemo(() => buildAccountTree(accounts), [accounts]);
  const shown = useMemo(() => filterTreeRows(rows, type, text), [rows, type, text]);
  const defaultChart = useBooksWrite<Record<string, never>, { already_saved?: boolean }>(companyId, DEFAULT_CHART_WRITES);

  if (chart.isError && !chart.data) return <LoadError error={chart.error} onRetry={() => void chart.refetch()} />;
  if (!chart.data) return <div className="screen-placeholder" aria-busy="true" />;

  const createDefault = () => {
    if (defaultChart.isPending) return;
    defaultChart.mutate(
      { method: "POST", path: "accounts/default-chart", body: {} },
      { onSuccess: (r) => (r?.already_saved ? info("الشجرة موجودة بالفعل") : saved("أُنشئت الشجرة الافتراضية")) },
    );
  };

  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>شجرة الحسابات</h1>
        {editable && accounts.length > 0 && (
          <button type="button" className="button primary" onClick={() => setEditing("new")}>
            حساب جديد
          </button>
        )}
      </header>
      {accounts.length === 0 ? (
        <section className="acc-empty">
          <p>لا حسابات بعد. الشجرة الافتراضية فيها الأصول والصناديق والبنوك والذمم والمخزون والضريبة وحقوق الملكية والإيرادات والمصروفات.</p>
          {editable && (
            <button type="button" className="button primary" disabled={defaultChart.isPending} aria-busy={defaultChart.isPending} onClick={createDefault}>
              إنشاء الشجرة الافتراضية
            </button>
          )}
          <WriteError error={defaultChart.error} />
        </section>
      ) : (
        <>
          <div className="acc-filters" role="group" aria-label="تصفية">
            <select aria-label="النوع" value={type} onChange={(e) => setType(e.target.value)}>
              <option value="all">الكل</option>
              {ACCOUNT_TYPES.map((t) => (
                <option key={t} value={t}>
                  {ACCOUNT_TYPE_FILTER_LABELS[t]}
                </option>
              ))}
            </select>
            <input type="search" aria-label="بحث" placeholder="ابحث بالرمز أو الاسم" value={text} onChange={(e) => setText(e.target.value)} />
          </div>
          <table className="acc-table">
            <thead>
              <tr>
                <th>الحساب</th>
                <th>النوع</th>
                <th>الرصيد (د.أ)</th>
                <th>
                  <span className="sr-only">إجراءات</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map(({ account: a, depth, shown: bal, withChildren }) => {
                const treasury = isTreasuryCode(a.code);
                return (
                  <tr key={a.id} className={a.is_active ? "" : "acc-dim"}>
                    <td style={{ paddingInlineStart: rowIndent(depth) }}>
                      <Link to={`/c/${companyId}/accounts/${a.id}`} className={a.is_header ? "acc-strong" : ""}>
                        <bdi className="num">{a.code}</bdi> {a.name}
                      </Link>
                      {!a.is_active && <span className="acc-chip acc-chip-muted">معطّل</span>}
                      {treasury && a.is_header && (
                        <span className="acc-muted">
                          {" "}
                          يُدار من <Link to={`/c/${companyId}/banks`}>الصناديق والبنوك</Link>
                        </span>
                      )}
                    </td>
                    <td>{typeLabel(a.account_type)}</td>
                    <td>
                      <BalanceText balance={bal} />
                      {withChildren && (
                        <span className="acc-muted">
                          {" "}
                          مع الفرعية <BalanceText balance={withChildren} />
                        </span>
                      )}
                    </td>
                    <td className="acc-actions">
                      {editable && !treasury && (
                        <button type="button" className="link-button" aria-label={`تعديل ${a.code}`} onClick={() => setEditing(a)}>
                          تعديل
                        </button>
                      )}
                      {editable && !treasury && !a.is_system && (
                        <button type="button" className="link-button danger" aria-label={`حذف ${a.code}`} onClick={() => setDeleting(a)}>
                          حذف
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      )}
      {editing && <AccountForm companyId={companyId} accounts={accounts} account={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
      {deleting && <DeleteAccount companyId={companyId} accounts={accounts} account={deleting} onClose={() => setDeleting(null)} />}
    </main>
  );
}

function DeleteAccount({ companyId, accounts, account, onClose }: { companyId: string; accounts: readonly Account[]; account: Account; onClose: () => void }) {
  const write = useBooksWrite(companyId, ACCOUNT_WRITES);
  const refusal = deleteRefusal(accounts, account.id);
  const remove = () => {
    if (write.isPending) return;
    write.mutate(
      { method: "DELETE", path: `accounts/${encodeURIComponent(account.id)}` },
      {
        onSuccess: () => {
          saved("حُذف الحساب " + account.code);
          onClose();
        },
      },
    );
  };
  return (
    <Dialog title={`حذف الحساب ${account.code}`} onClose={onClose}>
      <p>{refusal ?? DELETE_NOTE_AR}</p>
      <WriteError error={write.error} title="تعذّر الحذف" />
      <div className="modal-actions">
        {!refusal && (
          <button type="button" className="button primary danger" disabled={write.isPending} aria-busy={write.isPending} onClick={remove}>
            حذف
          </button>
        )}
        <button type="button" className="button" onClick={onClose}>
          إلغاء
        </button>
      </div>
    </Dialog>
  );
}

export default AccountsPage;
