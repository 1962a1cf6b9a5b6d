// The hosted-auth client (Supabase Auth) behind the few operations the UI uses.
import { createClient, type Session, type SupabaseClient, type User } from "@supabase/supabase-js";
import {
  authErrorAr,
  AuthUnreachableError,
  handoffErrorAr,
  HandoffOtherUserError,
  passwordErrorAr,
  SESSION_ENDED_AR,
  WRONG_CURRENT_PASSWORD_AR,
} from "./errors";

export interface AuthUser {
  id: string;
  email: string;
}

export interface AccountDetails {
  email: string;
  emailVerified: boolean;
}

export interface SessionStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface SupabaseSession {
  init(): Promise<AuthUser | null>;
  accessToken(): Promise<string | null>;
  refresh(): Promise<boolean>;
  signIn(email: string, password: string): Promise<AuthUser>;
  verifyMagicLink(tokenHash: string): Promise<AuthUser>;
  signOut(): Promise<void>;
  account(): Promise<AccountDetails | null>;
  changePassword(current: string, next: string): Promise<{ othersSignedOut: boolean }>;
  subscribe(listener: (user: AuthUser | null) => void): () => void;
}

export function mapUser(u: User | null | undefined): AuthUser | null {
  return u ? { id: u.id, email: u.email ?? "" } : null;
}

function isUnreachable(err: unknown): boolean {
  return (err as { name?: string })?.name === "AuthRetryableFetchError";
}

/** The auth service gets the same bound as the API: a stalled call must not hold the sign-in button. */
export const AUTH_TIMEOUT_MS = 30_000;

function fetchWithTimeout(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const ctrl = new AbortController();
  const outer = init.signal;
  const onAbort = () => ctrl.abort(outer?.reason);
  outer?.addEventListener("abort", onAbort, { once: true });
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    ctrl.abort();
  }, AUTH_TIMEOUT_MS);
  return fetch(input, { ...init, signal: ctrl.signal })
    .catch((err: unknown) => {
      // Reported like any unreachable service, which the client and our texts already handle.
      throw timedOut ? new TypeError("Failed to fetch (timed out)") : err;
    })
    .finally(() => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onAbort);
    });
}

export function authEndpointBase(url: string): string {
  const t = url.trim();
  return t.endsWith("/") ? t : t + "/";
}

function makeClient(url: string, key: string, storageKey: string, storage: SessionStorage | null): SupabaseClient {
  return createClient(authEndpointBase(url), key, {
    global: { fetch: fetchWithTimeout },
    auth: {
      storageKey,
      storage: storage ?? undefined,
      persistSession: storage !== null,
      autoRefreshToken: storage !== null,
      detectSessionInUrl: false,
      flowType: "implicit",
    },
  });
}

export function createSupabaseSession(
  url: string,
  key: string,
  storageKey: string,
  storage: SessionStorage,
): SupabaseSession {
  if (!key) throw new Error("supabaseKey is required.");
  if (!url) throw new Error("supabaseUrl is required.");
  if (!/^https?:\/\//i.test(url.trim())) throw new Error("Invalid supabaseUrl: Must be a valid HTTP or HTTPS URL.");
  const client = makeClient(url, key, storageKey, storage);
  const listeners = new Set<(user: AuthUser | null) => void>();

  const session = async (): Promise<Session | null> => {
    const { data } = await client.auth.getSession();
    return data.session;
  };

  const dropLocally = () => {
    // The service call failed, but a sign-out must still end the session here.
    storage.removeItem(storageKey);
    for (const l of listeners) l(null);
  };

  return {
    async init() {
      return mapUser((await session())?.user);
    },
    async accessToken() {
      return (await session())?.access_token ?? null;
    },
    async refresh() {
      const { data, error } = await client.auth.refreshSession();
      if (error && isUnreachable(error)) throw new AuthUnreachableError();
      return !error && !!data.session;
    },
    async signIn(email, password) {
      const { data, error } = await client.auth.signInWithPassword({ email, password });
      if (error || !data.user) throw new Error(authErrorAr(error));
      return mapUser(data.user)!;
    },
    async verifyMagicLink(tokenHash) {
      const side = makeClient(url, key, storageKey + ".handoff", null);
      const { data, error } = await side.auth.verifyOtp({ token_hash: tokenHash, type: "magiclink" });
      if (error || !data.session) throw new Error(handoffErrorAr(error));
      const current = (await session())?.user;
      if (current && current.id !== data.session.user.id) {
        await side.auth.signOut({ scope: "local" }).catch(() => undefined);
        throw new HandoffOtherUserError(current.email ?? "");
      }
      const set = await client.auth.setSession({
        access_token: data.session.access_token,
        refresh_token: data.session.refresh_token,
      });
      if (set.error || !set.data.user) throw new Error(handoffErrorAr(set.error));
      return mapUser(set.data.user)!;
    },
    async signOut() {
      try {
        const { error } = await client.auth.signOut({ scope: "local" });
        if (error) dropLocally();
      } catch {
        dropLocally();
      }
    },
    async account() {
      const u = (await session())?.user;
      if (!u) return null;
      return { email: u.email ?? "", emailVerified: u.user_metadata?.email_verified === true };
    },
    async changePassword(current, next) {
      const email = (await session())?.user.email;
      if (!email) throw new Error(SESSION_ENDED_AR);
      const again = await client.auth.signInWithPassword({ email, password: current });
      if (again.error) {
        const wrong = again.error.code === "invalid_credentials" || /invalid login/i.test(again.error.message);
        throw new Error(wrong ? WRONG_CURRENT_PASSWORD_AR : authErrorAr(again.error));
      }
      const upd = await client.auth.updateUser({ password: next });
      if (upd.error) throw new Error(passwordErrorAr(upd.error));
      const others = await client.auth.signOut({ scope: "others" }).catch((e: unknown) => ({ error: e }));
      return { othersSignedOut: !others.error };
    },
    subscribe(listener) {
      listeners.add(listener);
      const { data } = client.auth.onAuthStateChange((_event, s) => {
        // Deferred: the client holds its own lock while it calls listeners.
        setTimeout(() => listener(mapUser(s?.user)), 0);
      });
      return () => {
        listeners.delete(listener);
        data.subscription.unsubscribe();
      };
    },
  };
}
