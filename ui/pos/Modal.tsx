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
  useEffect(() => {
    const el = ref.current;
    const first = el?.querySelector<HTMLElement>("[data-autofocus], input, button");
    first?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && onClose) {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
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
