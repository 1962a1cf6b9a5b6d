// The customer or supplier of a line on a party account: a search of the
// company's customers or active suppliers, 20 per page, 30 shown.
import { useEffect, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { rowsOf } from "./api";
import type { PartyKind } from "./build-accounts";

interface Party {
  id: string;
  name: string;
  name_ar?: string | null;
}

export function PartyPicker({
  companyId,
  kind,
  value,
  name,
  onChange,
  label,
}: {
  companyId: string;
  kind: PartyKind;
  value: string | null;
  name: string | null;
  onChange: (id: string | null, name: string | null) => void;
  label: string;
}) {
  const [q, setQ] = useState("");
  const [debounced, setDebounced] = useState("");
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const t = setTimeout(() => setDebounced(q), 250);
    return () => clearTimeout(t);
  }, [q]);
  const path = kind === "customer" ? "customers" : "suppliers";
  const query = useQuery({
    queryKey: [path, companyId, "party-picker", debounced],
    queryFn: async ({ signal }) => {
      const filters = { q: debounced, limit: 20, ...(kind === "supplier" ? { active: "true" } : {}) };
      const first = await apiGet<{ next_cursor?: string | null }>(companyPath(companyId, path), { query: filters, signal });
      const rows = rowsOf<Party>(first);
      if (first.next_cursor && rows.length < 30) {
        const more = await apiGet(companyPath(companyId, path), { query: { ...filters, cursor: first.next_cursor }, signal });
        rows.push(...rowsOf<Party>(more));
      }
      return rows.slice(0, 30);
    },
    enabled: open,
    staleTime: 30_000,
  });
  return (
    <div className="acc-picker">
      <input
        type="text"
        aria-label={label}
        role="combobox"
        aria-expanded={open}
        value={open ? q : name ?? ""}
        placeholder={kind === "customer" ? "اختر العميل" : "اختر المورد"}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onChange={(e) => setQ(e.target.value)}
      />
      {open && (
        <ul role="listbox" className="acc-picker-list" aria-label={label}>
          {value && (
            <li role="option" aria-selected={false} onMouseDown={(e) => { e.preventDefault(); onChange(null, null); setOpen(false); }}>
              بلا {kind === "customer" ? "عميل" : "مورد"}
            </li>
          )}
          {(query.data ?? []).map((p) => (
            <li
              key={p.id}
              role="option"
              aria-selected={p.id === value}
              onMouseDown={(e) => {
                e.preventDefault();
                onChange(p.id, p.name_ar || p.name);
                setOpen(false);
                setQ("");
              }}
            >
              {p.name_ar || p.name}
            </li>
          ))}
          {query.isFetching && <li className="acc-muted" aria-busy="true">…</li>}
        </ul>
      )}
    </div>
  );
}
