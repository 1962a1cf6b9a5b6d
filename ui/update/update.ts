// The page's update store over the shell's update_check / update_install.
import { invoke, isDesktop } from "../bridge/bridge";
import { DOWNLOAD_SITE } from "./version";

// "package_managed": the system's package manager installed this program and
// updates it; the shell neither offers nor installs an update of its own.
export type UpdateCode = "check_failed" | "no_update" | "install_failed" | "unavailable" | "package_managed";
const CODES: readonly UpdateCode[] = ["check_failed", "no_update", "install_failed", "unavailable", "package_managed"];

export const PACKAGE_UPDATE_COMMAND = "sudo apt upgrade";
// The command is isolated left to right inside the Arabic sentence.
export const PACKAGE_UPDATE_AR = `هذه النسخة مثبّتة من حزمة النظام وتُحدَّث معه: شغّل الأمر \u2066${PACKAGE_UPDATE_COMMAND}\u2069 في الطرفية أو حدّث من مدير البرامج، ثم أعد فتح كسترم.`;

export class ShellUpdateError extends Error {
  readonly code: UpdateCode;
  readonly detail: string;
  constructor(code: UpdateCode, detail = "") {
    super(detail ? `${code}: ${detail}` : code);
    this.name = "ShellUpdateError";
    this.code = code;
    this.detail = detail;
  }
}

export function toUpdateError(error: unknown, fallback: UpdateCode): ShellUpdateError {
  if (error instanceof ShellUpdateError) return error;
  if (error instanceof Error && error.name === "DesktopBridgeError") return new ShellUpdateError("unavailable");
  let e: unknown = error;
  if (typeof e === "string") {
    try {
      e = JSON.parse(e);
    } catch {
      return new ShellUpdateError(fallback, error as string);
    }
  }
  if (typeof e === "object" && e !== null) {
    const o = e as Record<string, unknown>;
    const code = CODES.includes(o.code as UpdateCode) ? (o.code as UpdateCode) : fallback;
    const detail = typeof o.detail === "string" ? o.detail : typeof o.message === "string" ? o.message : "";
    return new ShellUpdateError(code, detail);
  }
  return new ShellUpdateError(fallback, typeof e === "string" ? e : "");
}

export function updateErrorText(code: UpdateCode, site = DOWNLOAD_SITE): string {
  if (code === "package_managed") return PACKAGE_UPDATE_AR;
  if (code === "install_failed") return `تعذّر تثبيت التحديث. حاول مرة أخرى، أو نزّل أحدث نسخة من ${site}.`;
  if (code === "no_update") return `لا يتوفر تحديث تلقائي الآن. نزّل أحدث نسخة من ${site} وثبّتها فوق النسخة الحالية.`;
  return `تعذّر التحقق من التحديث الآن. تأكد من اتصالك بالإنترنت ثم حاول مرة أخرى، أو نزّل أحدث نسخة من ${site}.`;
}

export type UpdateState = {
  available: { version: string; notes: string } | null;
  checked: boolean;
  checking: boolean;
  installing: boolean;
  checkFailed: ShellUpdateError | null;
  installError: ShellUpdateError | null;
  dismissedVersion: string | null;
};

const INITIAL: UpdateState = {
  available: null,
  checked: false,
  checking: false,
  installing: false,
  checkFailed: null,
  installError: null,
  dismissedVersion: null,
};

let state: UpdateState = INITIAL;
const listeners = new Set<() => void>();
let checkRun: Promise<UpdateState["available"]> | null = null;
let installRun: Promise<void> | null = null;
let installTried = false;

function set(patch: Partial<UpdateState>) {
  state = { ...state, ...patch };
  for (const l of listeners) l();
}

export function getUpdateState(): UpdateState {
  return state;
}

export function subscribeUpdate(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function resetUpdateStore(): void {
  state = INITIAL;
  checkRun = null;
  installRun = null;
  installTried = false;
}

function readAvailable(answer: unknown): UpdateState["available"] {
  if (typeof answer !== "object" || answer === null) return null;
  const o = answer as Record<string, unknown>;
  const version = typeof o.version === "string" ? o.version.trim() : "";
  if (!version) return null;
  return { version, notes: typeof o.notes === "string" ? o.notes : "" };
}

export function checkForUpdate(): Promise<UpdateState["available"]> {
  if (checkRun) return checkRun;
  set({ checking: true });
  const run = (async () => {
    try {
      const available = readAvailable(await invoke("update_check"));
      set({ available, checked: true, checkFailed: null });
      return available;
    } catch (err) {
      const e = toUpdateError(err, "check_failed");
      if (e.code !== "unavailable" && e.code !== "package_managed") console.warn("update check failed:", e.message);
      set({ checkFailed: e, checked: e.code === "unavailable" ? state.checked : true });
      throw e;
    } finally {
      set({ checking: false });
      checkRun = null;
    }
  })();
  checkRun = run;
  return run;
}

export function checkUnlessInstalling(): Promise<UpdateState["available"]> {
  if (state.installing) return Promise.resolve(state.available);
  return checkForUpdate();
}

export function installUpdate(): Promise<void> {
  if (installRun) return installRun;
  const run = (async () => {
    set({ installing: true, installError: null });
    try {
      if (!state.available || installTried) {
        const found = await checkForUpdate();
        if (!found) throw new ShellUpdateError("no_update");
      }
      installTried = true;
      await invoke("update_install");
    } catch (err) {
      const e = toUpdateError(err, "install_failed");
      set({ installing: false, installError: e });
      throw e;
    } finally {
      installRun = null;
    }
  })();
  installRun = run;
  return run;
}

// Whether the shell said that the package manager updates this program.
export function isPackageManaged(s: UpdateState): boolean {
  return s.checkFailed?.code === "package_managed" || s.installError?.code === "package_managed";
}

export function dismissUpdate(): void {
  if (state.available) set({ dismissedVersion: state.available.version });
}

export const FIRST_POLL_MS = 20_000;
export const POLL_EVERY_MS = 6 * 60 * 60 * 1000;

export function startUpdatePolling(): () => void {
  if (!isDesktop()) return () => undefined;
  const tick = () => {
    if (state.checking || state.installing) return;
    checkForUpdate().catch(() => undefined);
  };
  let interval: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    tick();
    interval = setInterval(tick, POLL_EVERY_MS);
  }, FIRST_POLL_MS);
  return () => {
    clearTimeout(first);
    if (interval) clearInterval(interval);
  };
}
