// The UI's side of the shell's command bridge. Outside the shell every call
// rejects with DesktopBridgeError, so desktop-only features can test for it.

export interface AppInfo {
  shell_version: string;
  shell_level?: number;
  os: string;
  arch: string;
  bundle?: string;
  debug?: boolean;
}

interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __KESTRIM_BRIDGE__?: ShellBridge;
  }
}

export class DesktopBridgeError extends Error {
  readonly cmd: string;
  constructor(cmd: string) {
    super("desktop bridge unavailable (" + cmd + ")");
    this.name = "DesktopBridgeError";
    this.cmd = cmd;
  }
}

function bridge(): ShellBridge | null {
  if (typeof window === "undefined") return null;
  const b = window.__KESTRIM_BRIDGE__;
  return b && typeof b.invoke === "function" ? b : null;
}

export function isDesktop(): boolean {
  return bridge() !== null;
}

export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(new DesktopBridgeError(command));
  try {
    return b.invoke(command, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

let pending: Promise<AppInfo> | null = null;
let recorded: AppInfo | null = null;

/** One shared app_info call; a failure is dropped so the next caller tries again. */
export function appInfo(): Promise<AppInfo> {
  if (pending) return pending;
  const p = invoke<AppInfo>("app_info").then(
    (info) => {
      recorded = info;
      return info;
    },
    (err: unknown) => {
      if (pending === p) pending = null;
      throw err;
    },
  );
  pending = p;
  return p;
}

export function resetBridge(): void {
  pending = null;
}

/** The application information once the shell has answered, for the X-Client header. */
export function recordedAppInfo(): AppInfo | null {
  return recorded;
}

/** Test hook: forget the recorded answer too. */
export function forgetAppInfoForTests(): void {
  pending = null;
  recorded = null;
}
