import { ApiError } from "../api/errors";
import { balanceSide, formatPercent, naturalBalanceSide, resultLabel } from "./balance-side";
import {
  buildAccountTree,
  changedFields,
  accountValues,
  deleteRefusal,
  filterTreeRows,
  parentOptions,
  partyKindOf,
  pickAccounts,
  validateAccount,
  withType,
  newAccountValues,
  type Account,
} from "./build-accounts";
import { entryNumberText, sourceLabel, sourceLinkPath, SOURCE_FILTER_ORDER, SOURCE_LABELS } from "./journal-labels";
import { editEntryBody, editEntryError, editFormFrom, emptyLine, manualEntryBody, manualEntryError, setAccount, setAmount, totals, type EntryLine, type EntryRecord } from "./journal";
import { localLock, lockDates } from "./period-lock";
import { canClose, closeBody, defaultOpeningDate, needsDrawingsTarget, openingEligible, confirmCloseText } from "./fiscal";
import { classifySaveFailure, editStep, initialEditState, STALE_AR, NO_CHANGE_AR, type EditState } from "./edit-machine";

const acc = (id: string, code: string, extra: Partial<Account> = {}): Account => ({
  id,
  code,
  name: "حساب " + code,
  account_type: "asset",
  parent_id: null,
  is_header: false,
  is_active: true,
  current_balance: 0,
  ...extra,
});

const CHART: Account[] = [
  acc("a1", "1000", { is_header: true, name: "الأصول" }),
  acc("a11", "1130", { parent_id: "a1", is_header: true, name: "ذمم العملاء" }),
  acc("a111", "1131", { parent_id: "a11", name: "عملاء محليون", current_balance: 40 }),
  acc("a12", "1110", { parent_id: "a1", name: "الصندوق", current_balance: 60 }),
  acc("a13", "1200", { parent_id: "a1", name: "أثاث", current_balance: -5 }),
  acc("l1", "2110", { account_type: "liability", name: "الموردون", current_balance: -30 }),
  acc("r1", "4100", { account_type: "revenue", name: "المبيعات", current_balance: -5 }),
  acc("e0", "5000", { account_type: "expense", is_header: true, name: "المصروفات" }),
  acc("e1", "5100", { account_type: "expense", parent_id: "e0", name: "مصروف إيجار", is_active: false }),
  acc("e2", "5200", { account_type: "expense", parent_id: "e0", name: "رواتب الموظفين" }),
];

describe("balance side", () => {
  it.each([
    ["asset", -5, { amount: 5, side: "credit", contra: true }],
    ["revenue", -5, { amount: 5, side: "credit", contra: false }],
    ["liability", 0, { amount: 0, side: "credit", contra: false }],
    ["expense", 0.0004, { amount: 0, side: "debit", contra: false }],
    ["equity", 12.3456, { amount: 12.346, side: "debit", contra: true }],
  ] as const)("%s %s", (type, value, out) => expect(balanceSide(type, value)).toEqual(out));

  it("natural side values are positive on the normal side", () => {
    expect(naturalBalanceSide("revenue", 10)).toEqual({ amount: 10, side: "credit", contra: false });
    expect(naturalBalanceSide("asset", -3)).toEqual({ amount: 3, side: "credit", contra: true });
  });

  it("result and percent labels", () => {
    expect(resultLabel(-7)).toEqual({ label: "خسارة", amount: 7 });
    expect(resultLabel(0)).toEqual({ label: "ربح", amount: 0 });
    expect(formatPercent(-0.04)).toBe("0.0%");
    expect(formatPercent(-12.34)).toBe("\u221212.3%");
  });
});

