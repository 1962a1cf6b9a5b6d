// The navigation list shared by the side rail and the mobile drawer.
import { useEffect, useRef, useState, type Ref } from "react";
import { Link } from "react-router";
import { ChevronDown } from "lucide-react";
import { companyHref, type NavEntry, type NavGroup, type NavItem } from "./nav-tree";
import { prefetchHandlers } from "./prefetch";
import { NavIcon } from "./icons";
import { readOpenGroups, writeOpenGroups } from "./nav-open";

interface Props {
  tree: readonly NavEntry[];
  companyId: string;
  activeId: string | null;
  activeGroupId: string | null;
  /** Called when an entry is chosen (the drawer closes on it). */
  onChoose?: (item: NavItem, current: boolean) => void;
  idPrefix: string;
}

function ItemLink({ item, companyId, active, onChoose, withIcon }: { item: NavItem; companyId: string; active: boolean; onChoose?: Props["onChoose"]; withIcon: boolean }) {
  const href = companyHref(companyId, item.to);
  return (
    <Link
      to={href}
      className="nav-link"
      aria-current={active ? "page" : undefined}
      title={item.label}
      onClick={() => onChoose?.(item, active)}
      {...prefetchHandlers(href)}
    >
      {withIcon && <NavIcon name={item.icon} />}
      <span className="nav-label">{item.label}</span>
    </Link>
  );
}

export const COMPACT_RAIL_QUERY = "(min-width: 1024px) and (max-width: 1279px)";

/** Whether the rail shows icons only (its groups are flyouts then). */
export function useCompactRail(): boolean {
  const query = typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(COMPACT_RAIL_QUERY) : null;
  const [compact, setCompact] = useState(() => query?.matches === true);
  useEffect(() => {
    if (!query) return;
    const onChange = () => setCompact(query.matches);
    onChange();
    query.addEventListener?.("change", onChange);
    return () => query.removeEventListener?.("change", onChange);
  }, [query?.media]); // eslint-disable-line react-hooks/exhaustive-deps
  return compact;
}

export function NavList(props: Props) {
  const compact = useCompactRail();
  return props.idPrefix === "rail" && compact ? <FlyoutNavList {...props} /> : <OpenGroupsNavList {...props} />;
}

// Icons-only rail: one group at a time opens as a flyout over the page and
// closes on a choice, a click elsewhere or Escape; nothing is remembered, so
// no group stays spread over the page.
function FlyoutNavList(props: Props) {
  const [flyout, setFlyout] = useState<string | null>(null);
  const ref = useRef<HTMLUListElement>(null);
  useEffect(() => {
    if (!flyout) return;
    const onDown = (e: PointerEvent | MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) setFlyout(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setFlyout(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [flyout]);
  return (
    <Entries
      {...props}
      listRef={ref}
      isOpen={(id) => flyout === id}
      toggle={(g) => setFlyout((f) => (f === g.id ? null : g.id))}
      onChoose={(item, current) => {
        setFlyout(null);
        props.onChoose?.(item, current);
      }}
    />
  );
}

function OpenGroupsNavList(props: Props) {
  const { activeGroupId } = props;
  const [open, setOpen] = useState<string[]>(readOpenGroups);

  // The group holding the current page opens by itself.
  useEffect(() => {
    if (!activeGroupId) return;
    setOpen((o) => {
      if (o.includes(activeGroupId)) return o;
      const next = [...o, activeGroupId];
      writeOpenGroups(next);
      return next;
    });
  }, [activeGroupId]);

  const toggle = (g: NavGroup) => {
    setOpen((o) => {
      const next = o.includes(g.id) ? o.filter((x) => x !== g.id) : [...o, g.id];
      writeOpenGroups(next);
      return next;
    });
  };
  return <Entries {...props} isOpen={(id) => open.includes(id)} toggle={toggle} />;
}

function Entries({
  tree,
  companyId,
  activeId,
  activeGroupId,
  onChoose,
  idPrefix,
  isOpen: openOf,
  toggle,
  listRef,
}: Props & { isOpen: (id: string) => boolean; toggle: (g: NavGroup) => void; listRef?: Ref<HTMLUListElement> }) {
  return (
    <ul className="nav-list" role="list" ref={listRef}>
      {tree.map((e) => {
        if (e.kind === "separator") {
          return (
            <li key={e.id} className="nav-separator" role="separator" aria-label={e.label}>
              <span>{e.label}</span>
            </li>
          );
        }
        if (e.kind === "item") {
          return (
            <li key={e.id} className="nav-entry">
              <ItemLink item={e} companyId={companyId} active={e.id === activeId} onChoose={onChoose} withIcon />
            </li>
          );
        }
        const isOpen = openOf(e.id);
        const panelId = idPrefix + "-group-" + e.id;
        return (
          <li key={e.id} className={"nav-entry nav-group" + (isOpen ? " is-open" : "") + (e.id === activeGroupId ? " is-active" : "")}>
            <button type="button" className="nav-link nav-group-toggle" aria-expanded={isOpen} aria-controls={panelId} title={e.label} onClick={() => toggle(e)}>
              <NavIcon name={e.icon} />
              <span className="nav-label">{e.label}</span>
              <ChevronDown className="nav-chevron" size={16} aria-hidden="true" />
            </button>
            <ul id={panelId} className="nav-sublist" role="list" hidden={!isOpen}>
              {e.items.map((i) => (
                <li key={i.id}>
                  <ItemLink item={i} companyId={companyId} active={i.id === activeId} onChoose={onChoose} withIcon={false} />
                </li>
              ))}
            </ul>
          </li>
        );
      })}
    </ul>
  );
}
