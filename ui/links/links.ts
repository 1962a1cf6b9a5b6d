// Link interception inside the shell: outside addresses go to the system
// browser through open_external; in-app links that ask for a new window stay
// in the one window.
import { invoke, isDesktop } from "../bridge/bridge";
import { notify } from "../boot/notices";

export const OPEN_FAILED_AR = "تعذّر فتح الرابط في المتصفح. حاول مرة أخرى.";

const OUTSIDE_PROTOCOLS = new Set(["https:", "mailto:", "tel:"]);
const UNTOUCHED_PROTOCOLS = new Set(["blob:", "data:", "javascript:"]);

function resolve(url: string | URL): URL | null {
  try {
    return new URL(String(url), window.location.href);
  } catch {
    return null;
  }
}

export function isSameApp(url: string | URL): boolean {
  const u = resolve(url);
  return !!u && u.protocol === window.location.protocol && u.host === window.location.host;
}

function errorText(err: unknown): string {
  if (err && typeof err === "object" && "message" in err && typeof err.message === "string") return err.message;
  if (typeof err === "string") return err;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

export async function openExternal(url: string | URL): Promise<boolean> {
  const u = resolve(url);
  if (!u || !OUTSIDE_PROTOCOLS.has(u.protocol)) return false;
  try {
    await invoke("open_external", { url: u.href });
    return true;
  } catch (err) {
    if (!errorText(err).includes("cancelled")) notify(OPEN_FAILED_AR, "error");
    return false;
  }
}

// What the page itself may navigate to: the app's own pages and web
// addresses. Anything else (javascript:, data:, file:, …) would run or load
// in the app's origin.
const PAGE_PROTOCOLS = new Set(["http:", "https:"]);

export function followUrl(url: string | URL, how: "assign" | "replace" = "assign"): void {
  const u = resolve(url);
  if (!u) return;
  // In an ordinary browser there is no system browser to hand over to: the
  // page itself goes there.
  if (isSameApp(u) || !isDesktop()) {
    if (!isSameApp(u) && !PAGE_PROTOCOLS.has(u.protocol)) return;
    if (how === "replace") window.location.replace(u.href);
    else window.location.assign(u.href);
    return;
  }
  void openExternal(u);
}

function randomKey(): string {
  let key = "";
  while (key.length < 8) key += Math.random().toString(36).slice(2);
  return key.slice(0, 8);
}

/** Navigates inside the one window the way the router's own links do. */
function pushInApp(u: URL): void {
  const prev = window.history.state as { idx?: unknown } | null;
  const idx = prev && typeof prev.idx === "number" ? prev.idx + 1 : 0;
  const state = { usr: null, key: randomKey(), idx };
  window.history.pushState(state, "", u.pathname + u.search + u.hash);
  window.dispatchEvent(new PopStateEvent("popstate", { state }));
}

function anchorOf(target: EventTarget | null): HTMLAnchorElement | null {
  let node = target as Node | null;
  if (node && node.nodeType !== Node.ELEMENT_NODE) node = node.parentNode;
  const a = node instanceof Element ? node.closest("a") : null;
  if (!a || !a.hasAttribute("href") || a.hasAttribute("download")) return null;
  return a as HTMLAnchorElement;
}

function onClick(e: MouseEvent): void {
  if (e.button !== 0 && e.button !== 1) return;
  const a = anchorOf(e.target);
  if (!a) return;
  const u = resolve(a.getAttribute("href") ?? "");
  if (!u || UNTOUCHED_PROTOCOLS.has(u.protocol)) return;
  const target = a.getAttribute("target") ?? "";
  const newWindow = e.button === 1 || e.ctrlKey || e.metaKey || e.shiftKey || (target !== "" && target !== "_self");
  if (isSameApp(u)) {
    if (!newWindow) return;
    e.preventDefault();
    e.stopPropagation();
    pushInApp(u);
    return;
  }
  e.preventDefault();
  e.stopPropagation();
  void openExternal(u);
}

let uninstall: (() => void) | null = null;

export function installExternalLinks(): () => void {
  if (uninstall) return uninstall;
  const ownOpen = window.open;
  const replacement = (url?: string | URL): null => {
    if (url === undefined || url === null) return null;
    const text = String(url);
    if (text === "" || text === "about:blank") return null;
    const u = resolve(text);
    if (!u || UNTOUCHED_PROTOCOLS.has(u.protocol)) return null;
    if (isSameApp(u)) pushInApp(u);
    else void openExternal(u);
    return null;
  };
  window.open = replacement as typeof window.open;
  document.addEventListener("click", onClick, true);
  document.addEventListener("auxclick", onClick, true);
  const off = () => {
    window.open = ownOpen;
    document.removeEventListener("click", onClick, true);
    document.removeEventListener("auxclick", onClick, true);
    uninstall = null;
  };
  uninstall = off;
  return off;
}
