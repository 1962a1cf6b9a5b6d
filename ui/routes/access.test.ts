import { describe, expect, it } from "vitest";
import { companyCan, isOwnerRole, roleCan } from "./roles";
import { moduleOn } from "./modules";
import { activeNav, companyHref, companyRelativePath, filterNav, NAV_TREE, type NavEntry } from "./nav-tree";
import { visibleCreateItems, menuMove } from "./create-menu";

describe("roles and permissions", () => {
  it.each([
    ["owner", "team.remove", true],
    ["super_admin", "subscriptions.manage", true],
    ["admin", "invoices.create", true],
    ["admin", "team.remove", false],
    ["admin", "team.change_roles", false],
    ["admin", "subscriptions.manage", false],
    ["accountant", "settings.view", true],
    ["accountant", "supplier_payments.create", true],
    ["accountant", "products.create", false],
    ["sales", "cheques.view", true],
    ["sales", "purchases.view", false],
    ["cashier", "pos.view", true],
    ["cashier", "invoices.view", false],
    ["storekeeper", "purchases.view", true],
    ["viewer", "reports.view", true],
    ["viewer", "invoices.create", false],
    ["auditor", "accounting.view", true],
    ["auditor", "pos.view", false],
    ["custom", "invoices.view", false],
    ["no-such-role", "quotes.view", true],
    ["no-such-role", "pos.view", false],
  ])("%s may %s: %s", (role, perm, want) => expect(roleCan(role, perm)).toBe(want));

  it("uses exactly an explicit permission list", () => {
    expect(companyCan({ role: "admin", permissions: null }, "team.remove")).toBe(false);
    expect(companyCan({ role: "admin", permissions: ["team.remove"] }, "team.remove")).toBe(true);
    expect(companyCan({ role: "owner", permissions: ["pos.view"] }, "invoices.view")).toBe(false);
    expect(isOwnerRole("super_admin")).toBe(true);
    expect(isOwnerRole("admin")).toBe(false);
  });

  it.each([
    [["payroll"], "hr", true],
    [["payroll"], "booking", false],
    [[], "payroll", false],
    [null, "booking", true],
    [[], "multi_currency", false],
    [[], "inventory", true],
    [[], "sales", true],
  ])("modules %j: %s is on %s", (modules, key, want) => expect(moduleOn(modules, key)).toBe(want));
});

const access = (perms: string[] | "all", modules: string[] | null = null) => ({
  can: (p: string) => perms === "all" || perms.includes(p),
  hasModule: (k: string) => moduleOn(modules, k),
});
const shape = (tree: NavEntry[]) => tree.map((e) => (e.kind === "group" ? `${e.id}[${e.items.map((i) => i.id).join(",")}]` : e.kind === "separator" ? "|" : e.id));

describe("navigation filtering", () => {
  it("shows HR with the payroll module but hides appointments without booking", () => {
    const tree = filterNav(NAV_TREE, access("all", ["payroll"]));
    const ids = shape(tree).join(" ");
    expect(ids).toContain("hr[employees,payroll]");
    expect(ids).not.toContain("appointments");
    expect(ids).not.toContain("pos-batch");
    expect(shape(filterNav(NAV_TREE, access("all", null))).join(" ")).toContain("appointments");
  });

  it("turns a group with one permitted item into that item under the group's icon, and drops empty groups", () => {
    const tree = filterNav(NAV_TREE, access(["pos.view", "products.view"], []));
    expect(shape(tree)).toEqual(["dashboard", "pos[pos-cashier,pos-transactions,pos-sessions]", "products", "|", "help"]);
    const products = tree.find((e) => e.id === "products");
    expect(products).toMatchObject({ kind: "item", icon: "inventory" });
  });

  it("drops separators at the ends and before another separator", () => {
    const tree: NavEntry[] = [
      { kind: "separator", id: "s0", label: "" },
      { kind: "item", id: "a", label: "a", to: "/a" },
      { kind: "separator", id: "s1", label: "" },
      { kind: "group", id: "g", label: "g", icon: "sales", items: [{ kind: "item", id: "x", label: "x", to: "/x", perm: "no" }] },
      { kind: "separator", id: "s2", label: "" },
      { kind: "item", id: "b", label: "b", to: "/b" },
      { kind: "separator", id: "s3", label: "" },
    ];
    expect(shape(filterNav(tree, access([])))).toEqual(["a", "|", "b"]);
  });

  it.each([
    ["/invoices", "invoices"],
    ["/invoices/5/edit", "invoices"],
    ["/pos/transactions/9", "pos-transactions"],
    ["/pos", "pos-cashier"],
    ["/inventory/transfer", "inventory-count"],
    ["/inventory/labels", "inventory-labels"],
    ["/inventory", "inventory-moves"],
    ["/statements/income", "statements"],
    ["/settings/tax", "settings"],
    ["/payroll/employees/1", "employees"],
    ["/invoicesx", null],
  ])("%s activates %s", (path, id) => {
    expect(activeNav(filterNav(NAV_TREE, access("all")), path)?.item.id ?? null).toBe(id);
  });

  it("builds company links", () => {
    expect(companyHref("c1", "/invoices")).toBe("/c/c1/invoices");
    expect(companyHref("c1", "/c/c2/x")).toBe("/c/c2/x");
    expect(companyHref("c1", "/signin?next=/")).toBe("/signin?next=/");
    expect(companyHref("c1", "https://x.jo")).toBe("https://x.jo");
    expect(companyRelativePath("/c/abc/invoices/1/")).toBe("/invoices/1");
    expect(companyRelativePath("/c/abc")).toBe("/");
  });
});

describe("create menu", () => {
  it("gates entries on the create permission where the role table has one", () => {
    const viewer = visibleCreateItems(access(["invoices.view", "customers.view", "products.view", "quotes.view", "payments.view"]));
    expect(viewer.map((i) => i.id)).toEqual(["product"]);
    const sales = visibleCreateItems({ can: (p) => roleCan("sales", p), hasModule: () => true });
    expect(sales.map((i) => i.label)).toEqual(["فاتورة", "سند قبض", "عرض سعر", "إشعار دائن", "عميل", "إصدار شيك لمورد", "منتج"]);
    const noPurchases = visibleCreateItems({ can: () => true, hasModule: (k) => k !== "purchases" });
    expect(noPurchases.some((i) => i.id === "supplier")).toBe(false);
  });

  it.each([
    ["ArrowDown", 2, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["a", 0, 3, null],
  ])("%s from %s of %s goes to %s", (key, index, count, want) => expect(menuMove(key, index, count)).toBe(want));
});
