// Local drafts of unsent invoices and quotes, bound to the user who wrote them
// so that another account on this device never sees them.

export const DRAFT_PREFIX = "kestrim.draft.";
export const DRAFT_OWNER_KEY = "kestrim.draft.owner";
export const SIGNUP_DRAFT_KEY = "kestrim.signup.draft";
export const ACTIVE_COMPANY_KEY = "kestrim.activeCompany";

export type DraftKind = "invoice" | "quote";

let enabled = true;
let owner: string | null = null;

function draftKeys(): string[] {
  const keys: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k && k.startsWith(DRAFT_PREFIX) && k !== DRAFT_OWNER_KEY) keys.push(k);
  }
  return keys;
}

function companyOfKey(key: string): string {
  const rest = key.slice(DRAFT_PREFIX.length);
  const dot = rest.indexOf(".");
  return dot < 0 ? "" : rest.slice(dot + 1);
}

function quietly(work: () => void): void {
  try {
    work();
  } catch {
    // Web storage unavailable: drafts are simply not kept.
  }
}

export function draftKey(kind: DraftKind, companyId: string): string {
  return DRAFT_PREFIX + kind + "." + companyId;
}

export function bindDraftsToUser(userId: string): void {
  enabled = true;
  owner = userId;
  quietly(() => {
    const recorded = localStorage.getItem(DRAFT_OWNER_KEY);
    if (recorded && recorded !== userId) {
      for (const k of draftKeys()) localStorage.removeItem(k);
    } else if (!recorded) {
      const active = localStorage.getItem(ACTIVE_COMPANY_KEY);
      for (const k of draftKeys()) if (!active || companyOfKey(k) !== active) localStorage.removeItem(k);
    }
    localStorage.setItem(DRAFT_OWNER_KEY, userId);
  });
}

export function saveDraft(kind: DraftKind, companyId: string, value: unknown): boolean {
  if (!enabled) return false;
  let ok = false;
  quietly(() => {
    localStorage.setItem(draftKey(kind, companyId), JSON.stringify(value));
    if (owner) localStorage.setItem(DRAFT_OWNER_KEY, owner);
    ok = true;
  });
  return ok;
}

export function loadDraft<T = unknown>(kind: DraftKind, companyId: string): T | null {
  let out: T | null = null;
  quietly(() => {
    const raw = localStorage.getItem(draftKey(kind, companyId));
    if (raw) out = JSON.parse(raw) as T;
  });
  return out;
}

export function removeDraft(kind: DraftKind, companyId: string): void {
  quietly(() => localStorage.removeItem(draftKey(kind, companyId)));
}

/** A voluntary sign-out leaves nothing of the user's unsent work on the device. */
export function clearDraftsOnSignOut(): void {
  enabled = false;
  owner = null;
  quietly(() => sessionStorage.removeItem(SIGNUP_DRAFT_KEY));
  quietly(() => {
    for (const k of draftKeys()) localStorage.removeItem(k);
    localStorage.removeItem(DRAFT_OWNER_KEY);
  });
}
