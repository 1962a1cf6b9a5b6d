import type { KeyboardEvent, RefObject } from "react";
import { isSoldOut, lowStockText, unitShown, type PosProduct, type PricingMode } from "./cart";
import { Money } from "./Money";

export function ProductGrid({
  searchRef,
  query,
  onQuery,
  onSearchKeyDown,
  categories,
  category,
  onCategory,
  matches,
  shown,
  onMore,
  mode,
  canAdd,
  onAdd,
  message,
}: {
  searchRef: RefObject<HTMLInputElement | null>;
  query: string;
  onQuery: (q: string) => void;
  onSearchKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
  categories: string[];
  category: string;
  onCategory: (c: string) => void;
  matches: PosProduct[];
  shown: number;
  onMore: () => void;
  mode: PricingMode;
  canAdd: boolean;
  onAdd: (p: PosProduct) => void;
  message: string | null;
}) {
  const visible = matches.slice(0, shown);
  return (
    <section className="pos-grid-pane" aria-label="المنتجات">
      <input
        ref={searchRef}
        type="search"
        className="pos-search"
        aria-label="ابحث عن منتج أو امسح الباركود"
        placeholder="ابحث عن منتج أو امسح الباركود (F2)"
        value={query}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={onSearchKeyDown}
        autoComplete="off"
      />
      {message && (
        <p role="status" className="pos-search-msg">
          {message}
        </p>
      )}
      <div className="pos-categories" role="toolbar" aria-label="الفئات">
        {["", ...categories].map((c) => (
          <button
            key={c || "*"}
            type="button"
            aria-pressed={category === c}
            className={category === c ? "pos-chip pos-chip-on" : "pos-chip"}
            onClick={() => onCategory(c)}
          >
            {c || "الكل"}
          </button>
        ))}
      </div>
      <ul className="pos-products">
        {visible.map((p) => {
          const out = isSoldOut(p);
          const low = lowStockText(p);
          return (
            <li key={p.id}>
              <button
                type="button"
                className={out ? "pos-card pos-card-out" : "pos-card"}
                disabled={out || !canAdd}
                onClick={() => onAdd(p)}
                aria-label={(p.name_ar || p.name) + (out ? " — نفد" : "")}
              >
                <span className="pos-card-name">{p.name_ar || p.name}</span>
                <Money value={unitShown(p, mode)} />
                {out && <span className="pos-badge pos-badge-out">نفد</span>}
                {low && <span className="pos-badge">{low}</span>}
              </button>
            </li>
          );
        })}
      </ul>
      {matches.length > shown && (
        <div className="pos-more">
          <span className="pos-muted">
            عُرض {shown} من {matches.length} منتج
          </span>
          <button type="button" onClick={onMore}>
            عرض المزيد
          </button>
        </div>
      )}
    </section>
  );
}
