// Notification toasts: at most three on screen, 4 s each (errors 8 s), a
// timer that pauses while hovered or focused.
import { onNotice } from "../boot/notices";

export type ToastTone = "success" | "info" | "error";
export interface ToastAction {
  label: string;
  onClick: () => void;
}
export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  action?: ToastAction;
}

export const MAX_TOASTS = 3;
export const TOAST_MS = 4000;
export const ERROR_TOAST_MS = 8000;
export const MIN_RESUME_MS = 400;

export function toastDuration(tone: ToastTone): number {
  return tone === "error" ? ERROR_TOAST_MS : TOAST_MS;
}

/** A new toast joins the last two. */
export function addToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list, toast].slice(-MAX_TOASTS);
}

/** Time left when a paused toast resumes: what remained, never less than 400 ms. */
export function remainingAfterPause(durationLeft: number, startedAt: number, pausedAt: number): number {
  return Math.max(MIN_RESUME_MS, durationLeft - (pausedAt - startedAt));
}

type Listener = () => void;

function createToastStore() {
  let toasts: Toast[] = [];
  let nextId = 1;
  const listeners = new Set<Listener>();
  const changed = () => {
    for (const l of listeners) l();
  };
  return {
    get: () => toasts,
    subscribe(l: Listener): () => void {
      listeners.add(l);
      return () => {
        listeners.delete(l);
      };
    },
    show(text: string, tone: ToastTone, action?: ToastAction): number {
      const id = nextId++;
      toasts = addToast(toasts, { id, text, tone, action });
      changed();
      return id;
    },
    dismiss(id: number): void {
      if (!toasts.some((t) => t.id === id)) return;
      toasts = toasts.filter((t) => t.id !== id);
      changed();
    },
    clear(): void {
      toasts = [];
      changed();
    },
  };
}

export const toastStore = createToastStore();

export interface ToastOptions {
  action?: ToastAction;
}

/** The notifications every screen uses. */
export const toast = {
  success: (text: string, opts: ToastOptions = {}) => toastStore.show(text, "success", opts.action),
  info: (text: string, opts: ToastOptions = {}) => toastStore.show(text, "info", opts.action),
  error: (text: string, opts: ToastOptions = {}) => toastStore.show(text, "error", opts.action),
};
export const { success, info, error } = toast;

/** Notices raised outside the frame (boot, request layer) become toasts. */
export function connectNotices(): () => void {
  return onNotice((n) => toastStore.show(n.text, n.tone));
}
