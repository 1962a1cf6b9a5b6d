// The navigation tree, its filtering by permission and module, the active
// entry and company-relative links. Addresses are relative to the company.

export type IconName =
  | "dashboard" | "sales" | "pos" | "purchases" | "cash" | "inventory" | "hr" | "projects"
  | "reports" | "accounting" | "settings" | "help";

export interface NavItem {
  kind: "item";
  id: string;
  label: string;
  icon?: IconName;
  to: string;
  perm?: string;
  module?: string;
  /** Further address prefixes that make this entry active. */
  match?: readonly string[];
}

export interface NavGroup {
  kind: "group";
  id: string;
  label: string;
  icon: IconName;
  module?: string;
  items: readonly NavItem[];
}

export interface NavSeparator {
  kind: "separator";
  id: string;
  label: string;
}

export type NavEntry = NavItem | NavGroup | NavSeparator;

const item = (id: string, label: string, to: string, perm?: string, extra: Partial<NavItem> = {}): NavItem => ({ kind: "item", id, label, to, perm, ...extra });

export const NAV_TREE: readonly NavEntry[] = [
  item("dashboard", "الرئيسية", "/dashboard", undefined, { icon: "dashboard" }),
  {
    kind: "group", id: "sales", label: "المبيعات وإدارة العملاء", icon: "sales", module: "sales",
    items: [
      item("invoices", "الفواتير", "/invoices", "invoices.view"),
      item("receipts", "سندات القبض", "/receipts", "payments.view"),
      item("customers", "العملاء", "/customers", "customers.view"),
      item("quotes", "عروض الأسعار", "/quotes", "quotes.view", { module: "quotes" }),
      item("credit-notes", "الإشعارات الدائنة", "/credit-notes", "invoices.view"),
      item("subscriptions", "الاشتراكات", "/subscriptions", "subscriptions.view"),
      item("appointments", "المواعيد", "/appointments", undefined, { module: "booking" }),
    ],
  },
  {
    kind: "group", id: "pos", label: "نقاط البيع", icon: "pos", module: "pos",
    items: [
      item("pos-cashier", "الكاشير", "/pos", "pos.view"),
      item("pos-transactions", "العمليات", "/pos/transactions", "pos.view"),
      item("pos-sessions", "الفترات", "/pos/sessions", "pos.view"),
      item("pos-batch", "دفعة مجمّعة", "/pos/batch", "pos.manage", { module: "batch_pos" }),
    ],
  },
  {
    kind: "group", id: "purchases", label: "المشتريات", icon: "purchases", module: "purchases",
    items: [
      item("purchases-list", "فواتير الشراء", "/purchases", "purchases.view"),
      item("expenses", "المصاريف", "/expenses", "expenses.view"),
      item("supplier-payments", "سندات الصرف", "/supplier-payments", "supplier_payments.view"),
      item("suppliers", "الموردون", "/suppliers", "suppliers.view"),
      item("purchase-orders", "أوامر الشراء", "/purchase-orders", "purchases.view"),
    ],
  },
  {
    kind: "group", id: "cash", label: "النقدية والبنوك", icon: "cash", module: "cash",
    items: [
      item("banks", "الصناديق والبنوك", "/banks", "accounting.view"),
      item("cheques", "الشيكات", "/cheques", "cheques.view", { module: "cheques" }),
    ],
  },
  {
    kind: "group", id: "inventory", label: "المخزون والمستودعات", icon: "inventory",
    items: [
      item("products", "المنتجات والخدمات", "/products", "products.view"),
      item("inventory-moves", "المخزون والحركات", "/inventory", "inventory.view", { module: "inventory" }),
      item("warehouses", "المستودعات", "/warehouses", "inventory.view", { module: "inventory" }),
      item("inventory-count", "الجرد والتحويل", "/inventory/count", "inventory.view", { module: "inventory", match: ["/inventory/transfer"] }),
      item("inventory-labels", "الملصقات", "/inventory/labels", "inventory.view", { module: "inventory" }),
    ],
  },
  {
    kind: "group", id: "hr", label: "الموارد البشرية والرواتب", icon: "hr", module: "hr",
    items: [
      item("employees", "الموظفون", "/payroll/employees", "accounting.view"),
      item("payroll", "كشف الرواتب", "/payroll", "accounting.view"),
    ],
  },
  item("projects", "المشاريع", "/projects", "projects.view", { icon: "projects", module: "projects" }),
  item("reports", "التقارير والتحليلات", "/reports", "reports.view", { icon: "reports", match: ["/reports"] }),
  { kind: "separator", id: "sep-admin", label: "الإدارة" },
  {
    kind: "group", id: "accounting", label: "المالية والمحاسبة", icon: "accounting", module: "accounting",
    items: [
      item("journal", "القيود", "/journal", "reports.view"),
      item("accounts", "شجرة الحسابات", "/accounts", "accounting.view"),
      item("vat", "ضريبة المبيعات", "/vat", "reports.view"),
      item("statements", "القوائم المالية", "/statements/trial-balance", "reports.view", { match: ["/statements"] }),
      item("opening-balances", "الأرصدة الافتتاحية", "/opening-balances", "accounting.view"),
      item("fiscal-years", "السنة المالية والإقفال", "/fiscal-years", "reports.view"),
    ],
  },
  item("settings", "الإعدادات والإدارة", "/settings", "settings.view", { icon: "settings", match: ["/settings"] }),
  item("help", "المساعدة والدعم", "/support", undefined, { icon: "help", match: ["/support"] }),
];

