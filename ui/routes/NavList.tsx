// The navigation list shared by the side rail and the mobile drawer.
import { useEffect, useState } from "react";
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

export function NavList({ tree, companyId, activeId, activeGroupId, onChoose, idPrefix }: Props) {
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

  return (
    <ul className="nav-list" role="list">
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
        const isOpen = open.includes(e.id);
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
