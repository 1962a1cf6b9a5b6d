// The export of a server list as one file: every row of the period, 200 a
// request following the cursor, up to 10,000.
import { apiGet } from "../../api/client";
import { companyPath, type QueryMap } from "../../api/query-string";
import { LIST_EXPORT_PAGE, readListForExport } from "../build-report";

export function readAll<Row>(companyId: string, path: string, filters: QueryMap) {
  return readListForExport<Row>((cursor) =>
    apiGet<{ data?: Row[]; rows?: Row[]; next_cursor?: string | null }>(companyPath(companyId, path), {
      query: { ...filters, limit: LIST_EXPORT_PAGE, cursor: cursor ?? undefined },
    }).then((a) => ({ data: a.data ?? a.rows ?? [], next_cursor: a.next_cursor ?? null })),
  );
}
