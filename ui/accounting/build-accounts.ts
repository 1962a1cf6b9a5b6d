// The chart of accounts: the tree with its balances, the filters, the form
// rules, the account picker's ranking and the party accounts.
import { pluralAr } from "../lib/plural";
import { normalizeArabic } from "../lib/search";
import { fils, round3 } from "../sales/money";
import { balanceSide, type AccountType, type BalanceSide } from "./balance-side";

export interface Account {
  id: string;
  code: string;
  name: string;
  name_en?: string | null;
  account_type: AccountType;
  parent_id: string | null;
  is_header: boolean;
  is_active: boolean;
  is_system?: boolean;
  description?: string | null;
  current_balance?: number | null;
  party_kind?: "customer" | "supplier" | null;
}

export const CUSTOMER_CONTROL_CODE = "1130";
export const SUPPLIER_CONTROL_CODE = "2110";
export const OPENING_BALANCES_CODE = "3200";
export const DRAWINGS_CODE = "3300";
export const DEFAULT_PARENT_CODE = "5000";
const PARTY_WALK_LIMIT = 25;

function byCode(a: Account, b: Account): number {
  return a.code < b.code ? -1 : a.code > b.code ? 1 : 0;
}

/** Cash boxes and bank accounts (1110, 1120 and sub-accounts) belong to the treasury page. */
export function isTreasuryCode(code: string | null | undefined): boolean {
  return /^(1110|1120)/.test(code ?? "");
}

/** 1110 or 1120, optionally followed by "-" and more: a cash or bank ledger. */
export function isCashOrBankCode(code: string | null | undefined): boolean {
  return /^(1110|1120)(-.*)?$/.test(code ?? "");
}

export interface TreeRow {
  account: Account;
  depth: number;
  hasChildren: boolean;
  /** What the row shows: the subtree sum for a header, else its own balance. */
  shown: BalanceSide;
  /** The subtree sum of an account that is not a header, when it differs from its own balance. */
  withChildren: BalanceSide | null;
}

export function childrenByParent(accounts: readonly Account[]): Map<string | null, Account[]> {
  const ids = new Set(accounts.map((a) => a.id));
  const map = new Map<string | null, Account[]>();
  for (const a of accounts) {
    // An account whose parent is missing is shown as a top account rather than lost.
    const key = a.parent_id && ids.has(a.parent_id) ? a.parent_id : null;
    const list = map.get(key) ?? [];
    list.push(a);
    map.set(key, list);
  }
  for (const list of map.values()) list.sort(byCode);
  return map;
}

/** Depth-first rows of the chart with each account's shown balance. */
export function buildAccountTree(accounts: readonly Account[]): TreeRow[] {
  const children = childrenByParent(accounts);
  const rows: TreeRow[] = [];
  const seen = new Set<string>();
  const visit = (a: Account, depth: number): number => {
    if (seen.has(a.id)) return 0;
    seen.add(a.id);
    const row: TreeRow = { account: a, depth, hasChildren: false, shown: balanceSide(a.account_type, 0), withChildren: null };
    rows.push(row);
    const own = fils(Number(a.current_balance) || 0);
    let sub = own;
    const kids = children.get(a.id) ?? [];
    row.hasChildren = kids.length > 0;
    for (const k of kids) sub += visit(k, depth + 1);
    if (a.is_header) row.shown = balanceSide(a.account_type, sub / 1000);
    else {
      row.shown = balanceSide(a.account_type, own / 1000);
      if (row.hasChildren && Math.abs(sub - own) / 1000 > 0.0005) row.withChildren = balanceSide(a.account_type, sub / 1000);
    }
    return sub;
  };
  for (const top of children.get(null) ?? []) visit(top, 0);
  return rows;
}

export function rowIndent(depth: number): number {
  return 10 + 18 * depth;
}

/** Filters the tree rows by type ("all" or one type) and text (code and name). */
export function filterTreeRows(rows: readonly TreeRow[], type: string, text: string): TreeRow[] {
  const q = normalizeArabic(text);
  return rows.filter(
    (r) => (type === "all" || r.account.account_type === type) && (!q || normalizeArabic(r.account.code + " " + r.account.name).includes(q)),
  );
}

/** The account's id and the ids of everything below it. */
export function descendantIds(accounts: readonly Account[], id: string): Set<string> {
  const children = childrenByParent(accounts);
  const out = new Set<string>();
  const walk = (x: string) => {
    if (out.has(x)) return;
    out.add(x);
    for (const c of children.get(x) ?? []) walk(c.id);
  };
  walk(id);
  return out;
}

