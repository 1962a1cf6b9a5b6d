// The top bar of wide screens, and the notifications link both bars share.
import { Link } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Bell, CircleHelp, LayoutGrid, Moon, Search, Sun } from "lucide-react";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { useTheme } from "../boot/theme";
import { useCompany } from "./company-context";
import { CreateMenu } from "./CreateMenu";

export const SEARCH_PILL_AR = "ابحث عن صفحة أو فاتورة أو عميل أو منتج…";
const NOTIFICATIONS_QUERY = { unread: "true", limit: 20 } as const;

function rowsOf(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  const rows = (answer as { rows?: unknown; data?: unknown } | null)?.rows ?? (answer as { data?: unknown } | null)?.data;
  return Array.isArray(rows) ? rows : [];
}

export function useUnreadCount(): number {
  const { companyId } = useCompany();
  const { data } = useQuery({
    queryKey: ["notifications", companyId, NOTIFICATIONS_QUERY],
    queryFn: ({ signal }) => apiGet(companyPath(companyId, "notifications"), { query: { ...NOTIFICATIONS_QUERY }, signal }),
    staleTime: 60_000,
    retry: false,
  });
  return rowsOf(data).length;
}

export function NotificationsLink() {
  const { companyId } = useCompany();
  const count = useUnreadCount();
  const label = count > 0 ? "الإشعارات — " + count + " جديدة" : "الإشعارات";
  return (
    <Link className="icon-button notifications-link" to={"/c/" + companyId + "/settings/notifications"} aria-label={label} title={label}>
      <Bell size={18} aria-hidden="true" />
      {count > 0 && <span className="dot" aria-hidden="true" />}
    </Link>
  );
}

export function ThemeToggle() {
  const { isDark, toggle } = useTheme();
  const label = isDark ? "المظهر الفاتح" : "المظهر الداكن";
  return (
    <button type="button" className="icon-button" aria-label={label} title={label} onClick={toggle}>
      {isDark ? <Sun size={18} aria-hidden="true" /> : <Moon size={18} aria-hidden="true" />}
    </button>
  );
}

export function TopBar({ onSearch }: { onSearch: () => void }) {
  const { companyId } = useCompany();
  return (
    <header className="top-bar">
      <button type="button" className="search-pill" onClick={onSearch} aria-keyshortcuts="Control+K Meta+K">
        <Search size={16} aria-hidden="true" />
        <span>{SEARCH_PILL_AR}</span>
        <kbd dir="ltr">Ctrl K</kbd>
      </button>
      <div className="top-bar-actions">
        <CreateMenu />
        <Link className="icon-button" to={"/c/" + companyId + "/settings/modules"} aria-label="الوحدات" title="الوحدات">
          <LayoutGrid size={18} aria-hidden="true" />
        </Link>
        <NotificationsLink />
        <Link className="icon-button" to={"/c/" + companyId + "/support"} aria-label="المساعدة" title="المساعدة">
          <CircleHelp size={18} aria-hidden="true" />
        </Link>
        <ThemeToggle />
      </div>
    </header>
  );
}
