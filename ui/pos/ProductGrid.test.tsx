import { createRef } from "react";
import { render, screen, waitFor, fireEvent } from "@testing-library/react";
import { buildSearchIndex, pricingMode, type PosProduct } from "./cart";
import { ProductGrid } from "./ProductGrid";

// 300 products: "a…" ones first, then "b…" ones, so typing "b" replaces every card.
const products: PosProduct[] = Array.from({ length: 300 }, (_, i) => ({
  id: "p" + i,
  name: (i < 150 ? "a" : "b") + i,
  price: 1,
}));

describe("ProductGrid", () => {
  it("creates the first screenful of new cards at once and the rest just after, with the count exact", async () => {
    // A laid-out grid of 2 columns whose top is 100 px down a 768 px window: 18 cards show.
    const rect = vi.spyOn(Element.prototype, "getBoundingClientRect").mockReturnValue({ top: 100, height: 88 } as DOMRect);
    const style = vi.spyOn(window, "getComputedStyle").mockReturnValue({ gridTemplateColumns: "144px 144px" } as CSSStyleDeclaration);
    render(
      <ProductGrid
        searchRef={createRef()}
        searchIndex={buildSearchIndex(products)}
        categories={[]}
        onSearchEnter={() => false}
        mode={pricingMode(undefined)}
        canAdd
        onAdd={() => undefined}
        message={null}
        onClearMessage={() => undefined}
      />,
    );
    const cards = () => screen.getAllByRole("listitem");
    expect(cards()).toHaveLength(120);
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "b" } });
    expect(screen.getByText("عُرض 120 من 150 منتج")).toBeInTheDocument();
    expect(cards()).toHaveLength(18);
    expect(cards()[0]).toHaveTextContent("b150");
    await waitFor(() => expect(cards()).toHaveLength(120));
    expect(cards()[119]).toHaveTextContent("b269");
    rect.mockRestore();
    style.mockRestore();
  });
});

describe("ProductGrid empty states", () => {
  it.each([
    ["a search that matches nothing", products, "zzz", "لا يوجد منتج مطابق لهذا البحث. جرّب اسماً آخر أو امسح الباركود."],
    ["a company without products", [], "", "لا توجد منتجات بعد. أضف منتجاتك من «المنتجات والخدمات»."],
  ])("%s says so", (_n, list, query, text) => {
    render(
      <ProductGrid
        searchRef={createRef()}
        searchIndex={buildSearchIndex(list)}
        categories={[]}
        onSearchEnter={() => false}
        mode={pricingMode(undefined)}
        canAdd
        onAdd={() => undefined}
        message={null}
        onClearMessage={() => undefined}
      />,
    );
    if (query) fireEvent.change(screen.getByRole("searchbox"), { target: { value: query } });
    expect(screen.getByRole("note")).toHaveTextContent(text);
  });
});
