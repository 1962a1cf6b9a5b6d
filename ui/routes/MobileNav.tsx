// Narrow screens: the app bar, the bottom tab bar and the navigation drawer.
import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { Banknote, ChartColumn, Ellipsis, LayoutDashboard, Menu, Receipt, Search, X } from "lucide-react";
import { useCompany } from "./company-context";
import { CompanySwitcher } from "./RailParts";
import { CreateMenu } from "./CreateMenu";
import { NotificationsLink } from "./TopBar";
import { NavList } from "./NavList";
import { prefetchHandlers } from "./prefetch";
import { trapTab, useFocusWhileOpen } from "./popover";
import type { NavEntry } from "./nav-tree";

export function MobileAppBar({ onMenu, onSearch }: { onMenu: () => void; onSearch: () => void }) {
  return (
    <header className="mobile-bar">
      <button type="button" className="icon-button" aria-label="القائمة" onClick={onMenu}>
        <Menu size={20} aria-hidden="true" />
      </button>
      <CompanySwitcher />
      <div className="mobile-bar-actions">
        <button type="button" className="icon-button" aria-label="بحث" onClick={onSearch}>
          <Search size={20} aria-hidden="true" />
        </button>
        <NotificationsLink />
        <CreateMenu compact />
      </div>
    </header>
  );
}

const TABS = [
  { id: "home", label: "الرئيسية", to: "/dashboard", icon: LayoutDashboard, prefixes: ["/dashboard"] },
  { id: "sales", label: "المبيعات", to: "/invoices", icon: Receipt, prefixes: ["/invoices", "/customers", "/receipts", "/quotes", "/credit-notes"] },
  { id: "cash", label: "النقدية", to: "/banks", icon: Banknote, prefixes: ["/banks", "/cheques"] },
  { id: "reports", label: "التقارير", to: "/reports", icon: ChartColumn, prefixes: ["/reports", "/vat", "/statements"] },
] as const;

function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  if (el instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file"].includes(el.type);
  return (el as HTMLElement).isContentEditable === true;
}

/** True while a text field has focus (the tab bar makes room for the keyboard). */
function useTextFieldFocused(): boolean {
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    const update = () => setFocused(isTextField(document.activeElement));
    const later = () => setTimeout(update, 0);
    document.addEventListener("focusin", update);
    document.addEventListener("focusout", later);
    return () => {
      document.removeEventListener("focusin", update);
      document.removeEventListener("focusout", later);
    };
  }, []);
  return focused;
}

export function TabBar({ path, onMore }: { path: string; onMore: () => void }) {
  const { companyId } = useCompany();
  const hidden = useTextFieldFocused();
  const on = (prefixes: readonly string[]) => prefixes.some((p) => path === p || path.startsWith(p + "/"));
  return (
    <nav className="tab-bar" aria-label="التنقل السريع" hidden={hidden}>
      {TABS.map((t) => {
        const href = "/c/" + companyId + t.to;
        const Icon = t.icon;
        return (
          <Link key={t.id} to={href} className="tab" aria-current={on(t.prefixes) ? "page" : undefined} {...prefetchHandlers(href)}>
            <Icon size={20} aria-hidden="true" />
            <span>{t.label}</span>
          </Link>
        );
      })}
      <button type="button" className="tab" onClick={onMore}>
        <Ellipsis size={20} aria-hidden="true" />
        <span>المزيد</span>
      </button>
    </nav>
  );
}

export function MobileDrawer({
  tree,
  activeId,
  activeGroupId,
  onClose,
}: {
  tree: readonly NavEntry[];
  activeId: string | null;
  activeGroupId: string | null;
  onClose: () => void;
}) {
  const { companyId } = useCompany();
  const panel = useRef<HTMLDivElement>(null);

  useFocusWhileOpen(() => panel.current?.querySelector<HTMLElement>("button, a[href]")?.focus());

  return (
    <div className="drawer-backdrop" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        className="drawer"
        role="dialog"
        aria-modal="true"
        aria-label="القائمة"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
            return;
          }
          trapTab(panel.current, e);
        }}
      >
        <div className="drawer-head">
          <button type="button" className="icon-button" aria-label="إغلاق" onClick={onClose}>
            <X size={20} aria-hidden="true" />
          </button>
        </div>
        <nav aria-label="التنقل الرئيسي">
          <NavList
            tree={tree}
            companyId={companyId}
            activeId={activeId}
            activeGroupId={activeGroupId}
            idPrefix="drawer"
            onChoose={(_item, current) => {
              if (current) onClose();
            }}
          />
        </nav>
      </div>
    </div>
  );
}
