// A modal dialog for the session screens: focus moves in, Escape closes,
// focus returns where it was.
import { useEffect, useId, useRef, type ReactNode } from "react";

export function SessionDialog({ title, subtitle, onClose, children, wide = false }: { title: string; subtitle?: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  const id = useId();
  const ref = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const back = document.activeElement as HTMLElement | null;
    ref.current?.querySelector<HTMLElement>("[data-autofocus], input, textarea, select")?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      back?.focus?.();
    };
  }, []);
  return (
    <div className="modal-backdrop">
      <div ref={ref} role="dialog" aria-modal="true" aria-labelledby={id} className={"modal" + (wide ? " ps-wide" : "")}>
        <header className="ps-head">
          <div>
            <h2 id={id}>{title}</h2>
            {subtitle && <p className="ps-muted">{subtitle}</p>}
          </div>
          <button type="button" className="icon-button" aria-label="إغلاق" onClick={onClose}>
            ×
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