describe("account tree", () => {
  const rows = buildAccountTree(CHART);
  const row = (id: string) => rows.find((r) => r.account.id === id)!;

  it("orders depth-first by code with depths", () => {
    expect(rows.map((r) => `${r.account.code}:${r.depth}`)).toEqual([
      "1000:0", "1110:1", "1130:1", "1131:2", "1200:1", "2110:0", "4100:0", "5000:0", "5100:1", "5200:1",
    ]);
  });

  it("a header shows its subtree sum; others their own balance", () => {
    expect(row("a1").shown).toEqual({ amount: 95, side: "debit", contra: false });
    expect(row("a13").shown).toEqual({ amount: 5, side: "credit", contra: true });
    expect(row("e0").shown).toEqual({ amount: 0, side: "debit", contra: false });
  });

  it("a posting account with children also shows the sum with them", () => {
    const parent = acc("p", "1300", { current_balance: 10 });
    const child = acc("c", "1301", { parent_id: "p", current_balance: 2.5 });
    const [p] = buildAccountTree([parent, child]);
    expect(p.shown.amount).toBe(10);
    expect(p.withChildren?.amount).toBe(12.5);
  });

  it("filters by type and normalised text", () => {
    expect(filterTreeRows(rows, "expense", "").map((r) => r.account.code)).toEqual(["5000", "5100", "5200"]);
    expect(filterTreeRows(rows, "all", "رواتب").map((r) => r.account.code)).toEqual(["5200"]);
    expect(filterTreeRows(rows, "all", "1131").map((r) => r.account.code)).toEqual(["1131"]);
  });

  it("party kind walks the parents for 1130; 2110 is the supplier account", () => {
    expect(partyKindOf(CHART, "a111")).toBe("customer");
    expect(partyKindOf(CHART, "a11")).toBe("customer");
    expect(partyKindOf(CHART, "l1")).toBe("supplier");
    expect(partyKindOf(CHART, "a12")).toBeNull();
    // A cycle in the parents ends the walk instead of looping.
    const loop = [acc("x", "9", { parent_id: "y" }), acc("y", "8", { parent_id: "x" })];
    expect(partyKindOf(loop, "x")).toBeNull();
  });
});

describe("account form", () => {
  it.each([
    [{ code: "", name: "x" }, { code: "الرمز مطلوب" }],
    [{ code: "12 3", name: "x" }, { code: "بلا فراغات وحتى 20 خانة" }],
    [{ code: "1".repeat(21), name: "x" }, { code: "بلا فراغات وحتى 20 خانة" }],
    [{ code: "1", name: " " }, { name: "الاسم مطلوب" }],
    [{ code: "1", name: "ا".repeat(201) }, { name: "حتى 200 حرف" }],
    [{ code: "1", name: "x" }, {}],
  ])("%j", (patch, errors) => {
    expect(validateAccount({ ...newAccountValues(CHART), ...patch })).toEqual(errors);
  });

  it("a new account is an expense under 5000; parents exclude itself and descendants", () => {
    expect(newAccountValues(CHART)).toMatchObject({ account_type: "expense", parent_id: "e0" });
    expect(parentOptions(CHART, "asset", "a1").map((a) => a.code)).toEqual([]);
    expect(parentOptions(CHART, "asset", "a111").map((a) => a.code)).toEqual(["1000", "1130"]);
    expect(withType(CHART, newAccountValues(CHART), "asset").parent_id).toBeNull();
  });

  it("sends only changed fields; a fixed structure sends names only", () => {
    const before = accountValues(CHART[2]);
    expect(changedFields(before, before, false)).toEqual({});
    expect(changedFields(before, { ...before, name: " جديد ", code: "1139" }, false)).toEqual({ name: "جديد", code: "1139" });
    expect(changedFields(before, { ...before, code: "1139", parent_id: null }, true)).toEqual({});
  });

  it("refuses to delete an account with sub-accounts", () => {
    expect(deleteRefusal(CHART, "a11")).toBe("لا يمكن حذف هذا الحساب لأن عليه حساب فرعي واحد. انقل الحسابات الفرعية أو احذفها أولاً.");
    expect(deleteRefusal(CHART, "a1")).toContain("عليه 3 حسابات فرعية.");
    expect(deleteRefusal(CHART, "a111")).toBeNull();
  });
});

