// Building blocks of the report pages: a page frame with its period and
// export, a table given as columns, and readers of loosely shaped answers.
import { useRef, type ReactNode } from "react";
import { Link } from "react-router";
import { formatDate, todayAmman } from "../../lib/dates";
import { Amount } from "../../sales/Amount";
import { fils, toAmount } from "../../sales/money";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import type { PrintDocument } from "../../printing/document";
import type { ReportPeriod } from "../build-report";
import { PeriodControl, ReportError, ReportExport, ReportHead, usePeriod, useReport } from "../report-kit";
import "../accounting.css";

export type Obj = Record<string, unknown>;
export const obj = (v: unknown): Obj => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : {});
export const list = (v: unknown): Obj[] => (Array.isArray(v) ? (v as Obj[]) : []);
export const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
export const num = toAmount;

/** A money figure in a table: nought is "—", negatives red. */
export function Money({ value }: { value: unknown }) {
  const v = toAmount(value);
  if (fils(v) === 0) return <span className="acc-muted">—</span>;
  return <span className={v < 0 ? "rep-neg" : undefined}><Amount value={v} /></span>;
}

export const DateText = ({ value }: { value: unknown }) => <bdi className="num">{formatDate(text(value))}</bdi>;

export interface Column<R> {
  header: string;
  cell: (row: R) => ReactNode;
}

export function DataTable<R>({ label, columns, rows, foot, empty }: { label: string; columns: ReadonlyArray<Column<R>>; rows: readonly R[]; foot?: ReactNode[]; empty: string }) {
  if (!rows.length) return <p className="acc-empty">{empty}</p>;
  return (
    <table className="acc-table" aria-label={label}>
      <thead>
        <tr>{columns.map((c) => <th key={c.header}>{c.header}</th>)}</tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i}>{columns.map((c) => <td key={c.header}>{c.cell(r)}</td>)}</tr>
        ))}
      </tbody>
      {foot && (
        <tfoot>
          <tr className="acc-strong">{foot.map((f, i) => <td key={i}>{f}</td>)}</tr>
        </tfoot>
      )}
    </table>
  );
}

/** A link inside the company, or the plain text when there is nothing to open. */
export function To({ path, children }: { path: string | null | undefined; children: ReactNode }) {
  const { companyId } = useCompany();
  return path ? <Link to={`/c/${companyId}${path}`}>{children}</Link> : <>{children}</>;
}

/**
 * A report page on a period: title, period control, export of what the page
 * shows, the retry and too-large panels, previous figures kept (dimmed) while
 * the next period loads.
 */
export function PeriodReport<T>({
  title,
  name,
  defaultPeriod,
  query,
  description,
  children,
  controls,
}: {
  title: string;
  name: string;
  defaultPeriod: (today: string) => ReportPeriod;
  query?: Obj;
  description?: ReactNode;
  controls?: ReactNode;
  children: (data: T, period: ReportPeriod) => ReactNode;
}) {
  const { companyId } = useCompany();
  usePageTitle({ header: title, section: "التقارير" });
  const { period, setPeriod } = usePeriod(() => defaultPeriod(todayAmman()));
  const section = useRef<HTMLElement>(null);
  const q = useReport<T>(companyId, name, { ...period, ...(query as Record<string, string | undefined>) });
  return (
    <main className="acc-page">
      <ReportHead title={title} description={description}>
        <PeriodControl period={period} onChange={setPeriod} />
        {controls}
        <ReportExport title={title} section={section} disabled={!q.data} />
      </ReportHead>
      {q.isError && !q.data ? (
        <ReportError error={q.error} period={period} onPeriod={setPeriod} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : (
        <section ref={section} aria-label={title} className={q.isFetching ? "acc-loading" : undefined}>
          {children(q.data, period)}
        </section>
      )}
    </main>
  );
}

/** A report page without a period (as of today, or its own controls). */
export function PlainReport<T>({
  title,
  name,
  query,
  description,
  controls,
  printDoc,
  children,
}: {
  title: string;
  name: string;
  query?: Obj;
  description?: ReactNode;
  controls?: ReactNode;
  /** A page with its own printed form builds it from the answer. */
  printDoc?: (data: T) => Promise<PrintDocument<any>>;
  children: (data: T) => ReactNode;
}) {
  const { companyId } = useCompany();
  usePageTitle({ header: title, section: "التقارير" });
  const section = useRef<HTMLElement>(null);
  const q = useReport<T>(companyId, name, (query ?? {}) as Record<string, string | undefined>);
  return (
    <main className="acc-page">
      <ReportHead title={title} description={description}>
        {controls}
        <ReportExport title={title} section={section} printDoc={printDoc && q.data ? () => printDoc(q.data as T) : undefined} disabled={!q.data} />
      </ReportHead>
      {q.isError && !q.data ? (
        <ReportError error={q.error} onRetry={() => void q.refetch()} />
      ) : !q.data ? (
        <div className="screen-placeholder" aria-busy="true" />
      ) : (
        <section ref={section} aria-label={title} className={q.isFetching ? "acc-loading" : undefined}>
          {children(q.data)}
        </section>
      )}
    </main>
  );
}

export type FieldKind = "money" | "date" | "text" | "count" | "percent";
export type Field = [key: string, header: string, kind?: FieldKind];

function fieldCell(row: Obj, key: string, kind: FieldKind = "text"): ReactNode {
  const v = key.split(".").reduce<unknown>((o, k) => obj(o)[k], row);
  if (kind === "money") return <Money value={v} />;
  if (kind === "date") return <DateText value={v} />;
  if (kind === "percent") return <bdi className="num">{(Math.round(num(v) * 10) / 10).toFixed(1)}%</bdi>;
  if (kind === "count") return <bdi className="num">{text(v)}</bdi>;
  return text(v);
}

/** Rows of a report answer under the given fields; `link` opens a row's document. */
export function FieldTable({ label, rows, fields, empty, link, total }: { label: string; rows: Obj[]; fields: readonly Field[]; empty: string; link?: (r: Obj) => string | null; total?: boolean }) {
  const columns: Column<Obj>[] = fields.map(([key, header, kind], i) => ({
    header,
    cell: (r: Obj) => (i === 0 && link ? <To path={link(r)}>{fieldCell(r, key, kind)}</To> : fieldCell(r, key, kind)),
  }));
  const foot = total
    ? fields.map(([key, , kind], i) => (i === 0 ? "المجموع" : kind === "money" ? <Money value={rows.reduce((t, r) => t + fils(num(obj(r)[key])), 0) / 1000} /> : ""))
    : undefined;
  return <DataTable label={label} columns={columns} rows={rows} empty={empty} foot={foot} />;
}
