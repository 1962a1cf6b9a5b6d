import { useEffect, useRef, type ReactNode } from "react";

export function Modal({
  title,
  subtitle,
  onClose,
  children,
  labelledBy,
}: {
  title: string;
  subtitle?: ReactNode;
  onClose?: () => void;
  children: ReactNode;
  labelledBy: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // Focus goes once, on opening, to the marked control (the received amount,
  // the confirming action), else the first field: never the close button,
  // so Enter right after opening does what the dialog is for.
  useEffect(() => {
    const el = ref.current;
    const first =
      el?.querySelector<HTMLElement>("[data-autofocus]") ??
      el?.querySelector<HTMLElement>("input:not([disabled]), button:not([disabled]):not(.pos-icon-btn)");
    first?.focus();
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && closeRef.current) {
        e.preventDefault();
        closeRef.current();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div className="pos-backdrop">
      <div ref={ref} role="dialog" aria-modal="true" aria-labelledby={labelledBy} className="pos-dialog">
        <header className="pos-dialog-head">
          <div>
            <h2 id={labelledBy}>{title}</h2>
            {subtitle && <p className="pos-muted">{subtitle}</p>}
          </div>
          {onClose && (
            <button type="button" className="pos-icon-btn" aria-label="إغلاق" onClick={onClose}>
              ×
            </button>
          )}
        </header>
        {children}
      </div>
    </div>
  );
}
