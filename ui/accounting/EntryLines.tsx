// The lines of a journal entry form: account, party, debit, credit, text.
import { NumericInput } from "../lib/NumericInput";
import type { NumericField } from "../lib/numeric-input";
import { Amount } from "../sales/Amount";
import { AccountPicker } from "./AccountPicker";
import { PartyPicker } from "./PartyPicker";
import { partyKindOf, type Account } from "./build-accounts";
import { MAX_LINES, MAX_LINES_AR, MAX_TEXT, balanceText, setAccount, setAmount, totals, type EntryLine } from "./journal";

export const LINE_AMOUNT_FIELD: NumericField = { min: 0, max: 1_000_000_000_000, decimals: 3, money: true };

export function EntryLines<L extends EntryLine>({
  companyId,
  accounts,
  lines,
  onChange,
  newLine,
  warning,
}: {
  companyId: string;
  accounts: readonly Account[];
  lines: readonly L[];
  onChange: (lines: L[]) => void;
  newLine: () => L;
  warning?: (l: L) => string | null;
}) {
  const byId = new Map(accounts.map((a) => [a.id, a]));
  const update = (i: number, next: L) => onChange(lines.map((l, j) => (j === i ? next : l)));
  const t = totals(lines);
  return (
    <div className="acc-lines">
      <table className="acc-table" aria-label="أسطر القيد">
        <thead>
          <tr>
            <th>#</th>
            <th>الحساب</th>
            <th>مدين</th>
            <th>دائن</th>
            <th>البيان (اختياري)</th>
            <th>
              <span className="sr-only">حذف</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.map((l, i) => {
            const kind = partyKindOf(byId, l.account_id);
            const warn = warning?.(l);
            return (
              <tr key={l.key}>
                <td className="num">{i + 1}</td>
                <td>
                  <AccountPicker
                    accounts={accounts}
                    value={l.account_id}
                    label={`حساب السطر ${i + 1}`}
                    onChange={(a) => update(i, setAccount(l, a?.id ?? null, accounts) as L)}
                  />
                  {kind && (
                    <PartyPicker
                      companyId={companyId}
                      kind={kind}
                      value={kind === "customer" ? l.customer_id : l.supplier_id}
                      name={l.party_name}
                      label={`${kind === "customer" ? "عميل" : "مورد"} السطر ${i + 1}`}
                      onChange={(id, name) =>
                        update(i, { ...l, party_name: name, ...(kind === "customer" ? { customer_id: id } : { supplier_id: id }) })
                      }
                    />
                  )}
                  {warn && <span className="field-error">{warn}</span>}
                </td>
                <td>
                  <NumericInput aria-label={`مدين السطر ${i + 1}`} field={LINE_AMOUNT_FIELD} value={l.debit} onValueChange={(v) => update(i, setAmount(l, "debit", v) as L)} />
                </td>
                <td>
                  <NumericInput aria-label={`دائن السطر ${i + 1}`} field={LINE_AMOUNT_FIELD} value={l.credit} onValueChange={(v) => update(i, setAmount(l, "credit", v) as L)} />
                </td>
                <td>
                  <input aria-label={`بيان السطر ${i + 1}`} value={l.description} maxLength={MAX_TEXT} onChange={(e) => update(i, { ...l, description: e.target.value })} />
                </td>
                <td>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`حذف السطر ${i + 1}`}
                    disabled={lines.length <= 2}
                    onClick={() => onChange(lines.filter((_, j) => j !== i))}
                  >
                    ×
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
        <tfoot>
          <tr className="acc-strong">
            <td colSpan={2}>المجموع</td>
            <td>
              <Amount value={t.debit} />
            </td>
            <td>
              <Amount value={t.credit} />
            </td>
            <td colSpan={2} role="status" className={t.balanced ? "acc-ok" : "acc-warn"}>
              {balanceText(t)} {!t.balanced && <Amount value={Math.abs(t.difference)} />}
            </td>
          </tr>
        </tfoot>
      </table>
      {lines.length >= MAX_LINES ? (
        <p className="acc-muted">{MAX_LINES_AR}</p>
      ) : (
        <button type="button" className="button" onClick={() => onChange([...lines, newLine()])}>
          إضافة سطر
        </button>
      )}
    </div>
  );
}
