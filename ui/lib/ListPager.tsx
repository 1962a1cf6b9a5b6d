// Previous / next buttons under a paged list, with the page number (and the
// page count when the server gives one).
export function ListPager({
  page,
  hasNext,
  pages,
  onPage,
  label = "الصفحات",
}: {
  page: number;
  hasNext: boolean;
  pages?: number | null;
  onPage: (page: number) => void;
  label?: string;
}) {
  return (
    <nav className="acc-pager" aria-label={label}>
      <button type="button" className="button" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        السابق
      </button>
      <span className="num">
        {page}
        {pages ? ` / ${pages}` : ""}
      </span>
      <button type="button" className="button" disabled={!hasNext} onClick={() => onPage(page + 1)}>
        التالي
      </button>
    </nav>
  );
}
