import { describe, expect, it } from "vitest";
import {
  accountStatement,
  customerStatement,
  customerStatementData,
  employeeStatement,
  supplierStatementData,
  fiscalYearStart,
  partyType,
  statementFileName,
  statementSheet,
  supplierStatement,
} from "./build-statement";
import {
  HIDDEN_ZERO_AR,
  balanceSheetFromLines,
  balanceSheetView,
  cashFlowView,
  incomeStatementFromLines,
  incomeStatementView,
  trialBalanceDetailSheet,
  trialBalanceFromLines,
  trialBalanceView,
  type BookAccount,
  type BookLine,
  type CashFlowAnswer,
} from "./build-trial-balance";

// A small company: capital paid in, an opening balance, a year of trade,
// the year closed to retained earnings, then part of the next year.
const A: BookAccount[] = [
  { id: "cash", code: "1110", name: "الصندوق", account_type: "asset" },
  { id: "recv", code: "1130", name: "الذمم المدينة", account_type: "asset" },
  { id: "pay", code: "2110", name: "الذمم الدائنة", account_type: "liability" },
  { id: "cap", code: "3100", name: "رأس المال", account_type: "equity" },
  { id: "open", code: "3200", name: "الأرصدة الافتتاحية", account_type: "equity" },
  { id: "ret", code: "3400", name: "الأرباح المحتجزة", account_type: "equity" },
  { id: "sales", code: "4100", name: "المبيعات", account_type: "revenue" },
  { id: "rent", code: "5200", name: "الإيجار", account_type: "expense" },
];

const entry = (date: string, closing: boolean, ...legs: Array<[string, number, number]>): BookLine[] =>
  legs.map(([account_id, debit, credit]) => ({ account_id, entry_date: date, debit, credit, closing }));

const L: BookLine[] = [
  ...entry("2025-01-01", false, ["cash", 1000, 0], ["open", 0, 1000]), // opening balance against 3200
  ...entry("2025-01-02", false, ["open", 1000, 0], ["cap", 0, 1000]), // carried to capital
  ...entry("2025-03-10", false, ["recv", 600.5, 0], ["sales", 0, 600.5]),
  ...entry("2025-04-01", false, ["cash", 400.25, 0], ["recv", 0, 400.25]),
  ...entry("2025-06-30", false, ["rent", 150.125, 0], ["pay", 0, 150.125]),
  // Year close: revenue and expense to retained earnings.
  ...entry("2025-12-31", true, ["sales", 600.5, 0], ["rent", 0, 150.125], ["ret", 0, 450.375]),
  ...entry("2026-02-01", false, ["cash", 99.999, 0], ["sales", 0, 99.999]),
  ...entry("2026-02-15", false, ["rent", 20.001, 0], ["cash", 0, 20.001]),
];

describe("statements from a fixture ledger (hand-checked)", () => {
  it("trial balance at the year end, with and without the closing entry", () => {
    const after = trialBalanceFromLines(A, L, "2025-12-31");
    expect(after.rows.map((r) => [r.code, r.debit, r.credit])).toEqual([
      ["1110", 1400.25, 0],
      ["1130", 200.25, 0],
      ["2110", 0, 150.125],
      ["3100", 0, 1000],
      ["3400", 0, 450.375],
    ]);
    expect([after.total_debit, after.total_credit]).toEqual([1600.5, 1600.5]);
    const before = trialBalanceFromLines(A, L, "2025-12-31", true);
    expect(before.rows.find((r) => r.code === "4100")?.credit).toBe(600.5);
    expect(before.total_debit).toBe(1750.625);
    expect(trialBalanceView(before, true).balanced).toBe(true);
  });

  it("income statement of each year leaves the closing entry out", () => {
    const y25 = incomeStatementFromLines(A, L, "2025-01-01", "2025-12-31");
    expect([y25.total_revenue, y25.total_expenses, y25.net_income]).toEqual([600.5, 150.125, 450.375]);
    const y26 = incomeStatementFromLines(A, L, "2026-01-01", "2026-12-31");
    expect(y26.net_income).toBe(79.998);
  });

  it("balance sheet: the closed year sits in retained earnings, the open one is current profit", () => {
    const bs = balanceSheetFromLines(A, L, "2026-03-01");
    expect(bs.total_assets).toBe(1680.498);
    expect(bs.total_liabilities).toBe(150.125);
    expect(bs.total_equity).toBe(1450.375);
    expect(bs.current_profit).toBe(79.998);
    expect(bs.difference).toBe(0);
    expect(balanceSheetView(bs)).toMatchObject({ balanced: true, equityTotal: 1530.373, profitLabel: "ربح الفترة غير المُقفَل" });
  });
});

