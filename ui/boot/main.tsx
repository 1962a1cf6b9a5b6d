// Entry module, kept small so the desktop boot (whose vault read decides the
// first screen) starts at once while the application's modules load beside
// it; the first render follows whatever boot did.
import "./main.css";
import { isDesktop } from "../bridge/bridge";

const app = import("./start");
// On the desktop a stored session needs the hosted-auth client at the first
// render: its module loads during the vault read too (the client itself is
// still made once the vault has answered).
if (isDesktop()) void import("../auth/supabase-session").catch(() => undefined);

// The first screen's module is requested once boot knows whether a session is
// stored, and briefly waited for: a screen that is already loaded renders at
// once instead of behind a loading placeholder.
import("./boot")
  .then(async (m) => {
    const started = Date.now();
    await m.bootDesktop();
    performance.mark("kestrim:boot");
    const { afterBoot, prefetchAtStart, hasStoredSession } = await app;
    void afterBoot();
    // Never past the 3 s that a slow vault may hold the first screen.
    const budget = Math.min(m.BOOT_WAIT_MS, m.SESSION_WAIT_MS - (Date.now() - started));
    const screen = prefetchAtStart(window.location.pathname, hasStoredSession());
    if (budget > 0) await m.boundedWait(screen, budget);
  })
  .catch(() => undefined)
  .finally(() => app.then((m) => m.render(), () => undefined));
