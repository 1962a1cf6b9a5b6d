// The application's side of start-up, loaded beside the desktop boot:
// configuration, the query client, the auth client once boot has read the
// vault, and the first render.
import { createRoot } from "react-dom/client";
import { config } from "./config";
import { auth, scheduleClient } from "../auth/auth";
import { hasStoredSession } from "../auth/vault-storage";
import { createQueryClient } from "../api/query-client";
import { meQuery } from "../routes/me";
import { App } from "./App";

export { hasStoredSession } from "../auth/vault-storage";
export { prefetchAtStart } from "../routes/prefetch";

void config;
const queryClient = createQueryClient();

/**
 * Boot has read the vault. With a session stored, the auth client is made now
 * and, once it has the session's user, the user record is asked for, so both
 * are under way while the first screen renders instead of after it; without
 * one the client waits for an idle moment. Resolves when that is done.
 */
export async function afterBoot(): Promise<void> {
  scheduleClient();
  if (!hasStoredSession()) return;
  const user = await auth.init().catch(() => null);
  if (user) await queryClient.prefetchQuery(meQuery(queryClient));
}

export function queryClientForTests() {
  return queryClient;
}

export function render(): void {
  performance.mark("kestrim:render");
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<App queryClient={queryClient} />);
}