describe("balance checks are in whole fils", () => {
  it.each<[number, number, boolean]>([
    [100.0004, 100, true],
    [100.0005, 100, false],
    [100.001, 100, false],
  ])("trial balance %d / %d balanced: %s", (d, c, ok) => {
    expect(trialBalanceView({ rows: [], total_debit: d, total_credit: c }, true).balanced).toBe(ok);
  });

  it.each<[number, boolean]>([
    [0, true],
    [0.0004, true],
    [0.004, false],
    [-0.001, false],
  ])("balance sheet difference %d balanced: %s", (difference, ok) => {
    const bs = { assets: [], liabilities: [], equity: [], total_assets: 0, total_liabilities: 0, total_equity: 0, current_profit: -3, liabilities_and_equity: 0, difference };
    expect(balanceSheetView(bs).balanced).toBe(ok);
  });

  it.each<[number, string]>([
    [1, "أُخفي حساب واحد رصيده صفر"],
    [2, "أُخفي حسابان رصيدهما صفر"],
    [3, "أُخفي 3 حسابات رصيدها صفر"],
    [11, "أُخفي 11 حساباً رصيده صفر"],
  ])("%d hidden rows: %s", (n, text) => {
    expect(HIDDEN_ZERO_AR(n).startsWith(text + " — ")).toBe(true);
  });

  it("hides zero rows and counts them; a loss is named as such with its margin", () => {
    const tb = trialBalanceView({ rows: [{ id: "a", code: "1", name: "x", account_type: "asset", debit: 0.0004, credit: 0 }], total_debit: 0, total_credit: 0 }, true);
    expect([tb.rows.length, tb.hidden]).toEqual([0, 1]);
    const is = incomeStatementView({ revenues: [], expenses: [], total_revenue: 200, total_expenses: 250, net_income: -50 }, true);
    expect(is).toMatchObject({ resultLabel: "صافي الخسارة", resultAmount: 50, margin: -25 });
    expect(incomeStatementView({ revenues: [], expenses: [], total_revenue: 0, total_expenses: 5, net_income: -5 }, true).margin).toBe(0);
  });

  it("cash flow sums inflows and outflows in fils and matches the books only at zero fils", () => {
    const cf = (check: number) =>
      ({
        cash_accounts: [],
        flow: {
          opening: 0, closing: 0, entries: 3, netChange: 0, check, sections: { operating: { net: 0.3 } },
          items: [
            { key: "a", label: "أ", section: "operating", inflow: 0.1, outflow: 0 },
            { key: "b", label: "ب", section: "operating", inflow: 0.2, outflow: 0.7 },
          ],
        },
        book: { opening: 0, closing: 0, totalDebit: 0, totalCredit: 0, rows: [] },
      }) as CashFlowAnswer;
    const v = cashFlowView(cf(0.0004));
    expect([v.inflow, v.outflow, v.matched]).toEqual([0.3, 0.7, true]);
    expect(v.sections.map((s) => s.items.length)).toEqual([2, 0, 0]);
    expect(cashFlowView(cf(0.001)).matched).toBe(false);
  });
});

describe("a property: random balanced postings", () => {
  // Fixed-seed generator, so a failure repeats.
  function rng(seed: number) {
    let s = seed >>> 0;
    return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
  }

  it("keep the trial balance at 0 fils and assets = liabilities + equity + current profit", () => {
    const r = rng(20260101);
    for (let run = 0; run < 40; run++) {
      const lines: BookLine[] = [];
      for (let e = 0; e < 30; e++) {
        const date = `2026-${String(1 + Math.floor(r() * 12)).padStart(2, "0")}-${String(1 + Math.floor(r() * 28)).padStart(2, "0")}`;
        const n = 2 + Math.floor(r() * 3);
        let rest = 0;
        for (let k = 0; k < n - 1; k++) {
          const fils = Math.floor(r() * 1_000_000);
          const acct = A[Math.floor(r() * A.length)].id;
          if (r() < 0.5) {
            lines.push({ account_id: acct, entry_date: date, debit: fils / 1000, credit: 0 });
            rest -= fils;
          } else {
            lines.push({ account_id: acct, entry_date: date, debit: 0, credit: fils / 1000 });
            rest += fils;
          }
        }
        const last = A[Math.floor(r() * A.length)].id;
        lines.push({ account_id: last, entry_date: date, debit: rest > 0 ? rest / 1000 : 0, credit: rest < 0 ? -rest / 1000 : 0 });
      }
      const asOf = `2026-${String(1 + Math.floor(r() * 12)).padStart(2, "0")}-28`;
      const tb = trialBalanceFromLines(A, lines, asOf);
      expect(trialBalanceView(tb, false).balanced).toBe(true);
      const bs = balanceSheetFromLines(A, lines, asOf);
      expect(bs.difference).toBe(0);
      const is = incomeStatementFromLines(A, lines, "2026-01-01", asOf);
      expect(is.net_income).toBe(bs.current_profit);
    }
  });
});

