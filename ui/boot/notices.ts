// A small hand-off point for notifications raised before (or outside) the
// application frame: the frame's toasts subscribe here. Notices raised while
// nobody listens wait for the first listener, so none is lost at start-up.

export type NoticeTone = "success" | "info" | "error";
export interface Notice {
  text: string;
  tone: NoticeTone;
}
type Listener = (n: Notice) => void;

const listeners = new Set<Listener>();
let waiting: Notice[] = [];

export function notify(text: string, tone: NoticeTone = "error"): void {
  const n = { text, tone };
  if (listeners.size === 0) {
    waiting.push(n);
    return;
  }
  for (const l of listeners) l(n);
}

export function onNotice(listener: Listener): () => void {
  listeners.add(listener);
  const queued = waiting;
  waiting = [];
  for (const n of queued) listener(n);
  return () => {
    listeners.delete(listener);
  };
}