export interface Access {
  can(permission: string): boolean;
  hasModule(key: string): boolean;
}

function allowed(entry: { perm?: string; module?: string }, access: Access): boolean {
  return (!entry.module || access.hasModule(entry.module)) && (!entry.perm || access.can(entry.perm));
}

/** The tree as the user may see it. */
export function filterNav(tree: readonly NavEntry[], access: Access): NavEntry[] {
  const kept: NavEntry[] = [];
  for (const entry of tree) {
    if (entry.kind === "separator") {
      kept.push(entry);
      continue;
    }
    if (!allowed(entry, access)) continue;
    if (entry.kind === "item") {
      kept.push(entry);
      continue;
    }
    const items = entry.items.filter((i) => allowed(i, access));
    if (items.length === 0) continue;
    if (items.length === 1) kept.push({ ...items[0], icon: entry.icon });
    else kept.push({ ...entry, items });
  }
  // Separators only between real entries.
  return kept.filter((e, i) => {
    if (e.kind !== "separator") return true;
    const prev = kept.slice(0, i).some((x) => x.kind !== "separator");
    const next = kept[i + 1];
    return prev && next !== undefined && next.kind !== "separator";
  });
}

/** Every item of a (filtered) tree with the group it belongs to. */
export function navItems(tree: readonly NavEntry[]): Array<{ item: NavItem; group: NavGroup | null }> {
  const out: Array<{ item: NavItem; group: NavGroup | null }> = [];
  for (const e of tree) {
    if (e.kind === "item") out.push({ item: e, group: null });
    else if (e.kind === "group") for (const i of e.items) out.push({ item: i, group: e });
  }
  return out;
}

function prefixLength(path: string, prefix: string): number {
  return path === prefix || path.startsWith(prefix + "/") ? prefix.length : -1;
}

/** The entry whose address or match prefix is the longest prefix of the company-relative path. */
export function activeNav(tree: readonly NavEntry[], path: string): { item: NavItem; group: NavGroup | null } | null {
  let best: { item: NavItem; group: NavGroup | null } | null = null;
  let bestLen = -1;
  for (const entry of navItems(tree)) {
    for (const p of [entry.item.to, ...(entry.item.match ?? [])]) {
      const len = prefixLength(path, p);
      if (len > bestLen) {
        best = entry;
        bestLen = len;
      }
    }
  }
  return best;
}

/** The path inside the company: "/c/<id>/invoices/5" → "/invoices/5". */
export function companyRelativePath(pathname: string): string {
  const m = /^\/c\/[^/]+(\/.*)?$/.exec(pathname);
  if (!m) return pathname;
  return m[1] && m[1] !== "/" ? m[1].replace(/\/+$/, "") : "/";
}

/** Adds the company prefix to an address that starts with "/" but not "/c/" or "/signin". */
export function companyHref(companyId: string, to: string): string {
  if (!to.startsWith("/") || to.startsWith("/c/") || to.startsWith("/signin")) return to;
  return "/c/" + companyId + to;
}