describe("account picker", () => {
  const codes = (q: string, opts = {}) => pickAccounts(CHART, q, { recent: [], ...opts }).map((o) => o.account.code);
  it.each([
    ["11", {}, ["1110", "1130", "1131"]],
    ["رواتب", {}, ["5200"]],
    ["ايجار", {}, []],
    ["ايجار", { includeInactive: true }, ["5100"]],
    ["موظفين", {}, ["5200"]],
  ])("query %s", (q, opts, out) => expect(codes(q, opts)).toEqual(out));

  it("puts a name that starts with the word before one that only contains it", () => {
    const chart = [acc("1", "7001", { name: "مصاريف النقل" }), acc("2", "7002", { name: "نقليات بحرية" })];
    expect(pickAccounts(chart, "نقل", { recent: [] }).map((o) => o.account.code)).toEqual(["7002", "7001"]);
  });

  it("lists recent picks first with an empty query", () => {
    const out = pickAccounts(CHART, "", { recent: ["e2", "e0"] });
    expect(out[0]).toMatchObject({ account: { code: "5200" }, recent: true });
    expect(out.filter((o) => o.recent).length).toBe(1 + 1); // the header is listed in place but still marked
    expect(out.length).toBeLessThanOrEqual(50);
  });
});

describe("journal labels", () => {
  it("labels sources and numbers", () => {
    expect(sourceLabel({ source_type: "pos_session" })).toBe("ملخص فترة نقطة بيع");
    expect(sourceLabel({ source_type: "x_new", source_label_ar: "" })).toBe("x_new");
    expect(sourceLabel({ source_type: "invoice", source_label_ar: "فاتورة مبيعات" })).toBe("فاتورة مبيعات");
    expect(sourceLabel({})).toBe("يدوي");
    expect(entryNumberText(12)).toBe("#12");
    expect(entryNumberText(null)).toBe("");
    expect(SOURCE_FILTER_ORDER.indexOf("pos_session")).toBe(SOURCE_FILTER_ORDER.indexOf("pos_refund") + 1);
    expect(new Set(SOURCE_FILTER_ORDER)).toEqual(new Set(Object.keys(SOURCE_LABELS)));
  });
  it.each([
    [{ kind: "invoice", id: "i1" }, "/invoices/i1"],
    [{ kind: "supplier_voucher", id: "s" }, "/supplier-payments/s"],
    [{ kind: "pos_session", id: "p" }, "/pos/sessions/p"],
    [{ kind: "payroll", id: "p" }, null],
    [null, null],
  ])("link %j", (link, path) => expect(sourceLinkPath(link)).toBe(path));
});

const line = (account_id: string | null, debit: number | null, credit: number | null, extra: Partial<EntryLine> = {}): EntryLine => ({
  ...emptyLine(),
  account_id,
  debit,
  credit,
  ...extra,
});

