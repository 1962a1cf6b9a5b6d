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
    const started = Date.now();
    await m.bootDesktop();
    // Never past the 3 s that a slow vault may hold the first screen.
    const budget = Math.min(m.BOOT_WAIT_MS, m.SESSION_WAIT_MS - (Date.now() - started));
    const screen = prefetchAtStart(window.location.pathname, hasStoredSession());
    if (budget > 0) await m.boundedWait(screen, budget);
  })
  .catch(() => undefined)
  .finally(render);
