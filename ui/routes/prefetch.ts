// Loading a screen's module before it is needed: on hover, focus and touch
// of a link, and for the current address at start-up.
import { loadScreen } from "./screens";
import { isNoPrefetchAddress, screenForPath } from "./route-table";

/** Starts loading the screen module an address will need. A failed load is tried again next time. */
export function prefetchRoute(path: string): Promise<unknown> {
  const pathname = path.split(/[?#]/)[0];
  const name = screenForPath(pathname);
  return name ? loadScreen(name).catch(() => undefined) : Promise.resolve();
}

/**
 * Start-up prefetch: the current screen, or the sign-in page when there is no
 * stored session. With a session the till's screen follows (not waited for):
 * a cashier's day starts by moving to it, and a screen still loading there
 * holds the till back behind the loading placeholder's minimum showing time.
 */
export function prefetchAtStart(pathname: string, hasStoredSession: boolean): Promise<unknown> {
  if (isNoPrefetchAddress(pathname)) return Promise.resolve();
  if (!hasStoredSession) return prefetchRoute("/signin");
  const current = prefetchRoute(pathname);
  void current.then(() => loadScreen("CashierPage").catch(() => undefined));
  return current;
}

/** Link props that prefetch a company-relative or absolute address. */
export function prefetchHandlers(href: string) {
  const go = () => prefetchRoute(href);
  return { onPointerEnter: go, onFocus: go, onTouchStart: go };
}
