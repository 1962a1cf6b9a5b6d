// Storage adapter of the hosted-auth client: the session key lives in the
// shell's encrypted vault, everything else in memory.
import { invoke, isDesktop } from "../bridge/bridge";
import { notify } from "../boot/notices";

export const SESSION_KEY = "kestrim.web.auth";
export const VAULT_WRITE_FAILED_AR =
  "تعذّر حفظ جلسة الدخول على هذا الجهاز، ستبقى مسجّلاً حتى تغلق التطبيق وتحتاج إلى تسجيل الدخول عند فتحه من جديد.";

let cache: string | null = null;
let generation = 0;
let warned = false;
const memory = new Map<string, string>();
// The shell runs each command on its own worker, so writes sent back to back
// could land out of order (a sign-out's clear before an earlier refresh's set,
// leaving the session in the vault). One chain keeps them in the order made.
let writes: Promise<void> = Promise.resolve();
let settled = false;
const lateListeners = new Set<(value: string) => void>();

function warnOnce(): void {
  if (warned) return;
  warned = true;
  notify(VAULT_WRITE_FAILED_AR, "error");
}

function queueWrite(command: string, args?: Record<string, unknown>): Promise<void> {
  const run = () =>
    invoke(command, args).then(
      () => undefined,
      () => {
        if (command === "secure_session_set") warnOnce();
      },
    );
  writes = writes.then(run, run);
  return writes;
}

export const vaultStorage = {
  getItem(key: string): string | null {
    if (key === SESSION_KEY) return cache;
    return memory.get(key) ?? null;
  },
  setItem(key: string, value: string): void {
    if (key !== SESSION_KEY) {
      memory.set(key, value);
      return;
    }
    generation++;
    cache = value;
    if (isDesktop()) void queueWrite("secure_session_set", { value });
  },
  removeItem(key: string): void {
    if (key !== SESSION_KEY) {
      memory.delete(key);
      return;
    }
    generation++;
    cache = null;
    if (isDesktop()) void queueWrite("secure_session_clear");
  },
};

/** Vault writes made so far have reached the shell (tests and sign-out wait on it). */
export function vaultWritesSettled(): Promise<void> {
  return writes;
}

export function hasStoredSession(): boolean {
  return cache !== null;
}

export function writeGeneration(): number {
  return generation;
}

/**
 * Reads the vault once at boot. The answer is taken only if no write happened
 * meanwhile, so a sign-in or sign-out during the read is never undone. Boot
 * stops waiting after a while; an answer that lands after that is announced to
 * the late listeners so it still signs the user in.
 */
export function preloadVault(): Promise<void> {
  const gen = generation;
  return invoke<unknown>("secure_session_get").then(
    (value) => {
      if (generation !== gen) return;
      cache = typeof value === "string" && value !== "" ? value : null;
      if (settled && cache !== null) for (const l of lateListeners) l(cache);
    },
    () => {
      // A failed read counts as no session.
    },
  );
}

/** Boot has stopped waiting for the vault; later answers count as late. */
export function markBootSettled(): void {
  settled = true;
}

export function onLateSession(listener: (value: string) => void): () => void {
  lateListeners.add(listener);
  return () => {
    lateListeners.delete(listener);
  };
}

export function resetVaultForTests(): void {
  cache = null;
  generation = 0;
  warned = false;
  settled = false;
  memory.clear();
  writes = Promise.resolve();
  lateListeners.clear();
}
