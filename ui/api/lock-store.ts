// Companies that still work in the older system, as the server's
// "v2_not_enabled" answers report them, and the short grace after a switch
// during which such answers are retried.
import type { ApiError } from "./errors";

export interface CompanyLock {
  canSwitch: boolean;
}

export const SWITCH_GRACE_MS = 10_000;
export const LOCK_RETRY_LIMIT = 4;

type Listener = () => void;

const COMPANY_IN_PATH = /^\/v1\/companies\/([^/?#]+)/;

export function companyOfPath(path: string): string | null {
  const m = COMPANY_IN_PATH.exec(path);
  if (!m) return null;
  try {
    return decodeURIComponent(m[1]).toLowerCase();
  } catch {
    return m[1].toLowerCase();
  }
}

function createLockStore() {
  let locks = new Map<string, CompanyLock>();
  let graceUntil = 0;
  let snap: Readonly<Record<string, CompanyLock>> = {};
  const listeners = new Set<Listener>();

  const changed = () => {
    snap = Object.freeze(Object.fromEntries(locks));
    for (const l of listeners) l();
  };

  return {
    observe(path: string, error: ApiError): void {
      const id = companyOfPath(path);
      if (!id) return;
      const canSwitch = error.canSwitch === true;
      const prev = locks.get(id);
      if (prev && prev.canSwitch === canSwitch) return;
      locks = new Map(locks).set(id, { canSwitch });
      changed();
    },
    clear(companyId: string): void {
      const id = companyId.toLowerCase();
      if (!locks.has(id)) return;
      locks = new Map(locks);
      locks.delete(id);
      changed();
    },
    lockOf(companyId: string): CompanyLock | null {
      return locks.get(companyId.toLowerCase()) ?? null;
    },
    snapshot(): Readonly<Record<string, CompanyLock>> {
      return snap;
    },
    subscribe(listener: Listener): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    markSwitched(now: number = Date.now()): void {
      graceUntil = now + SWITCH_GRACE_MS;
    },
    inGrace(now: number = Date.now()): boolean {
      return now < graceUntil;
    },
    shouldRetry(attempt: number, now: number = Date.now()): boolean {
      return attempt < LOCK_RETRY_LIMIT && now < graceUntil;
    },
    reset(): void {
      graceUntil = 0;
      if (locks.size === 0) return;
      locks = new Map();
      changed();
    },
  };
}

export const lockStore = createLockStore();