describe("detailed trial balance spreadsheet", () => {
  it("lays out the title rows, groups with bold totals, empty zero figures and 9 cells a row", () => {
    const f = (o: Partial<Record<string, number>>) => ({ opening_debit: 0, opening_credit: 0, debit: 0, credit: 0, closing_debit: 0, closing_credit: 0, ...o });
    const sheet = trialBalanceDetailSheet(
      {
        from: "2026-01-01",
        to: "2026-12-31",
        exclude_closing: true,
        row_count: 1,
        balanced: true,
        groups: [{ type: "asset", label: "الأصول", rows: [{ id: "c", code: "1110", name: "الصندوق", account_type: "asset", ...f({ debit: 10.0004 }) }], totals: f({ debit: 10 }) }],
        grand: f({ debit: 10, credit: 10 }),
      },
      "شركة النور",
      "JOD",
    );
    expect(sheet.rows.slice(0, 5)).toEqual([["شركة النور"], ["ميزان المراجعة"], ["الفترة: 2026-01-01 إلى 2026-12-31", null, null, "العملة: JOD"], ["قبل قيود الإقفال"], []]);
    expect(sheet.rows[7]).toEqual(["1110", "الصندوق", "أصول", null, null, 10, null, null, null]);
    expect(sheet.rows[8]).toEqual([null, "إجمالي الأصول", null, null, null, 10, null, null, null]);
    expect(sheet.boldRows).toEqual([5, 6, 8, 10]);
    expect(sheet.rows.every((r) => r.length === 0 || r.length === 9 || sheet.rows.indexOf(r) < 5)).toBe(true);
  });
});

