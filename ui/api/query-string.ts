export type QueryValue = string | number | boolean | null | undefined;
export type QueryMap = Record<string, QueryValue>;

/** "?" and the pairs that carry a value; "" when none do. */
export function buildQuery(map?: QueryMap | null): string {
  if (!map) return "";
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(map)) {
    if (v === null || v === undefined || v === "") continue;
    params.append(k, String(v));
  }
  const s = params.toString();
  return s ? "?" + s : "";
}

/** The filters without empty entries, as sent and as put in query keys. */
export function cleanFilters(map?: QueryMap | null): QueryMap {
  const out: QueryMap = {};
  for (const [k, v] of Object.entries(map ?? {})) {
    if (v === null || v === undefined || v === "") continue;
    out[k] = v;
  }
  return out;
}

export function companyPath(companyId: string, resource: string): string {
  return "/v1/companies/" + encodeURIComponent(companyId) + "/" + resource.replace(/^\/+/, "");
}
