// The banner stack's registry: each banner that shows registers a short
// summary under its name; the stack collapses them into one line.
import { useEffect, useSyncExternalStore } from "react";

export const BANNERS_KEY = "kestrim.banners.v1";
export const EMAIL_BANNER_HIDE_MS = 10_080 * 60_000;

type Listener = () => void;

function createBannerRegistry() {
  let entries: ReadonlyArray<{ name: string; summary: string }> = [];
  const listeners = new Set<Listener>();
  const changed = () => {
    for (const l of listeners) l();
  };
  return {
    get: () => entries,
    subscribe(l: Listener): () => void {
      listeners.add(l);
      return () => {
        listeners.delete(l);
      };
    },
    register(name: string, summary: string): () => void {
      entries = [...entries.filter((e) => e.name !== name), { name, summary }];
      changed();
      return () => {
        if (!entries.some((e) => e.name === name)) return;
        entries = entries.filter((e) => e.name !== name);
        changed();
      };
    },
  };
}

export const bannerRegistry = createBannerRegistry();

/** Registers a summary while `showing` is true. */
export function useBannerSummary(name: string, summary: string, showing = true): void {
  useEffect(() => (showing ? bannerRegistry.register(name, summary) : undefined), [name, summary, showing]);
}

export function useBannerSummaries() {
  return useSyncExternalStore(bannerRegistry.subscribe, bannerRegistry.get);
}

/** The collapsed line: the summaries joined by " · ", and the count when there are several. */
export function collapsedLine(summaries: readonly string[]): { text: string; count: number | null } | null {
  if (summaries.length === 0) return null;
  return { text: summaries.join(" · "), count: summaries.length > 1 ? summaries.length : null };
}

function readHidden(): Record<string, number> {
  try {
    const v = JSON.parse(localStorage.getItem(BANNERS_KEY) ?? "{}");
    return v && typeof v === "object" && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

/** Whether a banner hidden by the user is still within its hiding period. */
export function bannerHidden(name: string, periodMs: number, now: number = Date.now()): boolean {
  const at = Number(readHidden()[name]);
  return Number.isFinite(at) && at <= now && now - at < periodMs;
}

export function hideBanner(name: string, now: number = Date.now()): void {
  try {
    localStorage.setItem(BANNERS_KEY, JSON.stringify({ ...readHidden(), [name]: now }));
  } catch {
    // Storage blocked: the banner shows again next time.
  }
}