describe("account statements", () => {
  const p = { from: "2026-01-01", to: "2026-03-31" };

  it("a customer whose running balance is −20 shows 20 on the credit side; the opening comes from its own entry", () => {
    const s = customerStatement(
      {
        entries: [
          { type: "opening_balance", date: "2026-01-01", balance: 30 },
          { type: "receipt", date: "2026-01-05", reference: "-", document_id: "r1", debit: 0, credit: 50, balance: -20 },
        ],
        closing_balance: -20,
        total_debit: 0,
        total_credit: 50,
      },
      { id: "c1", name: "سامر" },
      "JOD",
      p,
    );
    expect(s.opening).toEqual({ balance: 30, side: "debit" });
    expect(s.rows).toEqual([{ date: "2026-01-05", kind: "سند قبض", ref: "", to: "/receipts/r1", description: "", debit: 0, credit: 50, balance: 20, side: "credit" }]);
    expect(s.closing).toEqual({ balance: 20, side: "credit" });
  });

  it("a supplier purchase the server shows as a debit lands in the credit column and closes at 100 credit", () => {
    const s = supplierStatement(
      { opening_balance: 0, entries: [{ type: "purchase", date: "2026-02-01", document_id: "p1", description_plain: "فاتورة", debit: 100, credit: 0, balance: 100 }], summary: { closing_balance: 100, total_debit: 100, total_credit: 0 } },
      { id: "s1", name: "المورد" },
      "JOD",
      p,
    );
    expect(s.rows[0]).toMatchObject({ debit: 0, credit: 100, kind: "فاتورة مشتريات", to: "/purchases/p1", side: "credit", balance: 100 });
    expect([s.total_debit, s.total_credit]).toEqual([0, 100]);
    expect(s.closing).toEqual({ balance: 100, side: "credit" });
  });

  it("an account's rows carry the source label, the entry number, the party and the natural side", () => {
    const s = accountStatement(
      {
        account: { id: "2110", code: "2110", name: "الموردون", account_type: "liability" },
        opening_balance: -50,
        closing_balance: -80,
        total_debit: 0,
        total_credit: 30,
        lines: [{ entry_id: "e1", entry_number: 7, entry_date: "2026-01-02", source_type: "manual", description: "", entry_description: "تسوية", party_name: "شركة", debit: 0, credit: 30, running_balance: -80 }],
      },
      "JOD",
      p,
    );
    expect(s.opening).toEqual({ balance: 50, side: "credit" });
    expect(s.rows[0]).toMatchObject({ kind: "يدوي", ref: "#7", to: "/journal/e1", description: "تسوية — الطرف: شركة", balance: 80, side: "credit" });
    expect(s.legend).toBe("حساب دائن بطبيعته: الرصيد يزيد بالدائن وينقص بالمدين.");
  });

  it("an employee with a 500 salary for January and a 100 advance opens February at 400 credit", () => {
    const s = employeeStatement(
      {
        id: "e1",
        name: "ليث",
        payroll_entries: [{ period: "2026-01", status: "approved", net_salary: 500 }, { period: "2026-02", status: "draft", net_salary: 500 }],
        payments: [{ payment_date: "2026-01-10", amount: 100, method: "cash" }, { payment_date: "2026-02-05", amount: 60, method: "bank", notes: "دفعة", payroll_entry_id: "x" }],
      },
      "JOD",
      { from: "2026-02-01", to: "2026-02-28" },
    );
    expect(s.opening).toEqual({ balance: 400, side: "credit" });
    expect(s.rows).toEqual([
      { date: "2026-02-05", kind: "دفعة راتب", ref: "", to: null, description: "دفعة — تحويل — دفعة", debit: 60, credit: 0, balance: 340, side: "credit" },
    ]);
    expect(s.closing).toEqual({ balance: 340, side: "credit" });
  });

  it.each<[string, number, string]>([
    ["2026-03-15", 4, "2025-04-01"],
    ["2026-04-01", 4, "2026-04-01"],
    ["2026-03-15", 0, "2026-01-01"],
  ])("on %s with start month %d the fiscal year starts %s", (today, m, start) => {
    expect(fiscalYearStart(today, m)).toBe(start);
  });

  it("falls back to a customer for unknown types and for employees without payroll", () => {
    expect([partyType("x", true), partyType("employee", false), partyType("employee", true), partyType("account", false)]).toEqual(["customer", "customer", "employee", "account"]);
  });

  it("names the file after the party with unsafe characters as single dashes, and lays the sheet out", () => {
    const s = customerStatement({ entries: [], closing_balance: 0 }, { id: "c", name: 'شركة "النور" / عمّان' }, "JOD", p);
    expect(statementFileName(s)).toBe("كشف-حساب-شركة-النور-عمّان-2026-01-01_2026-03-31.xlsx");
    const sheet = statementSheet(s, { name: "شركتي", tax_number: "123" });
    expect(sheet.rows.slice(0, 4)).toEqual([["شركتي"], ["الرقم الضريبي: 123"], ["كشف حساب"], ['عميل: شركة "النور" / عمّان']]);
    expect(sheet.rows.at(-1)).toEqual([null, "الرصيد الختامي", null, null, null, null, 0, "مدين"]);
  });
});

describe("party statements for print", () => {
  it("names invoices, credit notes and receipts by reference and closes at the last balance", () => {
    const d = customerStatementData(
      {
        entries: [
          { type: "opening_balance", date: "2026-01-01", running_balance: 10 },
          { type: "invoice", ref: "INV-7", date: "2026-01-03", description: "x", debit: 50, credit: 0, running_balance: 60 },
          { type: "manual_journal", ref: "-", date: "2026-01-04", description: "تسوية", debit: 0, credit: 5, running_balance: 55 },
        ],
      },
      { from: "2026-01-01", to: "2026-01-31" },
      null,
      { name: "سامر" },
      "JOD",
    );
    expect([d.opening_balance, d.closing_balance]).toEqual([10, 55]);
    expect(d.entries.map((e) => e.description)).toEqual(["فاتورة #INV-7", "تسوية"]);
  });

  it("keeps the supplier's own columns and notes expenses on account", () => {
    const d = supplierStatementData(
      { opening_balance: 0, entries: [{ type: "expense_credit", ref: "-", date: "2026-01-02", description_plain: "كهرباء", debit: 30, credit: 0, running_balance: 30 }], summary: { closing_balance: 30, total_debit: 30, total_credit: 0 } },
      { from: "2026-01-01", to: "2026-01-31" },
      null,
      null,
      "JOD",
    );
    expect(d).toMatchObject({ kind: "supplier", has_expense_credit: true, total_debit: 30, closing_balance: 30 });
    expect(d.entries[0]).toMatchObject({ kind: "مصروف على الحساب", reference: "", debit: 30 });
  });
});
