import { memo, type KeyboardEvent, type RefObject } from "react";
import { isSoldOut, lowStockText, unitShown, type PosProduct, type PricingMode } from "./cart";
import { Money } from "./Money";

const ProductCard = memo(function ProductCard({ p, mode, canAdd, onAdd }: { p: PosProduct; mode: PricingMode; canAdd: boolean; onAdd: (p: PosProduct) => void }) {
  const out = isSoldOut(p);
  const low = lowStockText(p);
  return (
    <li>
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
});

// Memoised: a cart change does not redraw up to 120 product cards.
export const ProductGrid = memo(function ProductGrid({
  searchRef,
  query,
  gridQuery,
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
  gridQuery: string;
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
    <section className="pos-grid-pane" aria-label="المنتجات" data-query={gridQuery}>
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
        {visible.map((p) => (
          <ProductCard key={p.id} p={p} mode={mode} canAdd={canAdd} onAdd={onAdd} />
        ))}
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
});
