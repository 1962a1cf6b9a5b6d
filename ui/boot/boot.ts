// Desktop start-up: links, the vault read and app_info, each waited for only
// so long, so a slow shell never holds the first screen back.
import { appInfo, isDesktop } from "../bridge/bridge";
import { installExternalLinks } from "../links/links";
import { markBootSettled, preloadVault } from "../auth/vault-storage";

export const BOOT_WAIT_MS = 400;
export const SESSION_WAIT_MS = 3000;

/** Waits for the work or the time limit, whichever comes first; never fails. */
export function boundedWait(work: Promise<unknown>, ms: number): Promise<void> {
  return new Promise<void>((resolve) => {
    const t = setTimeout(resolve, ms);
    work.then(
      () => {
        clearTimeout(t);
        resolve();
      },
      () => {
        clearTimeout(t);
        resolve();
      },
    );
  });
}

export async function bootDesktop(): Promise<void> {
  try {
    if (!isDesktop()) return;
    installExternalLinks();
    await Promise.all([boundedWait(preloadVault(), SESSION_WAIT_MS), boundedWait(appInfo(), BOOT_WAIT_MS)]);
  } catch {
    // Start-up goes on signed out; nothing here may stop the first render.
  } finally {
    markBootSettled();
  }
}
