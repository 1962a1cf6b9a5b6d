// The user's page-size choice, shared live by every list.
import { useSyncExternalStore } from "react";

export const PAGE_SIZES = [20, 50, 100] as const;
export type PageSize = (typeof PAGE_SIZES)[number];
export const DEFAULT_PAGE_SIZE: PageSize = 20;

const listeners = new Set<() => void>();
const keyOf = (userId: string | null | undefined) => "kestrim.pagesize." + (userId || "anon");

export function readPageSize(userId: string | null | undefined): PageSize {
  try {
    const n = Number(localStorage.getItem(keyOf(userId)));
    return (PAGE_SIZES as readonly number[]).includes(n) ? (n as PageSize) : DEFAULT_PAGE_SIZE;
  } catch {
    return DEFAULT_PAGE_SIZE;
  }
}

export function setPageSize(userId: string | null | undefined, size: PageSize): void {
  try {
    localStorage.setItem(keyOf(userId), String(size));
  } catch {
    // Storage blocked: the default stays.
  }
  for (const l of listeners) l();
}

export function usePageSize(userId: string | null | undefined): [PageSize, (s: PageSize) => void] {
  const size = useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => readPageSize(userId),
  );
  return [size, (s) => setPageSize(userId, s)];
}
