// Who may change the books. A company entry with its own permission list
// needs the accounting write permission; otherwise the role decides.
import type { CompanyContextValue } from "../routes/company-context";

export const BOOKS_WRITE_PERMISSIONS = ["accounting.create", "accounting.edit"] as const;

const ACCOUNT_EDITORS = new Set(["owner", "admin", "accountant", "super_admin"]);
const ENTRY_WRITERS = new Set(["owner", "admin", "accountant"]);

type Ctx = Pick<CompanyContextValue, "company">;

function allowed(ctx: Ctx, roles: ReadonlySet<string>): boolean {
  const c = ctx.company;
  if (Array.isArray(c.permissions)) return BOOKS_WRITE_PERMISSIONS.some((p) => c.permissions!.includes(p));
  return roles.has(c.role);
}

/** Add, change and delete accounts; make manual entries and edit them. */
export const canEditAccounts = (ctx: Ctx) => allowed(ctx, ACCOUNT_EDITORS);
export const canWriteEntries = (ctx: Ctx) => allowed(ctx, ACCOUNT_EDITORS);
/** Reverse entries and enter opening balances. */
export const canReverse = (ctx: Ctx) => allowed(ctx, ENTRY_WRITERS);
export const canEnterOpening = (ctx: Ctx) => allowed(ctx, ENTRY_WRITERS);
