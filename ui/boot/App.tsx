import { lazy, Suspense, type ComponentType } from "react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { AuthProvider } from "../auth/AuthProvider";
import { AppRouter } from "../routes/router";

// The desktop update overlay lives with the device screens; it is optional
// here so the shell boots even while that module is absent.
const overlayModules = import.meta.glob<{ default?: ComponentType; UpdateOverlay?: ComponentType }>(
  "../device/UpdateOverlay.tsx",
);
const loadOverlay = Object.values(overlayModules)[0];
const UpdateOverlay = loadOverlay
  ? lazy(() => loadOverlay().then((m) => ({ default: (m.UpdateOverlay ?? m.default ?? (() => null)) as ComponentType })))
  : null;

export function App({ queryClient }: { queryClient: QueryClient }) {
  return (
    <QueryClientProvider client={queryClient}>
      <AuthProvider>
        <AppRouter />
        {UpdateOverlay && (
          <Suspense fallback={null}>
            <UpdateOverlay />
          </Suspense>
        )}
      </AuthProvider>
    </QueryClientProvider>
  );
}
