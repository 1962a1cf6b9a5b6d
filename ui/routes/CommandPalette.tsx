// The command palette: local pages ranked by the Arabic matcher, then the
// server's records, then search shortcuts.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useQueries } from "@tanstack/react-query";
import { Search } from "lucide-react";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { formatMoney } from "../sales/money-format";
import { useCompany } from "./company-context";
import { companyHref, type NavEntry } from "./nav-tree";
import {
  localEntries,
  rankEntries,
  recordEntry,
  searchShortcuts,
  serverSearches,
  PALETTE_EMPTY_AR,
  PALETTE_SEARCH_DEBOUNCE_MS,
  PALETTE_SEARCH_MIN_CHARS,
  type PaletteEntry,
} from "./palette";
import { useFocusWhileOpen } from "./popover";
import { prefetchRoute } from "./prefetch";

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

function rowsOf(answer: unknown): Array<Record<string, unknown>> {
  const rows = Array.isArray(answer) ? answer : (answer as { rows?: unknown } | null)?.rows;
  return Array.isArray(rows) ? (rows as Array<Record<string, unknown>>) : [];
}

export function CommandPalette({ tree, onClose }: { tree: readonly NavEntry[]; onClose: () => void }) {
  const company = useCompany();
  const navigate = useNavigate();
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const listId = useId();

  const entries = useMemo(() => localEntries(tree, company), [tree, company]);
  const trimmed = query.trim();
  const debounced = useDebounced(trimmed, PALETTE_SEARCH_DEBOUNCE_MS);
  const searching = debounced.length >= PALETTE_SEARCH_MIN_CHARS;
  const resources = useMemo(() => serverSearches(company), [company]);

  const server = useQueries({
    queries: resources.map((resource) => ({
      queryKey: ["palette", company.companyId, resource, { q: debounced, limit: 3 }],
      queryFn: ({ signal }: { signal: AbortSignal }) =>
        apiGet(companyPath(company.companyId, resource), { query: { q: debounced, limit: 3 }, signal }),
      enabled: searching,
      staleTime: 30_000,
      retry: false,
    })),
  });

  // One entry per resource, so the list keeps its length between renders.
  const serverData = server.map((q) => q.data);
  const serverKey = JSON.stringify(serverData);
  const results: PaletteEntry[] = useMemo(() => {
    const local = rankEntries(entries, trimmed);
    const records: PaletteEntry[] = [];
    if (searching && debounced === trimmed) {
      resources.forEach((resource, i) => {
        for (const row of rowsOf(serverData[i])) records.push(recordEntry(resource, row, formatMoney));
      });
    }
    return [...local, ...records, ...searchShortcuts(trimmed, company)];
    // serverKey stands for the answers' contents.
  }, [entries, trimmed, debounced, searching, resources, company, serverKey]);

  useEffect(() => setIndex(0), [trimmed]);
  useFocusWhileOpen(() => input.current?.focus());

  const open = (e: PaletteEntry | undefined) => {
    if (!e) return;
    onClose();
    navigate(companyHref(company.companyId, e.to));
  };

  const active = results[Math.min(index, results.length - 1)];
  useEffect(() => {
    if (active) prefetchRoute(companyHref(company.companyId, active.to));
  }, [active, company.companyId]);

  return (
    <div className="palette-backdrop" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={dialog}
        className="palette"
        role="dialog"
        aria-modal="true"
        aria-label="بحث سريع"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          } else if (e.key === "ArrowDown" && results.length) {
            e.preventDefault();
            setIndex((i) => (i + 1) % results.length);
          } else if (e.key === "ArrowUp" && results.length) {
            e.preventDefault();
            setIndex((i) => (i - 1 + results.length) % results.length);
          } else if (e.key === "Enter") {
            e.preventDefault();
            open(active);
          } else if (e.key === "Tab") {
            // Focus stays in the search box; arrows move through the results.
            e.preventDefault();
          }
        }}
      >
        <div className="palette-input">
          <Search size={18} aria-hidden="true" />
          <input
            ref={input}
            type="search"
            role="combobox"
            aria-expanded="true"
            aria-controls={listId}
            aria-activedescendant={active ? listId + "-" + active.id : undefined}
            aria-label="ابحث عن صفحة أو فاتورة أو عميل أو منتج"
            placeholder="ابحث عن صفحة أو فاتورة أو عميل أو منتج…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            autoComplete="off"
          />
        </div>
        {results.length === 0 ? (
          <p className="palette-empty">{PALETTE_EMPTY_AR}</p>
        ) : (
          <ul id={listId} className="palette-list" role="listbox" aria-label="النتائج">
            {results.map((r, i) => (
              <li
                key={r.id + ":" + i}
                id={listId + "-" + r.id}
                role="option"
                aria-selected={i === index}
                className="palette-option"
                onPointerMove={() => setIndex(i)}
                onClick={() => open(r)}
              >
                <span className="palette-title">{r.title}</span>
                {r.subtitle && <span className="palette-subtitle">{r.subtitle}</span>}
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