export type PartyKind = "customer" | "supplier";

/** Customer account: it or an ancestor (at most 25 steps) is 1130; supplier account: code 2110. */
export function partyKindOf(accounts: readonly Account[] | ReadonlyMap<string, Account>, accountId: string | null | undefined): PartyKind | null {
  if (!accountId) return null;
  const byId = accounts instanceof Map ? accounts : new Map((accounts as readonly Account[]).map((a) => [a.id, a]));
  const start = byId.get(accountId);
  if (!start) return null;
  if (start.code === SUPPLIER_CONTROL_CODE) return "supplier";
  let cur: Account | undefined = start;
  for (let step = 0; cur && step <= PARTY_WALK_LIMIT; step++) {
    if (cur.code === CUSTOMER_CONTROL_CODE) return "customer";
    cur = cur.parent_id ? byId.get(cur.parent_id) : undefined;
  }
  return null;
}

// ---- account form ----

export interface AccountFormValues {
  code: string;
  name: string;
  name_en: string;
  description: string;
  account_type: AccountType;
  parent_id: string | null;
  is_header: boolean;
}

export const SYSTEM_ACCOUNT_NOTE_AR =
  "حساب نظام: تعتمد عليه القيود الآلية، فيتغيّر اسمه ووصفه فقط؛ رمزه ونوعه ومكانه في الشجرة ثابتة.";
export const DELETE_NOTE_AR =
  "يُحذف الحساب نهائياً. لا يُحذف حساب نظام ولا حساب صندوق أو بنك ولا حساب عليه قيود — الحساب الذي عليه حركة يبقى في الدفاتر.";
export const TOP_PARENT_LABEL_AR = "— حساب رئيسي —";

export function newAccountValues(accounts: readonly Account[]): AccountFormValues {
  const parent = accounts.find((a) => a.code === DEFAULT_PARENT_CODE && a.is_header);
  return { code: "", name: "", name_en: "", description: "", account_type: "expense", parent_id: parent?.id ?? null, is_header: false };
}

export function accountValues(a: Account): AccountFormValues {
  return {
    code: a.code,
    name: a.name,
    name_en: a.name_en ?? "",
    description: a.description ?? "",
    account_type: a.account_type,
    parent_id: a.parent_id,
    is_header: a.is_header,
  };
}

/** Header accounts of the type, without the account itself and its descendants, by code. */
export function parentOptions(accounts: readonly Account[], type: AccountType, selfId?: string | null): Account[] {
  const excluded = selfId ? descendantIds(accounts, selfId) : new Set<string>();
  return accounts.filter((a) => a.is_header && a.account_type === type && !excluded.has(a.id)).sort(byCode);
}

/** Changing the type clears a parent of another type. */
export function withType(accounts: readonly Account[], v: AccountFormValues, type: AccountType): AccountFormValues {
  const parent = accounts.find((a) => a.id === v.parent_id);
  return { ...v, account_type: type, parent_id: parent && parent.account_type === type ? v.parent_id : null };
}

/** Only names and description change for a system account or a header that has children. */
export function structureLocked(account: Account | null, accounts: readonly Account[]): boolean {
  if (!account) return false;
  if (account.is_system) return true;
  return account.is_header && accounts.some((a) => a.parent_id === account.id);
}

export type FormErrors = Partial<Record<keyof AccountFormValues, string>>;

export function validateAccount(v: AccountFormValues): FormErrors {
  const e: FormErrors = {};
  const code = v.code.trim();
  if (!code) e.code = "الرمز مطلوب";
  else if (/\s/.test(code) || code.length > 20) e.code = "بلا فراغات وحتى 20 خانة";
  const name = v.name.trim();
  if (!name) e.name = "الاسم مطلوب";
  else if (name.length > 200) e.name = "حتى 200 حرف";
  if (v.name_en.trim().length > 200) e.name_en = "حتى 200 حرف";
  if (v.description.trim().length > 1000) e.description = "حتى 1000 حرف";
  return e;
}

/** The body of a new account. */
export function createBody(id: string, v: AccountFormValues): Record<string, unknown> {
  const body: Record<string, unknown> = {
    id,
    code: v.code.trim(),
    name: v.name.trim(),
    account_type: v.account_type,
    parent_id: v.parent_id,
    is_header: v.is_header,
  };
  if (v.name_en.trim()) body.name_en = v.name_en.trim();
  if (v.description.trim()) body.description = v.description.trim();
  return body;
}

