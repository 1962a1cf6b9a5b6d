// Entry module: configuration, the auth client's creation, the query client,
// then the desktop boot, then the first render whatever boot did.
import { createRoot } from "react-dom/client";
import "./main.css";
import { config } from "./config";
import { scheduleClient } from "../auth/auth";
import { hasStoredSession } from "../auth/vault-storage";
import { prefetchAtStart } from "../routes/prefetch";
import { createQueryClient } from "../api/query-client";
import { App } from "./App";

void config;
scheduleClient();
const queryClient = createQueryClient();

function render(): void {
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<App queryClient={queryClient} />);
}

// The first screen's module is requested once boot knows whether a session is
// stored, and briefly waited for: a screen that is already loaded renders at
// once instead of behind a loading placeholder.
import("./boot")
  .then(async (m) => {
    await m.bootDesktop();
    await m.boundedWait(prefetchAtStart(window.location.pathname, hasStoredSession()), m.BOOT_WAIT_MS);
  })
  .catch(() => undefined)
  .finally(render);
