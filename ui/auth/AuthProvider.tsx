import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { auth, type AuthUser } from "./auth";
import { bindDraftsToUser } from "./drafts";

export type AuthStatus = "loading" | "signed_in" | "signed_out";

export interface AuthContextValue {
  status: AuthStatus;
  user: AuthUser | null;
  signIn(email: string, password: string): Promise<AuthUser>;
  signOut(): Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [state, setState] = useState<{ status: AuthStatus; user: AuthUser | null }>({ status: "loading", user: null });
  const userRef = useRef<AuthUser | null>(null);

  const apply = useCallback(
    (next: AuthUser | null) => {
      if (next) bindDraftsToUser(next.id);
      const prev = userRef.current;
      const user = next && prev && prev.id === next.id ? prev : next;
      userRef.current = user;
      setState({ status: user ? "signed_in" : "signed_out", user });
      if (!user) queryClient.clear();
    },
    [queryClient],
  );

  useEffect(() => {
    let live = true;
    let heard = false;
    const off = auth.subscribe((u) => {
      if (!live) return;
      heard = true;
      apply(u);
    });
    // An auth event that already arrived is newer than the answer of init().
    auth.init().then(
      (u) => {
        if (live && !heard) apply(u);
      },
      () => {
        if (live && !heard) apply(null);
      },
    );
    return () => {
      live = false;
      off();
    };
  }, [apply]);

  const signIn = useCallback((email: string, password: string) => auth.signIn(email, password), []);
  const signOut = useCallback(async () => {
    try {
      await auth.signOut();
    } finally {
      queryClient.clear();
    }
  }, [queryClient]);

  const value = useMemo(() => ({ ...state, signIn, signOut }), [state, signIn, signOut]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const v = useContext(AuthContext);
  if (!v) throw new Error("useAuth outside AuthProvider");
  return v;
}
