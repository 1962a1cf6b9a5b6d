// Minimal route table until the full one lands: the sign-in page and a
// signed-in placeholder. Keeps the `AppRouter` export.
import { lazy, Suspense } from "react";
import { BrowserRouter, Navigate, Route, Routes, useLocation } from "react-router";
import { useAuth } from "../auth/AuthProvider";
import { Splash } from "../boot/Splash";
import { useMe } from "../api/hooks";
import { LoadError } from "../api/ErrorDisplays";

const SignInPage = lazy(() => import("../auth/SignInPage"));
const ForgotPasswordPage = lazy(() => import("../auth/ForgotPasswordPage"));
const HandoffPage = lazy(() => import("../auth/HandoffPages").then((m) => ({ default: m.HandoffPage })));
const HandoffBeginPage = lazy(() => import("../auth/HandoffPages").then((m) => ({ default: m.HandoffBeginPage })));
const HandoffToLivePage = lazy(() => import("../auth/HandoffPages").then((m) => ({ default: m.HandoffToLivePage })));

function SignedIn() {
  const { status, user, signOut } = useAuth();
  const loc = useLocation();
  if (status === "loading") return <Splash />;
  if (status === "signed_out") return <Navigate to={"/signin?next=" + encodeURIComponent(loc.pathname + loc.search)} replace />;
  return <UserRecord email={user?.email ?? ""} signOut={signOut} />;
}

function UserRecord({ email, signOut }: { email: string; signOut: () => Promise<void> }) {
  const me = useMe();
  if (me.isPending) return <Splash />;
  if (me.isError) return <LoadError error={me.error} onRetry={() => void me.refetch()} />;
  const user = { email };
  return (
    <main className="auth-page">
      <p data-testid="signed-in-user">{user?.email}</p>
      <button type="button" onClick={() => void signOut()}>
        تسجيل الخروج
      </button>
    </main>
  );
}

export function AppRouter() {
  return (
    <BrowserRouter>
      <Suspense fallback={<Splash />}>
        <Routes>
          <Route path="/signin" element={<SignInPage />} />
          <Route path="/forgot-password" element={<ForgotPasswordPage />} />
          <Route path="/auth/handoff" element={<HandoffPage />} />
          <Route path="/auth/handoff/begin" element={<HandoffBeginPage />} />
          <Route path="/auth/handoff/to-live" element={<HandoffToLivePage />} />
          <Route path="*" element={<SignedIn />} />
        </Routes>
      </Suspense>
    </BrowserRouter>
  );
}
