// The account picker of every journal line and report filter: a searchable
// list box over the chart (recent picks first), keyboard driven.
import { useId, useMemo, useRef, useState } from "react";
import { typeLabel } from "./balance-side";
import { HEADER_NOT_POSTABLE_AR, pickAccounts, rememberPicked, type Account } from "./build-accounts";

export function AccountPicker({
  accounts,
  value,
  onChange,
  label,
  includeInactive = false,
  disabled = false,
  exclude,
}: {
  accounts: readonly Account[];
  value: string | null;
  onChange: (account: Account | null) => void;
  label: string;
  includeInactive?: boolean;
  disabled?: boolean;
  exclude?: (a: Account) => boolean;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const listId = useId();
  const input = useRef<HTMLInputElement>(null);
  const chosen = accounts.find((a) => a.id === value) ?? null;
  const pool = useMemo(() => (exclude ? accounts.filter((a) => !exclude(a)) : accounts), [accounts, exclude]);
  const options = useMemo(() => (open ? pickAccounts(pool, query, { includeInactive }) : []), [open, pool, query, includeInactive]);
  // With a value chosen, the first option clears it.
  const clearOffset = chosen ? 1 : 0;
  const count = options.length + clearOffset;

  const choose = (index: number) => {
    if (chosen && index === 0) {
      onChange(null);
    } else {
      const o = options[index - clearOffset];
      if (!o || o.account.is_header) return;
      rememberPicked(o.account);
      onChange(o.account);
    }
    setOpen(false);
    setQuery("");
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      if (!open) setOpen(true);
      else setActive((i) => Math.min(count - 1, i + 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setActive((i) => Math.max(0, i - 1));
    } else if (e.key === "Home" && open) {
      e.preventDefault();
      setActive(0);
    } else if (e.key === "End" && open) {
      e.preventDefault();
      setActive(Math.max(0, count - 1));
    } else if (e.key === "Enter" && open) {
      e.preventDefault();
      choose(active);
    } else if (e.key === "Escape" && open) {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      setQuery("");
    }
  };

  const shown = open ? query : chosen ? `${chosen.code} ${chosen.name}` : "";
  return (
    <div className="acc-picker">
      <input
        ref={input}
        type="text"
        role="combobox"
        aria-label={label}
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open && count ? `${listId}-${active}` : undefined}
        disabled={disabled}
        value={shown}
        placeholder="ابحث بالرمز أو الاسم"
        onFocus={() => {
          setOpen(true);
          setActive(0);
        }}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onChange={(e) => {
          setQuery(e.target.value);
          setActive(0);
          setOpen(true);
        }}
        onKeyDown={onKey}
      />
      {open && (
        <ul id={listId} role="listbox" className="acc-picker-list" aria-label={label}>
          {chosen && (
            <li id={`${listId}-0`} role="option" aria-selected={active === 0} className={active === 0 ? "active" : ""} onMouseDown={(e) => { e.preventDefault(); choose(0); }}>
              بلا حساب
            </li>
          )}
          {options.map((o, i) => {
            const idx = i + clearOffset;
            const a = o.account;
            return (
              <li
                key={a.id}
                id={`${listId}-${idx}`}
                role="option"
                aria-selected={active === idx}
                aria-disabled={a.is_header || undefined}
                title={a.is_header ? HEADER_NOT_POSTABLE_AR : undefined}
                className={[active === idx ? "active" : "", a.is_header ? "header" : ""].join(" ")}
                onMouseDown={(e) => {
                  e.preventDefault();
                  choose(idx);
                }}
              >
                <bdi className="num">{a.code}</bdi> {a.name}
                {o.recent && <span className="acc-chip">مستخدم مؤخراً</span>}
                {!a.is_active && <span className="acc-chip acc-chip-muted">غير نشط</span>}
                <span className="acc-muted"> {typeLabel(a.account_type)}</span>
              </li>
            );
          })}
          {options.length === 0 && <li className="acc-muted">لا نتائج</li>}
        </ul>
      )}
    </div>
  );
}