describe("manual entry", () => {
  const form = (lines: EntryLine[], description = "قيد تسوية") => ({ entry_date: "2026-03-01", description, lines });
  it.each<[string, EntryLine[], string, boolean, string | null]>([
    ["locked date first", [], "", true, "التاريخ داخل فترة مقفلة"],
    ["description", [line("a12", 1, null), line("e2", null, 1)], " ", false, "اكتب بيان القيد"],
    ["two lines", [line("a12", 1, null), line("e2", null, null)], "x", false, "سطران على الأقل بحساب ومبلغ"],
    ["negative refused", [line("a12", -5, null), line("e2", null, -5)], "x", false, "السطر 1: المبلغ لا يكون سالباً"],
    ["one side", [line("a12", 5, 5), line("e2", null, 5)], "x", false, "السطر إما مدين أو دائن"],
    ["unbalanced", [line("a12", 100, null), line("e2", null, 99.999)], "x", false, "القيد غير متوازن"],
    // Each line is rounded to the fil before it is summed and sent.
    ["rounded per line", [line("a12", 100, null), line("e2", null, 99.9995)], "x", false, null],
    ["sub-fil difference is not hidden", [line("a12", 100.0004, null), line("e2", null, 100.0006)], "x", false, "القيد غير متوازن"],
    ["customer needed", [line("a12", 5, null), line("a111", null, 5)], "x", false, "السطر 2: القيد على حساب الذمم المدينة يحتاج اختيار العميل"],
    ["supplier needed", [line("l1", 5, null), line("a12", null, 5)], "x", false, "السطر 1: القيد على حساب الذمم الدائنة يحتاج اختيار المورد"],
    ["party given", [line("l1", 5, null, { supplier_id: "s1" }), line("a12", null, 5)], "x", false, null],
  ])("%s", (_, lines, description, locked, message) => {
    expect(manualEntryError(form(lines, description), CHART, locked)).toBe(message);
  });

  it("totals in fils and footer state", () => {
    expect(totals([line("a12", 0.1, null), line("a12", 0.2, null), line("e2", null, 0.3)])).toEqual({ debit: 0.3, credit: 0.3, difference: 0, balanced: true });
    expect(totals([line(null, 5, null), line("e2", null, 0)]).balanced).toBe(false);
  });

  it("sends only lines with an account and an amount, rounded, with the party of the account's kind", () => {
    const body = manualEntryBody(
      "id1",
      form([line("a12", 10.0004, null, { description: " نقد " }), line("a111", null, 10, { customer_id: "c1", supplier_id: "stale" }), line("e2", null, null), line(null, 3, null)]),
      CHART,
    );
    expect(body).toEqual({
      id: "id1",
      entry_date: "2026-03-01",
      description: "قيد تسوية",
      lines: [
        { account_id: "a12", debit: 10, credit: 0, description: "نقد" },
        { account_id: "a111", debit: 0, credit: 10, customer_id: "c1" },
      ],
    });
  });

  it("a debit clears the credit; a new account keeps a party of the same kind only", () => {
    expect(setAmount(line("a", null, 4), "debit", 2)).toMatchObject({ debit: 2, credit: null });
    const l = line("a111", 1, null, { customer_id: "c1", party_name: "عميل" });
    const sub = acc("a112", "1132", { parent_id: "a11" });
    expect(setAccount(l, "a112", [...CHART, sub]).customer_id).toBe("c1");
    expect(setAccount(l, "l1", CHART).customer_id).toBeNull();
  });
});

describe("editing an entry", () => {
  const entry: EntryRecord = {
    id: "j1",
    entry_number: 7,
    entry_date: "2026-02-10",
    description: "قيد قديم",
    updated_at: "2026-02-10T10:00:00Z",
    lines: [
      { account_id: "e2", credit: 100, description: "قيد قديم" },
      { account_id: "a111", debit: 100, description: "سطر" },
    ],
  };
  const base = () => ({ ...editFormFrom(entry), reason: "تصحيح" });

  it("puts debit lines first and marks lines without parties as legacy", () => {
    const f = editFormFrom(entry);
    expect(f.lines.map((l) => l.account_id)).toEqual(["a111", "e2"]);
    expect(f.lines.every((l) => l.legacy)).toBe(true);
  });

  it.each<[string, (f: ReturnType<typeof base>) => void, string | null]>([
    ["valid as loaded (legacy party line unchanged)", () => undefined, null],
    ["description", (f) => (f.description = ""), "الرجاء إدخال البيان"],
    ["date", (f) => (f.entry_date = "1999-12-31"), "أدخل تاريخ القيد"],
    ["reason", (f) => (f.reason = "x"), "اكتب سبب التعديل (حرفان على الأقل)"],
    ["two accounts", (f) => (f.lines[1].account_id = null), "يجب تحديد حسابين على الأقل"],
    ["changed legacy line needs its party", (f) => { f.lines[0].debit = 90; f.lines[1].credit = 90; }, "السطر 1: القيد على حساب الذمم المدينة يحتاج اختيار العميل"],
    ["neither side", (f) => { f.lines[1].credit = 0; f.lines[0].customer_id = "c"; }, "السطر 2: أدخل مبلغاً في المدين أو في الدائن (أحدهما فقط)"],
    ["negative", (f) => (f.lines[1].credit = -100), "السطر 2: المبلغ لا يكون سالباً"],
    ["rounded per line balances", (f) => { f.lines[1].credit = 99.9995; }, null],
    ["unbalanced with the difference", (f) => (f.lines[1].credit = 99.5), "القيد غير متوازن (الفرق: 0.500)"],
  ])("%s", (_, change, message) => {
    const f = base();
    change(f);
    expect(editEntryError(f, CHART, false)).toBe(message);
  });

  it("refuses when the old or new date is locked", () => {
    expect(editEntryError(base(), CHART, true)).toBe("التاريخ داخل فترة مقفلة");
  });

  it("builds the payload with the loaded version and party ids by account kind", () => {
    const f = base();
    f.lines[0].customer_id = "c1";
    f.lines[0].supplier_id = "s-stale";
    f.lines[1].customer_id = "keep-c";
    const body = editEntryBody(f, entry, CHART);
    expect(body).toMatchObject({ expected_updated_at: "2026-02-10T10:00:00Z", reason: "تصحيح", description: "قيد قديم" });
    expect(body.lines).toEqual([
      { account_id: "a111", debit: 100, credit: 0, description: "سطر", cost_center: null, project_id: null, customer_id: "c1", supplier_id: null },
      { account_id: "e2", debit: 0, credit: 100, description: null, cost_center: null, project_id: null, customer_id: "keep-c", supplier_id: null },
    ]);
  });
});

