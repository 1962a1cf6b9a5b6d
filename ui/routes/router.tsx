// The route table: the public and sign-in addresses, then the signed-in
// area whose gate chain leads to the company frame.
import "../styles/frame.css";
import { createContext, Suspense, useContext, useEffect, useRef, useSyncExternalStore } from "react";
import { BrowserRouter, Navigate, Outlet, Route, Routes, useLocation, useParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useAuth } from "../auth/AuthProvider";
import { Splash } from "../boot/Splash";
import { lockStore } from "../api/lock-store";
import { dashboardQuery } from "../api/hooks";
import { CompanyProvider, readActiveCompany } from "./company-context";
import { AppFrame } from "./AppFrame";
import { PageTitleProvider } from "./page-title";
import { decideGate, HANDOFF_ARRIVED_KEY, HANDOFF_FAILED_KEY, isRecent } from "./gates";
import { meQuery } from "./me";
import { COMPANY_ROUTES, TOP_ROUTES, type RecordBack } from "./route-table";
import { screen } from "./screens";
import { prefetchAtStart } from "./prefetch";
import { LeaveScreen, LoadErrorSplash, SwitchScreen, VerifyFailedScreen } from "./SwitchScreens";
import { RecordNotFound } from "./pages/RecordNotFound";
import { isUuid, type CompanyEntry, type Me } from "./types";

function Screen({ name, props }: { name: string; props?: Record<string, unknown> }) {
  const C = screen(name);
  return <C {...props} />;
}

function RecordScreen({ name, back }: { name: string; back: RecordBack }) {
  const { id } = useParams();
  if (!isUuid(id)) return <RecordNotFound backTo={back.to} backLabel={back.label} />;
  return <Screen name={name} />;
}

function readSession(key: string): string | null {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function recentHandoff(now: number): boolean {
  return isRecent(readSession(HANDOFF_ARRIVED_KEY), now) || isRecent(readSession(HANDOFF_FAILED_KEY), now);
}

const FrameGate = createContext<{ me: Me; company: CompanyEntry } | null>(null);
const ME_FRESH_MS = 5 * 60_000;

function companyIdInPath(pathname: string): string | null {
  const m = /^\/c\/([^/]+)/.exec(pathname);
  return m && isUuid(m[1]) ? m[1] : null;
}

function SignedInArea() {
  const { status, user } = useAuth();
  const location = useLocation();
  const qc = useQueryClient();
  const signedIn = status === "signed_in";
  const me = useQuery({ ...meQuery(qc), enabled: signedIn, staleTime: ME_FRESH_MS });
  const locks = useSyncExternalStore(lockStore.subscribe, lockStore.snapshot);
  const pathCompany = companyIdInPath(location.pathname);
  const lock = pathCompany ? locks[pathCompany.toLowerCase()] ?? null : null;

  // The dashboard's data is asked for together with the user record.
  const prefetched = useRef(false);
  useEffect(() => {
    if (!signedIn || prefetched.current || !pathCompany) return;
    if (!/^\/c\/[^/]+(\/dashboard)?\/?$/.test(location.pathname)) return;
    prefetched.current = true;
    void qc.prefetchQuery(dashboardQuery(pathCompany, "14days"));
  }, [signedIn, pathCompany, location.pathname, qc]);

  // A lock recorded by the request layer: ask again whether the company has switched.
  const { refetch } = me;
  useEffect(() => {
    if (lock && signedIn) void refetch();
  }, [lock, signedIn, refetch]);
  const lockedCompany = pathCompany ? me.data?.companies.find((c) => c.id === pathCompany) : undefined;
  useEffect(() => {
    if (lock && pathCompany && lockedCompany?.v2?.enabled === true) lockStore.clear(pathCompany);
  }, [lock, pathCompany, lockedCompany?.v2?.enabled]);

  const gate = decideGate({
    pathname: location.pathname,
    search: location.search,
    auth: status,
    me: { data: signedIn ? me.data : undefined, pending: me.isPending, failed: me.isError },
    storedCompanyId: readActiveCompany(),
    lock,
    recentArrival: recentHandoff(Date.now()),
  });

  switch (gate.kind) {
    case "public":
      return (
        <Suspense fallback={<Splash />}>
          <Screen name="PublicCompanyPage" props={{ slug: gate.slug }} />
        </Suspense>
      );
    case "splash":
      return <Splash />;
    case "signin":
      return <Navigate to={gate.to} replace />;
    case "load_error":
      return <LoadErrorSplash error={me.error} onRetry={() => void refetch()} />;
    case "first_company":
      return (
        <Suspense fallback={<Splash />}>
          <Screen name="FirstCompanyPage" props={{ email: me.data?.user.email ?? user?.email ?? "", onDone: () => void refetch() }} />
        </Suspense>
      );
    case "redirect":
      return <Navigate to={gate.to} replace />;
    case "verify_failed":
      return <VerifyFailedScreen refetchMe={refetch} />;
    case "switch":
      return <SwitchScreen company={gate.company} refetchMe={refetch} />;
    case "leave":
      return <LeaveScreen />;
    case "frame":
      return (
        <FrameGate.Provider value={{ me: me.data!, company: gate.company }}>
          <Outlet />
        </FrameGate.Provider>
      );
  }
}

function CompanyLayout() {
  const frame = useContext(FrameGate);
  if (!frame) return <Splash />;
  return (
    <CompanyProvider me={frame.me} company={frame.company}>
      <PageTitleProvider>
        <AppFrame />
      </PageTitleProvider>
    </CompanyProvider>
  );
}

/** At start-up the current screen's module (or the sign-in page's) is requested ahead of time. */
function StartPrefetch() {
  const { status } = useAuth();
  const location = useLocation();
  const done = useRef(false);
  useEffect(() => {
    if (done.current || status === "loading") return;
    done.current = true;
    prefetchAtStart(location.pathname, status === "signed_in");
  }, [status, location.pathname]);
  return null;
}

export function AppRoutes() {
  return (
    <Suspense fallback={<Splash />}>
      <Routes>
        {TOP_ROUTES.map((t) => (
          <Route key={t.path} path={t.path} element={<Screen name={t.screen} props={t.props} />} />
        ))}
        <Route element={<SignedInArea />}>
          <Route path="c/:companyId" element={<CompanyLayout />}>
            <Route index element={<Navigate to="dashboard" replace />} />
            {COMPANY_ROUTES.map((r) => {
              if ("redirect" in r) return <Route key={r.path} path={r.path} element={<Navigate to={r.redirect} replace />} />;
              const element = r.record ? <RecordScreen name={r.screen} back={r.record} /> : <Screen name={r.screen} props={r.props} />;
              return <Route key={r.path} path={r.path} element={element} />;
            })}
          </Route>
          <Route path="*" element={<Splash />} />
        </Route>
      </Routes>
    </Suspense>
  );
}

export function AppRouter() {
  return (
    <BrowserRouter>
      <StartPrefetch />
      <AppRoutes />
    </BrowserRouter>
  );
}
