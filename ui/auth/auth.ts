// The facade the rest of the UI signs in and out through. The hosted-auth
// client is loaded on demand so the first screen never waits for it.
import { config } from "../boot/config";
import { apiSend } from "../api/client";
import { signInBarrier } from "./barrier";
import { deviceId, deviceName } from "./device";
import { clearDraftsOnSignOut } from "./drafts";
import type { AccountDetails, AuthUser, SupabaseSession } from "./supabase-session";
import { hasStoredSession, onLateSession, SESSION_KEY, vaultStorage, vaultWritesSettled } from "./vault-storage";

export type { AccountDetails, AuthUser } from "./supabase-session";

type Listener = (user: AuthUser | null) => void;

let client: SupabaseSession | null = null;
let creating: Promise<SupabaseSession> | null = null;
const listeners = new Set<Listener>();

function emit(user: AuthUser | null): void {
  for (const l of listeners) l(user);
}

export function ensureClient(): Promise<SupabaseSession> {
  if (!creating) {
    creating = import("./supabase-session")
      .then((m) => {
        const c = m.createSupabaseSession(config.supabaseUrl, config.supabaseAnonKey, SESSION_KEY, vaultStorage);
        c.subscribe(emit);
        client = c;
        return c;
      })
      .catch((err: unknown) => {
        creating = null;
        throw err;
      });
  }
  return creating;
}

/** Creates the client now when a session is cached, else at an idle moment. */
export function scheduleClient(): void {
  const create = () => void ensureClient().catch(() => undefined);
  if (hasStoredSession()) return create();
  const w = window as Window & { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number };
  if (typeof w.requestIdleCallback === "function") w.requestIdleCallback(create, { timeout: 1500 });
  else setTimeout(create, 200);
}

// A vault answer that came after boot stopped waiting still signs the user in.
onLateSession(() => {
  void ensureClient()
    .then((c) => c.init())
    .then((user) => {
      if (user) emit(user);
    })
    .catch(() => undefined);
});

// Any failure of the claim is ignored: it must never end the session it claims.
function claimSession(): Promise<void> {
  return apiSend(
    "POST",
    "/v1/me/session/claim",
    { device_id: deviceId(), platform: "web", device_name: deviceName() },
    { keepSession: true },
  ).then(
    () => undefined,
    () => undefined,
  );
}

async function behindBarrier(work: (c: SupabaseSession) => Promise<AuthUser>): Promise<AuthUser> {
  signInBarrier.open();
  let claim: Promise<void> = Promise.resolve();
  try {
    const user = await work(await ensureClient());
    claim = claimSession();
    return user;
  } finally {
    // Closed before the claim settles: a "session replaced" answer to the claim
    // itself waits for this barrier and would otherwise never finish.
    signInBarrier.close();
    await claim;
  }
}

// The adapter mirrors the client's stored session, so with nothing stored there
// is no session to ask for, and the answer must not wait for the client's own
// start-up (which takes a noticeable moment in a browser).

export const auth = {
  async init(): Promise<AuthUser | null> {
    if (!hasStoredSession()) return null;
    return (await ensureClient()).init();
  },
  async accessToken(): Promise<string | null> {
    if (!hasStoredSession()) return null;
    return (await ensureClient()).accessToken();
  },
  async refresh(): Promise<boolean> {
    return (await ensureClient()).refresh();
  },
  signIn(email: string, password: string): Promise<AuthUser> {
    return behindBarrier((c) => c.signIn(email, password));
  },
  verifyMagicLink(tokenHash: string): Promise<AuthUser> {
    return behindBarrier((c) => c.verifyMagicLink(tokenHash));
  },
  async signOut(options: { forced?: boolean } = {}): Promise<void> {
    try {
      const c = client ?? (creating ? await creating.catch(() => null) : null);
      if (c) await c.signOut();
      else if (hasStoredSession()) {
        vaultStorage.removeItem(SESSION_KEY);
        emit(null);
      }
      await vaultWritesSettled();
    } finally {
      if (!options.forced) clearDraftsOnSignOut();
    }
  },
  async account(): Promise<AccountDetails | null> {
    if (!hasStoredSession()) return null;
    return (await ensureClient()).account();
  },
  async changePassword(current: string, next: string): Promise<{ othersSignedOut: boolean }> {
    return (await ensureClient()).changePassword(current, next);
  },
  subscribe(listener: Listener): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
};