describe("edit dialog state machine", () => {
  const entry: EntryRecord = { id: "j1", entry_number: 7, entry_date: "2026-02-10", description: "d", updated_at: "v1", lines: [] };
  const ready = (): EditState => editStep(editStep(initialEditState, { type: "reload" }).state, { type: "loaded", entry }).state;
  const typed = (): EditState => {
    const s = ready() as Extract<EditState, { kind: "ready" }>;
    return editStep(s, { type: "edit", form: { ...s.form, reason: "سبب" } }).state;
  };
  const saving = () => editStep(typed(), { type: "save", invalid: null, body: { x: 1 } }).state;
  const conflict = (extra: object) => Object.assign(new ApiError(409, extra));

  it.each<[string, () => EditState, Parameters<typeof editStep>[1], string, string[]]>([
    ["reload fetches", () => initialEditState, { type: "reload" }, "loading", ["fetch"]],
    ["save sends", typed, { type: "save", invalid: null, body: { x: 1 } }, "ready", ["send"]],
    ["invalid save only shows the message", typed, { type: "save", invalid: "خطأ", body: null }, "ready", []],
    ["a second press while saving is ignored", saving, { type: "save", invalid: null, body: { x: 1 } }, "ready", []],
    ["success closes with a toast", saving, { type: "saved", entry_number: 7, revision_no: 2 }, "closed", ["toast", "done"]],
    ["stale answer reloads", saving, { type: "save_failed", error: conflict({ code: "invalid_state" }) }, "loading", ["fetch"]],
    ["stale field value reloads", saving, { type: "save_failed", error: conflict({ fields: { updated_at: "JOURNAL_EDIT_STALE" } }) }, "loading", ["fetch"]],
    ["no change keeps the form", saving, { type: "save_failed", error: conflict({ fields: [{ path: "lines", message: "JOURNAL_EDIT_NO_CHANGE" }] }) }, "ready", []],
    ["not found closes", saving, { type: "save_failed", error: new ApiError(404) }, "closed", ["toast", "done"]],
    ["other errors stay with the panel", saving, { type: "save_failed", error: new ApiError(500) }, "ready", []],
    ["load 404 closes", () => initialEditState, { type: "load_failed", error: new ApiError(404) }, "closed", ["toast", "done"]],
  ])("%s", (_, from, event, kind, effects) => {
    const out = editStep(from(), event);
    expect(out.state.kind).toBe(kind);
    expect(out.effects.map((e) => e.type)).toEqual(effects);
  });

  it("a stale reload keeps the typed reason and says why", () => {
    const after = editStep(saving(), { type: "save_failed", error: conflict({ code: "invalid_state" }) }).state;
    expect(after).toMatchObject({ kind: "loading", reason: "سبب", notice: STALE_AR });
    const back = editStep(after, { type: "loaded", entry: { ...entry, updated_at: "v2" } }).state;
    expect(back).toMatchObject({ kind: "ready", notice: STALE_AR, form: { reason: "سبب" } });
  });

  it("watching notices a newer version", () => {
    expect(editStep(ready(), { type: "watched", updated_at: "v2" }).state).toMatchObject({ newer: true });
    expect(editStep(ready(), { type: "watched", updated_at: "v1" }).state).toMatchObject({ newer: false });
  });

  it("classifies no-change before stale", () => {
    expect(classifySaveFailure(conflict({ code: "invalid_state", fields: { x: "JOURNAL_EDIT_NO_CHANGE" } }))).toBe("no_change");
    expect(NO_CHANGE_AR).toBe("لم يتغيّر شيء في القيد — لا حاجة للحفظ");
  });
});

