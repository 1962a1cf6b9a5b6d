// Screen modules by name, loaded on demand. A feature folder provides a
// screen by a file named after it (ui/pos/CashierPage.tsx exporting
// `CashierPage` or a default); a screen whose module does not exist yet shows
// the "not available yet" page instead of a stand-in.
import { lazy, useState, type ComponentType, type LazyExoticComponent } from "react";
import { NotAvailablePage } from "./pages/NotAvailablePage";

type Module = Record<string, unknown>;
type Loader = () => Promise<Module>;

// Only files named like screens, so that shared components are not split off.
const FEATURE_MODULES = import.meta.glob<Module>([
  "../*/**/*Page.tsx",
  "../*/**/*Pages.tsx",
  "../*/**/*List.tsx",
  "../*/**/InvoiceDetail.tsx",
  "../*/**/Dashboard.tsx",
  "../*/**/ReportsHub.tsx",
  "../*/**/NewSystemHelp.tsx",
  "../*/**/ComingSoon.tsx",
  "!../routes/**",
  "!../node_modules/**",
  "!../dist/**",
  "!../e2e/**",
  "!../**/*.test.tsx",
]);

const FRAME_MODULES = import.meta.glob<Module>("./pages/NotFound.tsx");

/** Screens that live in a module named otherwise. */
const MODULE_OF: Readonly<Record<string, string>> = {
  SignInPage: "../auth/SignInPage.tsx",
  HandoffPage: "../auth/HandoffPages.tsx",
  HandoffBeginPage: "../auth/HandoffPages.tsx",
  HandoffToLivePage: "../auth/HandoffPages.tsx",
};

function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1).replace(/\.tsx$/, "");
}

const byName = new Map<string, Loader>();
for (const [path, loader] of Object.entries(FRAME_MODULES)) byName.set(baseName(path), loader);
// Feature modules take precedence over the frame's own fallbacks of the same name.
for (const [path, loader] of Object.entries(FEATURE_MODULES)) byName.set(baseName(path), loader);

function loaderOf(name: string): Loader | null {
  const mapped = MODULE_OF[name];
  if (mapped) return FEATURE_MODULES[mapped] ?? null;
  return byName.get(name) ?? null;
}

export function hasScreen(name: string): boolean {
  return loaderOf(name) !== null;
}

const pending = new Map<string, Promise<ComponentType<any>>>();
// Screens whose module has arrived render at once: going through the lazy
// wrapper again would show the loading placeholder for a moment first.
const loaded = new Map<string, ComponentType<any>>();

/** Loads a screen's component once; a failed load may be tried again. */
export function loadScreen(name: string): Promise<ComponentType<any>> {
  const known = pending.get(name);
  if (known) return known;
  const loader = loaderOf(name);
  const p: Promise<ComponentType<any>> = loader
    ? loader().then((m) => {
        const c = (m[name] ?? m.default) as ComponentType<any> | undefined;
        const component = c ?? notAvailable(name);
        loaded.set(name, component);
        return component;
      })
    : Promise.resolve(notAvailable(name));
  pending.set(name, p);
  p.catch(() => pending.delete(name));
  return p;
}

function notAvailable(name: string): ComponentType<any> {
  const Page = () => <NotAvailablePage screen={name} />;
  Page.displayName = "NotAvailable(" + name + ")";
  return Page;
}

const lazyCache = new Map<string, LazyExoticComponent<ComponentType<any>>>();
const screenCache = new Map<string, ComponentType<any>>();

function lazyScreen(name: string): LazyExoticComponent<ComponentType<any>> {
  let c = lazyCache.get(name);
  if (!c) {
    c = lazy(() => loadScreen(name).then((component) => ({ default: component })));
    lazyCache.set(name, c);
  }
  return c;
}

export function screen(name: string): ComponentType<any> {
  let c = screenCache.get(name);
  if (!c) {
    const Lazy = lazyScreen(name);
    const Screen = (props: Record<string, unknown>) => {
      // Chosen once per mount, so the page never switches wrappers (and loses its state).
      const [Loaded] = useState(() => loaded.get(name) ?? null);
      return Loaded ? <Loaded {...props} /> : <Lazy {...props} />;
    };
    Screen.displayName = "Screen(" + name + ")";
    c = Screen;
    screenCache.set(name, c);
  }
  return c;
}
