// Inventory endpoints: products, warehouses, stock levels, valuation, counts,
// transfers and movements, with their query keys.
import { queryOptions } from "@tanstack/react-query";
import { apiGet, apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import type { InvProduct, StockLevel, Warehouse } from "./count";

export const inventoryKeys = {
  products: (c: string) => ["products", c] as const,
  productList: (c: string, q: string, services: boolean) => ["products", c, "list", { q, services }] as const,
  product: (c: string, id: string) => ["products", c, "detail", id] as const,
  warehouses: (c: string) => ["warehouses", c] as const,
  stock: (c: string, warehouseId: string) => ["stock", c, warehouseId] as const,
  movements: (c: string) => ["stock", c, "movements"] as const,
  valuation: (c: string, warehouseId: string) => ["reports", c, "inventory-valuation", warehouseId] as const,
  settings: (c: string) => ["settings", c, "settings/company", {}] as const,
};

type Cursor<T> = { data?: T[]; rows?: T[]; next_cursor?: string | null };

export async function searchProducts(companyId: string, q: string, signal?: AbortSignal): Promise<InvProduct[]> {
  const page = await apiGet<Cursor<InvProduct>>(companyPath(companyId, "products"), { query: { q, active: "true", limit: 50 }, signal });
  return page.data ?? page.rows ?? [];
}

/** The whole product list, page by page. */
export async function allProducts(companyId: string, signal?: AbortSignal): Promise<InvProduct[]> {
  const out: InvProduct[] = [];
  let cursor: string | null | undefined;
  for (let i = 0; i < 200; i++) {
    const page = await apiGet<Cursor<InvProduct>>(companyPath(companyId, "products"), { query: { limit: 100, cursor: cursor ?? undefined }, signal });
    out.push(...(page.data ?? page.rows ?? []));
    cursor = page.next_cursor;
    if (!cursor) break;
  }
  return out;
}

export const allProductsQuery = (companyId: string) =>
  queryOptions({ queryKey: inventoryKeys.products(companyId), queryFn: ({ signal }) => allProducts(companyId, signal), staleTime: 60_000 });

export const warehousesQuery = (companyId: string) =>
  queryOptions({
    queryKey: inventoryKeys.warehouses(companyId),
    queryFn: async ({ signal }) => (await apiGet<{ data: Warehouse[] }>(companyPath(companyId, "warehouses"), { signal })).data ?? [],
    staleTime: 60_000,
  });

export const stockQuery = (companyId: string, warehouseId: string) =>
  queryOptions({
    queryKey: inventoryKeys.stock(companyId, warehouseId),
    queryFn: async ({ signal }) => {
      const r = await apiGet<{ data?: StockLevel[] } | StockLevel[]>(companyPath(companyId, "stock-levels"), { query: { warehouse_id: warehouseId }, signal });
      return Array.isArray(r) ? r : r.data ?? [];
    },
    staleTime: 30_000,
  });

export type ValuationRow = { product?: { id?: string; cost?: number | null }; quantity?: number };

export const valuationQuery = (companyId: string, warehouseId: string) =>
  queryOptions({
    queryKey: inventoryKeys.valuation(companyId, warehouseId),
    queryFn: async ({ signal }) =>
      (await apiGet<{ rows?: ValuationRow[] }>(companyPath(companyId, "reports/inventory-valuation"), { query: { warehouse_id: warehouseId }, signal })).rows ?? [],
    staleTime: 60_000,
  });

export type Movement = { product_name?: string; product_name_ar?: string; product_code?: string; warehouse_name?: string; quantity: number; kind: string; created_at: string };

export const movementsQuery = (companyId: string) =>
  queryOptions({
    queryKey: inventoryKeys.movements(companyId),
    queryFn: async ({ signal }) => (await apiGet<{ data: Movement[] }>(companyPath(companyId, "inventory/movements"), { signal })).data ?? [],
  });

export const companySettingsQuery = (companyId: string) =>
  queryOptions({
    queryKey: inventoryKeys.settings(companyId),
    queryFn: ({ signal }) => apiGet<Record<string, unknown>>(companyPath(companyId, "settings/company"), { signal }),
    staleTime: 5 * 60_000,
  });

export function postCount(companyId: string, body: unknown) {
  return apiSend<{ adjusted_lines: number }>("POST", companyPath(companyId, "inventory/counts"), body);
}

export function postTransfer(companyId: string, body: unknown) {
  return apiSend("POST", companyPath(companyId, "inventory/transfers"), body);
}

export function makeBarcode(companyId: string, productId: string) {
  return apiSend<InvProduct>("POST", companyPath(companyId, "products/" + productId + "/barcode"), {});
}

export function saveProduct(companyId: string, id: string | null, body: Record<string, unknown>) {
  return id ? apiSend<InvProduct>("PATCH", companyPath(companyId, "products/" + id), body) : apiSend<InvProduct>("POST", companyPath(companyId, "products"), body);
}
