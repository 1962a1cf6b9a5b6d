import {
  Banknote, Boxes, Calculator, ChartColumn, FolderKanban, LayoutDashboard, LifeBuoy, Receipt, Settings, ShoppingCart, Store, Users,
  type LucideIcon,
} from "lucide-react";
import type { IconName } from "./nav-tree";

const ICONS: Record<IconName, LucideIcon> = {
  dashboard: LayoutDashboard,
  sales: Receipt,
  pos: Store,
  purchases: ShoppingCart,
  cash: Banknote,
  inventory: Boxes,
  hr: Users,
  projects: FolderKanban,
  reports: ChartColumn,
  accounting: Calculator,
  settings: Settings,
  help: LifeBuoy,
};

export function NavIcon({ name, size = 18 }: { name?: IconName; size?: number }) {
  const Icon = name ? ICONS[name] : null;
  return Icon ? <Icon size={size} aria-hidden="true" focusable="false" /> : <span className="nav-icon-blank" aria-hidden="true" />;
}
