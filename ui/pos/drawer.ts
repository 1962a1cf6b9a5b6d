// When the cash drawer opens after a sale. A drawer failure only notifies;
// it never touches the sale.
import { fils } from "../sales/money";

export const DRAWER_TOAST_AR = "تعذّر فتح الدرج. اضغط «فتح الدرج» أو افتحه يدوياً.";

export type PaymentMethod = "cash" | "card" | "cliq" | "mixed";
export type SaleTender = { method: PaymentMethod; total: number; card?: number; cliq?: number };
export type DrawerSettings = {
  drawer_pin?: string | null;
  receipt_printer?: string | null;
  drawer_kick?: string | null;
};

export function saleHasCashPart(sale: SaleTender): boolean {
  if (sale.method === "cash") return true;
  if (sale.method !== "mixed") return false;
  return fils(sale.total) - fils(sale.card ?? 0) - fils(sale.cliq ?? 0) > 0;
}

export function shouldOpenDrawer(settings: DrawerSettings | null | undefined, sale: SaleTender): boolean {
  if (!settings?.drawer_pin || !settings.receipt_printer) return false;
  if (settings.drawer_kick === "any") return true;
  if (settings.drawer_kick === "manual") return false;
  return saleHasCashPart(sale);
}

export type DrawerOutcome = "opened" | "skipped" | "failed";

export type DrawerDeps = {
  isDesktop: () => boolean;
  getDeviceSettings: () => Promise<DrawerSettings>;
  kickDrawer: (pin: string, printer: string) => Promise<void>;
  notifyFailure: (text: string) => void;
};

// One kick per sale id for the life of the page, whatever calls it.
export function createDrawerKicker(deps: DrawerDeps) {
  const seen = new Set<string>();
  return async function kickForSale(saleId: string, sale: SaleTender): Promise<DrawerOutcome> {
    if (!deps.isDesktop() || seen.has(saleId)) return "skipped";
    seen.add(saleId);
    try {
      const settings = await deps.getDeviceSettings();
      if (!shouldOpenDrawer(settings, sale)) return "skipped";
      await deps.kickDrawer(settings.drawer_pin!, settings.receipt_printer!);
      return "opened";
    } catch {
      deps.notifyFailure(DRAWER_TOAST_AR);
      return "failed";
    }
  };
}
