// Pure paging rules of the lists.

export const PAGE_WINDOW_ROWS = 10_000;

export interface PageAnswer {
  rows: unknown[];
  total?: number;
  total_count?: number;
  total_pages?: number;
  next_cursor?: string | null;
  total_is_estimate?: boolean;
}

export function maxPages(size: number): number {
  return Math.max(1, Math.floor(PAGE_WINDOW_ROWS / Math.max(1, size)));
}

export function parsePage(raw: string | null | undefined): number {
  if (!raw || !/^\d+$/.test(raw)) return 1;
  return Math.max(1, parseInt(raw, 10));
}

export interface PageInfo {
  total: number | null;
  pages: number | null;
  hasNext: boolean;
  inWindow: boolean;
  estimate: boolean;
}

export function pageInfo(answer: PageAnswer, page: number, size: number): PageInfo {
  const rows = answer.rows?.length ?? 0;
  const windowPages = maxPages(size);
  const inWindow = page <= windowPages;
  let total: number | null =
    typeof answer.total === "number" ? answer.total : typeof answer.total_count === "number" ? answer.total_count : null;
  if (total === null && !answer.next_cursor && rows > 0) total = (page - 1) * size + rows;
  let pages: number | null = null;
  if (typeof answer.total_pages === "number") pages = Math.max(1, answer.total_pages);
  else if (total !== null) pages = Math.max(1, Math.ceil(total / size));
  const givenPages = typeof answer.total_pages === "number" || total !== null;
  const more = givenPages && pages !== null ? page < pages : !!answer.next_cursor;
  return { total, pages, hasNext: page < windowPages && more, inWindow, estimate: answer.total_is_estimate === true };
}

/** Rows of a list already in memory, paged with the same rules (no window). */
export function localPage<T>(all: readonly T[], page: number, size: number): { rows: T[]; pages: number } {
  const pages = Math.max(1, Math.ceil(all.length / size));
  return { rows: all.slice((page - 1) * size, page * size), pages };
}
