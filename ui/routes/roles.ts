// Roles, their labels and their permissions. A company entry that carries
// `permissions` uses exactly those; otherwise the role decides.
import type { CompanyEntry } from "./types";

type Grant = { all: true; except: readonly string[] } | { all: false; list: ReadonlySet<string> };

const views = (...resources: string[]) => resources.map((r) => `${r}.view`);
const creates = (...resources: string[]) => resources.map((r) => `${r}.create`);
const list = (...perms: string[]): Grant => ({ all: false, list: new Set(perms) });
const ALL: Grant = { all: true, except: [] };

export const ROLE_LABELS: Readonly<Record<string, string>> = {
  owner: "المالك",
  admin: "المدير",
  super_admin: "مدير المنصة",
  accountant: "المحاسب",
  sales: "المبيعات",
  cashier: "الكاشير",
  storekeeper: "أمين المستودع",
  viewer: "مشاهد",
  auditor: "المدقق",
  custom: "دور مخصص",
};

const VIEWER = list(...views("invoices", "customers", "products", "quotes", "payments", "reports"));

const ROLE_GRANTS: Readonly<Record<string, Grant>> = {
  owner: ALL,
  super_admin: ALL,
  admin: { all: true, except: ["subscriptions.manage", "team.remove", "team.change_roles"] },
  accountant: list(
    ...views(
      "invoices", "customers", "products", "quotes", "payments", "purchases", "suppliers", "supplier_payments",
      "expenses", "inventory", "reports", "accounting", "cheques", "pos", "projects", "settings",
    ),
    ...creates("invoices", "customers", "quotes", "payments", "purchases", "suppliers", "supplier_payments", "expenses"),
  ),
  sales: list(
    ...views("invoices", "customers", "products", "quotes", "payments", "pos", "cheques"),
    ...creates("invoices", "customers", "quotes", "payments"),
  ),
  cashier: list("pos.view", "products.view", "customers.view"),
  storekeeper: list("products.view", "inventory.view", "purchases.view"),
  viewer: VIEWER,
  auditor: list(
    ...views("invoices", "customers", "products", "quotes", "payments", "purchases", "suppliers", "expenses", "inventory", "reports", "accounting", "cheques"),
  ),
  // A custom role carries its own list; without one it has nothing.
  custom: list(),
};

export function roleLabel(role: string): string {
  return ROLE_LABELS[role] ?? role;
}

/** Role `owner` or `super_admin`. */
export function isOwnerRole(role: string | null | undefined): boolean {
  return role === "owner" || role === "super_admin";
}

/** Whether a role (without an explicit list) grants a permission; an unknown role is a viewer. */
export function roleCan(role: string, permission: string): boolean {
  const grant = ROLE_GRANTS[role] ?? VIEWER;
  return grant.all ? !grant.except.includes(permission) : grant.list.has(permission);
}

export function companyCan(company: Pick<CompanyEntry, "role" | "permissions"> | null | undefined, permission: string): boolean {
  if (!company) return false;
  if (Array.isArray(company.permissions)) return company.permissions.includes(permission);
  return roleCan(company.role, permission);
}
