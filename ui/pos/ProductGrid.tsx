import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { SCAN_GAP_MS, createBurstDetector, isPrintableKey } from "./barcode";
import { GRID_PAGE, filterProducts, isSoldOut, lowStockText, unitShown, type PosProduct, type PricingMode, type SearchEntry } from "./cart";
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

// How many cards fill the grid's visible part: its columns times the rows
// from its top to the bottom of the window; 0 where nothing is laid out
// (no grid columns), which shows every card at once.
function firstScreen(list: HTMLElement): number {
  const top = list.getBoundingClientRect().top;
  const columns = getComputedStyle(list).gridTemplateColumns.split(" ").filter(Boolean).length;
  const card = list.firstElementChild?.getBoundingClientRect().height || 88;
  const rows = Math.ceil(Math.max(0, window.innerHeight - top) / card) + 1;
  return columns * rows;
}

export const SEARCH_EMPTY_AR = "لا يوجد منتج مطابق لهذا البحث. جرّب اسماً آخر أو امسح الباركود.";
export const NO_PRODUCTS_AR = "لا توجد منتجات بعد. أضف منتجاتك من «المنتجات والخدمات».";
export const CATALOGUE_LOADING_AR = "جارٍ تحميل المنتجات… يمكنك المسح أو البحث الآن.";

// What Enter in the search box did: the cashier page decides (code match,
// the filtered products), the grid clears its search when told to, also when
// the answer comes later (a look-up on the server) and the text is unchanged.
export type SearchEnter = (text: string, scanned: boolean, filtered: () => PosProduct[]) => boolean | Promise<boolean>;

// The grid owns the search text, the category and the page size, so a
// keystroke redraws the grid alone, not the whole till; memoised, so a cart
// change does not redraw up to 120 product cards.
export const ProductGrid = memo(function ProductGrid({
  searchRef,
  searchIndex,
  catalogueLoading = false,
  categories,
  onSearchEnter,
  mode,
  canAdd,
  onAdd,
  message,
  onClearMessage,
}: {
  searchRef: RefObject<HTMLInputElement | null>;
  searchIndex: readonly SearchEntry[];
  /** The catalogue is still on its way: no cards yet, scans still work. */
  catalogueLoading?: boolean;
  categories: string[];
  onSearchEnter: SearchEnter;
  mode: PricingMode;
  canAdd: boolean;
  onAdd: (p: PosProduct) => void;
  message: string | null;
  onClearMessage: () => void;
}) {
  const [query, setQueryText] = useState("");
  // The grid follows the search text at once when a person types; keys of a
  // scanner burst (under 80 ms apart) update it only once the burst pauses,
  // so a scan does not redraw the grid for every digit and back.
  const [gridQuery, setGridQuery] = useState("");
  const [category, setCategory] = useState("");
  const [shown, setShown] = useState(GRID_PAGE);
  const gridTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const lastKeyAt = useRef(-Infinity);
  const inBurst = useRef(false);
  const detector = useRef(createBurstDetector());
  useEffect(() => () => clearTimeout(gridTimer.current), []);

  const setQuery = (q: string) => {
    setQueryText(q);
    clearTimeout(gridTimer.current);
    if (inBurst.current && q !== "") gridTimer.current = setTimeout(() => setGridQuery(q), SCAN_GAP_MS + 1);
    else setGridQuery(q);
  };

  const matches = useMemo(() => filterProducts(searchIndex, gridQuery, category), [searchIndex, gridQuery, category]);
  const visible = useMemo(() => matches.slice(0, shown), [matches, shown]);

  // Creating about 100 new cards is most of a keystroke's cost: the cards a
  // screen shows are created at once, the others that are not there yet just
  // after the frame that shows them. Cards already there stay.
  const listRef = useRef<HTMLUListElement>(null);
  const screenCards = useRef(0);
  const mounted = useRef<ReadonlySet<string>>(new Set());
  const [filled, setFilled] = useState<readonly PosProduct[] | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      if (listRef.current) screenCards.current = firstScreen(listRef.current);
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, []);
  const cards = useMemo(() => {
    const head = screenCards.current;
    const m = mounted.current;
    if (filled === visible || head === 0 || visible.slice(head).every((p) => m.has(p.id))) return visible;
    return visible.filter((p, i) => i < head || m.has(p.id));
  }, [visible, filled]);
  useEffect(() => {
    mounted.current = new Set(cards.map((p) => p.id));
    if (cards === visible) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setFilled(visible));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [cards, visible]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    const now = performance.now();
    if (e.key === "Enter") {
      e.preventDefault();
      const scanned = detector.current.enter(now) !== null;
      const text = e.currentTarget.value;
      const filtered = () => (text === gridQuery ? matches : filterProducts(searchIndex, text, category));
      const clear = onSearchEnter(text, scanned, filtered);
      if (clear === true) setQuery("");
      else if (clear) {
        const box = e.currentTarget;
        void clear.then((yes) => {
          if (yes && box.value === text) setQuery("");
        });
      }
      return;
    }
    if (isPrintableKey(e)) {
      detector.current.key(e.key, now);
      inBurst.current = now - lastKeyAt.current <= SCAN_GAP_MS;
      lastKeyAt.current = now;
    } else inBurst.current = false;
  };

  return (
    <section className="pos-grid-pane" aria-label="المنتجات" data-query={gridQuery}>
      <input
        ref={searchRef}
        type="search"
        className="pos-search"
        aria-label="ابحث عن منتج أو امسح الباركود"
        placeholder="ابحث عن منتج أو امسح الباركود (F2)"
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setShown(GRID_PAGE);
          if (message !== null) onClearMessage();
        }}
        onKeyDown={onKeyDown}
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
            onClick={() => {
              setCategory(c);
              setShown(GRID_PAGE);
            }}
          >
            {c || "الكل"}
          </button>
        ))}
      </div>
      {matches.length === 0 && (
        <p className="pos-empty" role="note" aria-busy={catalogueLoading || undefined}>
          {catalogueLoading ? CATALOGUE_LOADING_AR : searchIndex.length === 0 ? NO_PRODUCTS_AR : SEARCH_EMPTY_AR}
        </p>
      )}
      <ul className="pos-products" ref={listRef}>
        {cards.map((p) => (
          <ProductCard key={p.id} p={p} mode={mode} canAdd={canAdd} onAdd={onAdd} />
        ))}
      </ul>
      {matches.length > shown && (
        <div className="pos-more">
          <span className="pos-muted">
            عُرض {shown} من {matches.length} منتج
          </span>
          <button type="button" onClick={() => setShown((n) => n + GRID_PAGE)}>
            عرض المزيد
          </button>
        </div>
      )}
    </section>
  );
});