/** Only the changed fields; structure fields are left out when the account's structure is fixed. */
export function changedFields(before: AccountFormValues, after: AccountFormValues, locked: boolean): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const texts: Array<"name" | "name_en" | "description" | "code"> = ["name", "name_en", "description", ...(locked ? [] : (["code"] as const))];
  for (const k of texts) if (before[k].trim() !== after[k].trim()) out[k] = after[k].trim();
  if (!locked) {
    if (before.account_type !== after.account_type) out.account_type = after.account_type;
    if (before.parent_id !== after.parent_id) out.parent_id = after.parent_id;
    if (before.is_header !== after.is_header) out.is_header = after.is_header;
  }
  return out;
}

/** The UI's own refusal to delete an account that has sub-accounts, or null. */
const SUB_ACCOUNTS = { one: "حساب فرعي واحد", two: "حسابان فرعيان", few: "حسابات فرعية", many: "حساباً فرعياً" };

export function deleteRefusal(accounts: readonly Account[], id: string): string | null {
  const n = accounts.filter((a) => a.parent_id === id).length;
  if (n === 0) return null;
  return `لا يمكن حذف هذا الحساب لأن عليه ${pluralAr(n, SUB_ACCOUNTS)}. انقل الحسابات الفرعية أو احذفها أولاً.`;
}

// ---- account picker ----

export const PICKER_LIMIT = 50;
export const RECENT_LIMIT = 5;
export const HEADER_NOT_POSTABLE_AR = "حساب رئيسي لا يُرحَّل عليه";

// The last accounts picked since the UI loaded, newest first, in memory only.
let recent: string[] = [];

export function rememberPicked(account: Account): void {
  if (account.is_header) return;
  recent = [account.id, ...recent.filter((id) => id !== account.id)].slice(0, RECENT_LIMIT);
}

export function recentIds(): readonly string[] {
  return recent;
}

export function resetRecent(): void {
  recent = [];
}

export interface PickerOption {
  account: Account;
  recent: boolean;
}

/**
 * The picker's options: empty query → recent first, then all in chart order;
 * a query → a code prefix ranks 0, names with every word 1 (a name word starts
 * with the first query word) or 2; active before inactive. At most 50.
 */
export function pickAccounts(
  chart: readonly Account[],
  query: string,
  opts: { includeInactive?: boolean; recent?: readonly string[] } = {},
): PickerOption[] {
  const recentList = opts.recent ?? recent;
  const recentSet = new Set(recentList);
  const pool = chart.filter((a) => a.is_active || opts.includeInactive);
  const order = new Map(buildAccountTree(chart).map((r, i) => [r.account.id, i]));
  const pos = (a: Account) => order.get(a.id) ?? Number.MAX_SAFE_INTEGER;
  const q = normalizeArabic(query);
  if (!q) {
    const byId = new Map(pool.map((a) => [a.id, a]));
    const first = recentList.map((id) => byId.get(id)).filter((a): a is Account => !!a && !a.is_header);
    const firstIds = new Set(first.map((a) => a.id));
    const rest = pool.filter((a) => !firstIds.has(a.id)).sort((a, b) => Number(!a.is_active) - Number(!b.is_active) || pos(a) - pos(b));
    return [...first, ...rest].slice(0, PICKER_LIMIT).map((account) => ({ account, recent: recentSet.has(account.id) }));
  }
  const words = q.split(/\s+/).filter(Boolean);
  const ranked: Array<{ a: Account; rank: number }> = [];
  for (const a of pool) {
    if (words.length === 1 && normalizeArabic(a.code).startsWith(words[0])) {
      ranked.push({ a, rank: 0 });
      continue;
    }
    const names = normalizeArabic(a.name + " " + (a.name_en ?? ""));
    if (!words.every((w) => names.includes(w))) continue;
    const starts = names.split(/\s+/).some((w) => w.startsWith(words[0]));
    ranked.push({ a, rank: starts ? 1 : 2 });
  }
  ranked.sort((x, y) => Number(!x.a.is_active) - Number(!y.a.is_active) || x.rank - y.rank || pos(x.a) - pos(y.a));
  return ranked.slice(0, PICKER_LIMIT).map(({ a }) => ({ account: a, recent: recentSet.has(a.id) }));
}

export function sumBalances(accounts: readonly Account[]): number {
  let f = 0;
  for (const a of accounts) f += fils(Number(a.current_balance) || 0);
  return round3(f / 1000);
}
