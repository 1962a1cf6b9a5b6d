// The line's product picker: the description field doubles as the search.
// Enter takes the exact match (asking the server once when the text was not
// searched yet), else the highlighted option; the last option is a manual line.
import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { formatMoney, formatQuantity } from "./money-format";
import { toAmount } from "./money";
import { exactPick, pickerOptions, productScore, PICK_LIMIT, type CatalogProduct } from "./product-match";
import { productSearch, salesKeys } from "./invoices-api";

export const MANUAL_LINE_AR = "سطر يدوي بدون صنف — لا يُخصم من المخزون";
export const PICKER_LABEL_AR = "اختر المنتج — ابحث بالاسم أو الرمز أو الباركود";

function useDebounced<T>(value: T, ms: number): T {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export function ProductPicker({
  companyId,
  value,
  screenProducts,
  onText,
  onPick,
  onManual,
  invalid,
  label,
  stock,
}: {
  companyId: string;
  value: string;
  screenProducts: readonly CatalogProduct[];
  onText: (text: string) => void;
  onPick: (p: CatalogProduct) => void;
  onManual: () => void;
  invalid?: boolean;
  label: string;
  /** The chosen warehouse's quantities, shown instead of the company's when set. */
  stock?: ReadonlyMap<string, number> | null;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const listId = useId();
  const asked = useDebounced(query.trim(), 300);
  const search = useQuery({
    queryKey: salesKeys.products(companyId, asked),
    queryFn: ({ signal }) => productSearch(companyId, asked, signal),
    enabled: open && asked !== "",
    staleTime: 60_000,
  });
  const catalog = query.trim() && search.data && asked === query.trim() ? search.data.data : screenProducts;
  const options = useMemo(() => pickerOptions(catalog, query, asked === query.trim() ? search.data?.exact_match : null), [catalog, query, asked, search.data]);
  const total = options.length + 1;
  const inputRef = useRef<HTMLInputElement>(null);
  const available = (p: CatalogProduct) => (stock ? (stock.get(p.id) ?? 0) : toAmount(p.warehouse_qty ?? p.stock_qty));

  const choose = (i: number) => {
    setOpen(false);
    if (i >= options.length) onManual();
    else onPick(options[i]);
  };

  const enter = async () => {
    const text = query.trim();
    if (!text) return choose(active);
    const searched = asked === text && search.data && !search.isFetching;
    if (!searched) {
      try {
        const page = await productSearch(companyId, text);
        const best = page.exact_match ?? exactPick(page.data, text) ?? [...page.data].sort((a, b) => productScore(b, text) - productScore(a, text))[0];
        if (best && productScore(best, text) > 0) {
          setOpen(false);
          onPick(best);
          return;
        }
      } catch {
        // The search failed: fall back to what is loaded.
      }
    }
    const exact = exactPick(catalog, text);
    if (exact) {
      setOpen(false);
      onPick(exact);
      return;
    }
    choose(active);
  };

  return (
    <div className="inv-picker">
      <input
        ref={inputRef}
        type="text"
        aria-label={label}
        placeholder={PICKER_LABEL_AR}
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-invalid={invalid || undefined}
        value={value}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onChange={(e) => {
          onText(e.target.value);
          setQuery(e.target.value);
          setActive(0);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setOpen(true);
            setActive((a) => (a + 1) % total);
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            setActive((a) => (a - 1 + total) % total);
          } else if (e.key === "Home" && open) {
            e.preventDefault();
            setActive(0);
          } else if (e.key === "End" && open) {
            e.preventDefault();
            setActive(total - 1);
          } else if (e.key === "Enter" && open && !(e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void enter();
          } else if (e.key === "Escape") setOpen(false);
        }}
      />
      {open && (
        <ul id={listId} role="listbox" aria-label="المنتجات">
          {options.map((p, i) => (
            <li
              key={p.id}
              role="option"
              aria-selected={i === active}
              onMouseDown={(e) => {
                e.preventDefault();
                choose(i);
              }}
            >
              <strong>{p.name_ar || p.name}</strong> <bdi className="num">{p.code}</bdi> <bdi className="num">{p.barcode}</bdi> · {formatMoney(p.price)}
              {p.track_stock ? (
                <span className={available(p) <= 0 ? " inv-red" : ""}> · المتوفر {formatQuantity(available(p))}</span>
              ) : p.is_service || p.type === "service" ? (
                " · خدمة"
              ) : null}
            </li>
          ))}
          {options.length === 0 && query.trim() && <li aria-disabled="true">لا يوجد منتج مطابق لـ «{query.trim()}».</li>}
          {options.length === 0 && !query.trim() && screenProducts.length === 0 && <li aria-disabled="true">لا توجد منتجات بعد — أضفها من صفحة المنتجات.</li>}
          {options.length >= PICK_LIMIT && <li aria-disabled="true">يُعرض أول 50 منتجاً — اكتب أكثر لتضييق البحث.</li>}
          <li
            role="option"
            aria-selected={active === options.length}
            onMouseDown={(e) => {
              e.preventDefault();
              choose(options.length);
            }}
          >
            {MANUAL_LINE_AR}
          </li>
        </ul>
      )}
    </div>
  );
}
