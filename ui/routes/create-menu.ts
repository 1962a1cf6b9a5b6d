// The create menu and the palette's create entries. Each is gated on the
// `.create` permission where the role table has one, so a role that may only
// view a list is not offered a form it cannot save.
import type { Access } from "./nav-tree";

export interface CreateItem {
  id: string;
  label: string;
  /** The palette's full label. */
  fullLabel: string;
  to: string;
  perm: string;
  module?: string;
}

export const CREATE_ITEMS: readonly CreateItem[] = [
  { id: "invoice", label: "فاتورة", fullLabel: "فاتورة جديدة", to: "/invoices/new", perm: "invoices.create" },
  { id: "receipt", label: "سند قبض", fullLabel: "سند قبض جديد", to: "/receipts/new", perm: "payments.create" },
  { id: "quote", label: "عرض سعر", fullLabel: "عرض سعر جديد", to: "/quotes/new", perm: "quotes.create", module: "quotes" },
  { id: "credit-note", label: "إشعار دائن", fullLabel: "إشعار دائن جديد", to: "/credit-notes/jofotara", perm: "invoices.create" },
  { id: "customer", label: "عميل", fullLabel: "عميل جديد", to: "/customers/new", perm: "customers.create" },
  { id: "supplier", label: "مورد", fullLabel: "مورد جديد", to: "/suppliers/new", perm: "suppliers.create", module: "purchases" },
  { id: "expense", label: "مصروف", fullLabel: "مصروف جديد", to: "/expenses/new", perm: "expenses.create", module: "purchases" },
  { id: "purchase", label: "فاتورة شراء", fullLabel: "فاتورة شراء جديدة", to: "/purchases/new", perm: "purchases.create", module: "purchases" },
  { id: "purchase-order", label: "أمر شراء", fullLabel: "أمر شراء جديد", to: "/purchase-orders/new", perm: "purchases.create", module: "purchases" },
  { id: "supplier-payment", label: "سند صرف", fullLabel: "سند صرف جديد", to: "/supplier-payments/new", perm: "supplier_payments.create", module: "purchases" },
  { id: "cheque", label: "إصدار شيك لمورد", fullLabel: "إصدار شيك لمورد", to: "/cheques/new", perm: "cheques.view", module: "cheques" },
  { id: "journal", label: "قيد يدوي", fullLabel: "قيد يدوي جديد", to: "/journal/new", perm: "accounting.view", module: "accounting" },
  { id: "product", label: "منتج", fullLabel: "منتج جديد", to: "/products/new", perm: "products.view" },
];

export function visibleCreateItems(access: Access): CreateItem[] {
  return CREATE_ITEMS.filter((i) => (!i.module || access.hasModule(i.module)) && access.can(i.perm));
}

/** Menu keyboard movement: arrows wrap, Home and End jump. null for keys the menu does not move on. */
export function menuMove(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return (index + 1) % count;
    case "ArrowUp":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
