// The application frame around every company screen.
import { Suspense, useCallback, useEffect, useMemo, useState } from "react";
import { Outlet, useLocation } from "react-router";
import { Wordmark } from "../boot/Wordmark";
import { useCompany } from "./company-context";
import { activeNav, companyRelativePath, filterNav, NAV_TREE } from "./nav-tree";
import { NavList } from "./NavList";
import { CompanySwitcher, UserMenu } from "./RailParts";
import { TopBar } from "./TopBar";
import { MobileAppBar, MobileDrawer, TabBar } from "./MobileNav";
import { BannerStack } from "./BannerStack";
import { CommandPalette } from "./CommandPalette";
import { ToastRegion } from "./ToastRegion";
import { CompanyProfileGate } from "./ProfileGate";
import { useRegisteredTitle } from "./page-title";
import { composeTitle } from "./title";
import { ScreenPlaceholder } from "./pages/ScreenPlaceholder";

/** Ctrl+K or Cmd+K toggles the palette anywhere. */
function usePaletteShortcut(toggle: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === "k" || e.key === "K" || e.code === "KeyK")) {
        e.preventDefault();
        toggle();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);
}

// Screens that take the whole window at every width (the till): no rail, top
// bar, app bar or tab bar over them.
const FULL_WINDOW_PATHS = new Set(["/pos"]);

export function isFullWindowPath(path: string): boolean {
  return FULL_WINDOW_PATHS.has(path);
}

export function AppFrame() {
  const company = useCompany();
  const location = useLocation();
  const tree = useMemo(() => filterNav(NAV_TREE, company), [company]);
  const path = companyRelativePath(location.pathname);
  const active = activeNav(tree, path);
  const activeId = active?.item.id ?? null;
  const activeGroupId = active?.group?.id ?? null;

  const [paletteOpen, setPaletteOpen] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const togglePalette = useCallback(() => setPaletteOpen((o) => !o), []);
  const closePalette = useCallback(() => setPaletteOpen(false), []);
  usePaletteShortcut(togglePalette);

  useEffect(() => setDrawerOpen(false), [location.pathname]);

  const registered = useRegisteredTitle();
  useEffect(() => {
    document.title = composeTitle({
      record: registered?.record,
      recordSection: registered?.section,
      header: registered?.header,
      navPage: active?.item.label,
      navGroup: active?.group?.label,
    });
  }, [registered, active?.item.label, active?.group?.label]);

  if (isFullWindowPath(path)) {
    return (
      <>
        <main id="main-content" className="app-main full-window" tabIndex={-1}>
          <Suspense fallback={<ScreenPlaceholder />}>
            <Outlet />
          </Suspense>
        </main>
        {paletteOpen && <CommandPalette tree={tree} onClose={closePalette} />}
        <ToastRegion />
        <CompanyProfileGate />
      </>
    );
  }

  return (
    <>
      <div className="app-frame">
        <a className="skip-link" href="#main-content">
          تخطَّ إلى المحتوى
        </a>
        <aside className="side-rail" aria-label="الشريط الجانبي">
          <div className="rail-brand">
            <Wordmark size={28} />
          </div>
          <CompanySwitcher />
          <nav className="rail-nav" aria-label="التنقل الرئيسي">
            <NavList tree={tree} companyId={company.companyId} activeId={activeId} activeGroupId={activeGroupId} idPrefix="rail" />
          </nav>
          <UserMenu />
        </aside>
        <div className="app-column">
          <TopBar onSearch={() => setPaletteOpen(true)} />
          <MobileAppBar onMenu={() => setDrawerOpen(true)} onSearch={() => setPaletteOpen(true)} />
          <BannerStack />
          <main id="main-content" className="app-main" tabIndex={-1}>
            <Suspense fallback={<ScreenPlaceholder />}>
              <Outlet />
            </Suspense>
          </main>
        </div>
        <TabBar path={path} onMore={() => setDrawerOpen(true)} />
        {drawerOpen && <MobileDrawer tree={tree} activeId={activeId} activeGroupId={activeGroupId} onClose={() => setDrawerOpen(false)} />}
        {paletteOpen && <CommandPalette tree={tree} onClose={closePalette} />}
      </div>
      <ToastRegion />
      <CompanyProfileGate />
    </>
  );
}
