// "إنشاء": the create menu, driven from the keyboard.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { Plus } from "lucide-react";
import { useCompany } from "./company-context";
import { menuMove, visibleCreateItems } from "./create-menu";
import { companyHref } from "./nav-tree";
import { prefetchRoute } from "./prefetch";
import { useDismiss } from "./popover";

export function CreateMenu({ compact = false }: { compact?: boolean }) {
  const company = useCompany();
  const navigate = useNavigate();
  const items = useMemo(() => visibleCreateItems(company), [company]);
  const [open, setOpen] = useState(false);
  const [index, setIndex] = useState(0);
  const button = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const itemRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, box, close);

  useEffect(() => {
    if (open) itemRefs.current[index]?.focus();
  }, [open, index]);

  if (items.length === 0) return null;

  const choose = (to: string) => {
    setOpen(false);
    navigate(companyHref(company.companyId, to));
  };

  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Tab") {
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
      return;
    }
    const next = menuMove(e.key, index, items.length);
    if (next !== null) {
      e.preventDefault();
      setIndex(next);
    }
  };

  return (
    <div className="create-menu" ref={box}>
      <button
        ref={button}
        type="button"
        className={compact ? "icon-button primary" : "button primary"}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={compact ? "إنشاء" : undefined}
        onClick={() => {
          setIndex(0);
          setOpen((o) => !o);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" && !open) {
            e.preventDefault();
            setIndex(0);
            setOpen(true);
          }
        }}
      >
        <Plus size={18} aria-hidden="true" />
        {!compact && <span>إنشاء</span>}
      </button>
      {open && (
        <div className="popover create-popover" role="menu" aria-label="إنشاء" onKeyDown={onKey}>
          {items.map((item, i) => (
            <button
              key={item.id}
              ref={(el) => {
                itemRefs.current[i] = el;
              }}
              type="button"
              role="menuitem"
              tabIndex={i === index ? 0 : -1}
              className="menu-item"
              onClick={() => choose(item.to)}
              onPointerEnter={() => prefetchRoute(companyHref(company.companyId, item.to))}
              onFocus={() => prefetchRoute(companyHref(company.companyId, item.to))}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
