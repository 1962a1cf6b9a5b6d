// The sign-in barrier: while a sign-in runs, a "session replaced" answer may
// belong to the token of before it, so the request layer waits and retries.

let open: Promise<void> | null = null;
let release: (() => void) | null = null;
let lastClosedAt = -Infinity;

export const signInBarrier = {
  open(): void {
    if (open) return;
    open = new Promise<void>((r) => (release = r));
  },
  close(now: number = Date.now()): void {
    lastClosedAt = now;
    const r = release;
    open = null;
    release = null;
    r?.();
  },
  isOpen(): boolean {
    return open !== null;
  },
  wait(): Promise<void> {
    return open ?? Promise.resolve();
  },
  /** Whether a sign-in finished at or after the given time. */
  finishedSince(t: number): boolean {
    return lastClosedAt >= t;
  },
};