describe("period lock", () => {
  it.each<[string[], string | null, boolean]>([
    [["2025-12-31"], "2025-12-31", true],
    [["2026-01-01"], "2025-12-31", false],
    [["2026-02-01", "2025-06-30"], "2025-12-31", true],
    [["31/12/2025", ""], "2025-12-31", false],
    [["2025-01-01"], null, false],
  ])("%j through %s", (dates, closed, locked) => expect(localLock(dates, closed).locked).toBe(locked));

  it("writes both dates as dd/mm/yyyy", () => {
    expect(localLock(["2025-03-04"], "2025-12-31").message).toBe(
      "التاريخ 04/03/2025 داخل سنة مالية مقفلة (الدفاتر مقفلة حتى 31/12/2025). اختر تاريخاً بعدها، أو اطلب من المالك إعادة فتح السنة.",
    );
    expect(lockDates(["2025-01-01", "2025-01-01", "bad", null])).toEqual(["2025-01-01"]);
  });
});

describe("fiscal years and opening balances", () => {
  const preview = {
    net_income: -1200.5,
    total_revenue: 100,
    total_expense: 1300.5,
    lines: [],
    has_capital_account: true,
    has_retained_earnings_account: true,
    end_date: "2025-12-31",
    drawings: 0.0004,
    draft_invoices: 0,
    draft_expenses: 0,
  };
  const ok = { confirmed: true, drawingsTarget: null };
  it.each<[string, object, string, object, boolean]>([
    ["ended, confirmed", {}, "2026-01-01", ok, true],
    ["ends today", {}, "2025-12-31", ok, false],
    ["not confirmed", {}, "2026-01-01", { confirmed: false, drawingsTarget: null }, false],
    ["missing capital", { has_capital_account: false }, "2026-01-01", ok, false],
    ["drawings need a target", { drawings: 50 }, "2026-01-01", ok, false],
    ["drawings with target", { drawings: 50 }, "2026-01-01", { confirmed: true, drawingsTarget: "capital" }, true],
  ])("%s", (_, patch, today, choice, out) => expect(canClose({ ...preview, ...patch }, today, choice as never)).toBe(out));

  it("drawings of 0.0004 ask for no target and send none", () => {
    expect(needsDrawingsTarget(0.0004)).toBe(false);
    expect(closeBody("2025-01-01", preview, { confirmed: true, drawingsTarget: "capital" })).toEqual({ start: "2025-01-01", expected_net: -1200.5 });
    expect(confirmCloseText(preview)).toBe("راجعت الأرقام؛ أقفل السنة 2025 بصافي خسارة \u20661,200.500\u2069 د.أ.");
  });

  it("opening date and eligible accounts", () => {
    expect(defaultOpeningDate("2025-12-31", "2026-05-01")).toBe("2026-01-01");
    expect(defaultOpeningDate(null, "2026-05-01")).toBe("2026-01-01");
    expect(defaultOpeningDate("2026-06-30", "2026-05-01")).toBe("2026-05-01");
    const list = openingEligible([
      { id: "1", code: "3200", name: "", account_type: "equity" },
      { id: "2", code: "1130", name: "", account_type: "asset" },
      { id: "3", code: "1110", name: "", account_type: "asset" },
      { id: "4", code: "2111", name: "", account_type: "liability", party_kind: "supplier" },
    ]);
    expect(list.map((a) => a.code)).toEqual(["1110"]);
  });
});
