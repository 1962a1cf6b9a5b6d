// The toasts on screen: a polite live region; errors are alerts.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { X } from "lucide-react";
import { connectNotices, remainingAfterPause, toastDuration, toastStore, type Toast } from "./toasts";

function ToastView({ t }: { t: Toast }) {
  const left = useRef(toastDuration(t.tone));
  const started = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const start = () => {
    started.current = Date.now();
    timer.current = setTimeout(() => toastStore.dismiss(t.id), left.current);
  };
  const pause = () => {
    if (!timer.current) return;
    clearTimeout(timer.current);
    timer.current = null;
    left.current = remainingAfterPause(left.current, started.current, Date.now());
  };

  useEffect(() => {
    start();
    return () => {
      if (timer.current) clearTimeout(timer.current);
    };
    // One timer per toast.
  }, []);

  return (
    <div
      className={"toast toast-" + t.tone}
      role={t.tone === "error" ? "alert" : "status"}
      onPointerEnter={pause}
      onPointerLeave={() => !timer.current && start()}
      onFocus={pause}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node) && !timer.current) start();
      }}
    >
      <span className="toast-text">{t.text}</span>
      {t.action && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            toastStore.dismiss(t.id);
            t.action!.onClick();
          }}
        >
          {t.action.label}
        </button>
      )}
      <button type="button" className="icon-button toast-close" aria-label="إغلاق" onClick={() => toastStore.dismiss(t.id)}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

export function ToastRegion() {
  const toasts = useSyncExternalStore(toastStore.subscribe, toastStore.get);
  useEffect(() => connectNotices(), []);
  return (
    <div className="toast-region" aria-live="polite" aria-relevant="additions">
      {toasts.map((t) => (
        <ToastView key={t.id} t={t} />
      ))}
    </div>
  );
}
