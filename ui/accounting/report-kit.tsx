// Pieces every report page shares: the report read, the period control, the
// "result too large" panel, key-figure cards that export, and the export menu
// (spreadsheet, CSV, print, PDF).
import { keepPreviousData, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useRef, useState, type ReactNode, type RefObject } from "react";
import { useSearchParams } from "react-router";
import { apiGet } from "../api/client";
import { errorText, isApiError, isTooLarge } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { cleanFilters, companyPath, type QueryMap } from "../api/query-string";
import { notify } from "../boot/notices";
import { config } from "../boot/config";
import { todayAmman } from "../lib/dates";
import { loadLogoDataUrl } from "../printing/logo";
import type { PrintDocument } from "../printing/document";
import { useCompany } from "../routes/company-context";
import { useDismiss } from "../routes/popover";
import {
  EXPORTED_AR,
  EXPORT_FAILED_AR,
  LIST_EXPORT_PAGE,
  LIST_EXPORT_TITLE_AR,
  listCsv,
  listExportMessage,
  readListForExport,
  type ExportColumn,
  NO_DATA_GIVEN_AR,
  NO_TABLE_ON_SCREEN_AR,
  PDF_DONE_AR,
  PERIOD_PRESETS,
  PERIOD_TOO_LONG_AR,
  PRINT_FAILED_AR,
  TOO_LARGE_TITLE_AR,
  downloadCsv,
  exportFileName,
  isEmptySnapshot,
  isValidPeriod,
  periodButtonLabel,
  periodFromParams,
  periodSubtitle,
  presetPeriod,
  reportData,
  reportDoc,
  shorterPresets,
  snapshotCsv,
  snapshotFromElement,
  snapshotSheets,
  tooLargeText,
  type ReportPeriod,
  type ReportSnapshot,
} from "./build-report";
import { downloadXlsx, type Sheet } from "./xlsx";
import type { VatPeriodGroup } from "../sales/vat-period";

/** Reports are read longer and kept while the next period loads. */
export function useReport<T>(companyId: string, name: string, query: QueryMap, enabled = true) {
  const q = cleanFilters(query);
  return useQuery({
    queryKey: ["reports", companyId, name, q],
    queryFn: ({ signal }) => apiGet<T>(companyPath(companyId, `reports/${name}`), { query: q, signal }),
    enabled,
    staleTime: 30_000,
    placeholderData: keepPreviousData,
  });
}

// ---------------------------------------------------------------------------
// Company print context

interface PrintContext {
  company?: Record<string, unknown> & { name?: string; name_ar?: string; currency?: string; tax_number?: string; logo_url?: string };
  print_settings?: Record<string, Record<string, unknown> | undefined>;
}

export async function printContext(qc: QueryClient, companyId: string): Promise<PrintContext> {
  return qc.fetchQuery({
    queryKey: ["settings", companyId, "settings/print-context", {}],
    queryFn: ({ signal }) => apiGet<PrintContext>(companyPath(companyId, "settings/print-context"), { signal }),
    staleTime: 5 * 60_000,
  });
}

/** The company as printed documents show it, its internal-document template and logo. */
export async function internalDocContext(qc: QueryClient, companyId: string, fallbackName: string) {
  const ctx = await printContext(qc, companyId).catch(() => ({}) as PrintContext);
  const template = { ...(ctx.print_settings?.receipt ?? ctx.print_settings?.invoice ?? {}) };
  const company = { name: fallbackName, ...(ctx.company ?? {}) } as Record<string, unknown> & { name: string; logo_url?: string; currency?: string; tax_number?: string };
  const logo = template.show_logo === false ? null : await loadLogoDataUrl(company.logo_url ?? null, config.apiUrl).catch(() => null);
  return { company: { ...company, logo_data_url: logo }, template, currency: (company.currency as string) || "JOD", printSettings: ctx.print_settings ?? {} };
}

export const companyName = (c: { name: string; name_ar?: string | null }) => c.name_ar || c.name;

// ---------------------------------------------------------------------------
// Period

/** The page's period from the address (`from`, `to`), else its default. */
export function usePeriod(fallback: () => ReportPeriod) {
  const [params, setParams] = useSearchParams();
  const period = periodFromParams(params, fallback());
  const setPeriod = (p: ReportPeriod) => {
    const next = new URLSearchParams(params);
    next.set("from", p.from);
    next.set("to", p.to);
    setParams(next, { replace: true });
  };
  return { period, setPeriod };
}

export function PeriodControl({ period, onChange }: { period: ReportPeriod; onChange: (p: ReportPeriod) => void }) {
  const today = todayAmman();
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState(period);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(open, box, () => setOpen(false));
  const tooLong = !!draft.from && !!draft.to && draft.from <= draft.to && draft.to <= today && !isValidPeriod(draft);
  const ok = isValidPeriod(draft) && draft.to <= today;
  return (
    <div className="rep-period" ref={box}>
      <button type="button" className="button" aria-expanded={open} aria-haspopup="dialog" onClick={() => { setDraft(period); setOpen(!open); }}>
        {periodButtonLabel(period, today)}
      </button>
      {open && (
        <div className="rep-period-pop" role="dialog" aria-label="الفترة">
          <div className="rep-presets">
            {PERIOD_PRESETS.map((p) => (
              <button key={p.key} type="button" className="button" onClick={() => { onChange(presetPeriod(p.key, today)); setOpen(false); }}>
                {p.label}
              </button>
            ))}
          </div>
          <fieldset>
            <legend>فترة مخصّصة · حتى سنة</legend>
            <label>
              من <input type="date" value={draft.from} max={today} onChange={(e) => setDraft({ ...draft, from: e.target.value })} />
            </label>
            <label>
              إلى <input type="date" value={draft.to} max={today} onChange={(e) => setDraft({ ...draft, to: e.target.value })} />
            </label>
            {tooLong && <p className="form-error">{PERIOD_TOO_LONG_AR}</p>}
            <button type="button" className="button primary" disabled={!ok} onClick={() => { onChange(draft); setOpen(false); }}>
              تطبيق
            </button>
          </fieldset>
        </div>
      )}
    </div>
  );
}

/** A failed report read: the shorter presets for a too-large answer, else the retry panel. */
export function ReportError({ error, period, onPeriod, onRetry }: { error: unknown; period?: ReportPeriod; onPeriod?: (p: ReportPeriod) => void; onRetry: () => void }) {
  if (isTooLarge(error) && period) {
    return (
      <section className="acc-note" role="alert">
        <h2>{TOO_LARGE_TITLE_AR}</h2>
        <p>{tooLargeText(period)}</p>
        <div className="rep-presets">
          {shorterPresets(period).map((p) => (
            <button key={p.key} type="button" className="button" onClick={() => onPeriod?.(p.period)}>
              {p.label}
            </button>
          ))}
        </div>
      </section>
    );
  }
  return <LoadError error={error} onRetry={onRetry} />;
}

export const isNotFound = (e: unknown) => isApiError(e) && e.status === 404;

// ---------------------------------------------------------------------------
// Key figures

/** A key figure; the export reads its label and value. */
export function Kpi({ label, children, note, tone }: { label: string; children: ReactNode; note?: ReactNode; tone?: "ok" | "warn" }) {
  return (
    <section className={"acc-card" + (tone ? ` rep-${tone}` : "")} aria-label={label} data-kpi="">
      <h2 data-kpi-label="">{label}</h2>
      <div data-kpi-value="">{children}</div>
      {note && <p className="acc-muted">{note}</p>}
    </section>
  );
}

// ---------------------------------------------------------------------------
// Export menu

export interface ExportSpec {
  title: string;
  subtitle?: string | null;
  /** The page's own snapshot; without it the section on screen is read. */
  snapshot?: () => ReportSnapshot;
  section?: RefObject<HTMLElement | null>;
  /** A page with its own spreadsheet layout (statements) gives its sheets and file name. */
  sheets?: () => { fileName: string; sheets: Sheet[] };
  /** A page with its own printed form gives its document. */
  printDoc?: () => Promise<PrintDocument<any>>;
  disabled?: boolean;
}

export function ReportExport(spec: ExportSpec) {
  const { companyId, company } = useCompany();
  const qc = useQueryClient();
  const [params] = useSearchParams();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const subtitle = spec.subtitle !== undefined ? spec.subtitle : periodSubtitle(params.get("from"), params.get("to"));

  const take = (): ReportSnapshot | null => {
    const snap = spec.snapshot ? spec.snapshot() : spec.section?.current ? snapshotFromElement(spec.section.current) : { kpis: [], tables: [] };
    if (isEmptySnapshot(snap)) {
      notify(spec.snapshot ? NO_DATA_GIVEN_AR : NO_TABLE_ON_SCREEN_AR, "info");
      return null;
    }
    return snap;
  };

  const act = async (kind: "xlsx" | "csv" | "print" | "pdf") => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      if (kind === "xlsx" && spec.sheets) {
        const { fileName, sheets } = spec.sheets();
        downloadXlsx(fileName, sheets);
        notify(EXPORTED_AR, "success");
        return;
      }
      if ((kind === "print" || kind === "pdf") && spec.printDoc) {
        const doc = await spec.printDoc();
        await output(kind, doc, spec.title);
        return;
      }
      const snap = take();
      if (!snap) return;
      if (kind === "xlsx") {
        downloadXlsx(exportFileName(spec.title, "xlsx"), snapshotSheets(spec.title, subtitle, snap));
        notify(EXPORTED_AR, "success");
      } else if (kind === "csv") {
        downloadCsv(exportFileName(spec.title, "csv"), snapshotCsv(snap));
        notify(EXPORTED_AR, "success");
      } else {
        const ctx = await internalDocContext(qc, companyId, companyName(company));
        const doc = reportDoc(reportData(spec.title, subtitle, snap, ctx.company), ctx.template) as unknown as PrintDocument<any>;
        await output(kind, doc, spec.title);
      }
    } catch (e) {
      const own = e instanceof Error && (e.name === "DevicePrintError" || e.name === "PdfError") ? e.message : null;
      notify(own ?? (kind === "print" ? PRINT_FAILED_AR : EXPORT_FAILED_AR), "error");
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const off = busy || !!spec.disabled;
  return (
    <div className="rep-export" role="group" aria-label="تصدير" title="Excel · CSV · طباعة · PDF">
      <button type="button" className="button" disabled={off} onClick={() => void act("xlsx")}>
        Excel (.xlsx)
      </button>
      <button type="button" className="button" disabled={off} onClick={() => void act("csv")}>
        CSV
      </button>
      <button type="button" className="button" disabled={off} onClick={() => void act("print")}>
        طباعة
      </button>
      <button type="button" className="button" disabled={off} onClick={() => void act("pdf")}>
        تنزيل PDF
      </button>
    </div>
  );
}

async function output(kind: "print" | "pdf", doc: PrintDocument<any>, title: string) {
  if (kind === "print") {
    const { printBuilt } = await import("../printing/print-html");
    await printBuilt(doc);
    return;
  }
  const { pdfBuilt } = await import("../printing/pdf/pdf");
  await pdfBuilt(doc, exportFileName(title, "pdf"));
  notify(PDF_DONE_AR, "success");
}

// ---------------------------------------------------------------------------
// Tabs kept in the address (the default tab is not written)

export function useTab<T extends string>(tabs: readonly T[], fallback: T): [T, (t: T) => void] {
  const [params, setParams] = useSearchParams();
  const raw = params.get("tab") as T | null;
  const tab = raw && tabs.includes(raw) ? raw : fallback;
  const set = (t: T) => {
    const next = new URLSearchParams(params);
    if (t === fallback) next.delete("tab");
    else next.set("tab", t);
    setParams(next, { replace: true });
  };
  return [tab, set];
}

export function Tabs<T extends string>({ tabs, value, onChange, label }: { tabs: ReadonlyArray<{ key: T; label: string }>; value: T; onChange: (t: T) => void; label: string }) {
  return (
    <div className="rep-tabs" role="tablist" aria-label={label}>
      {tabs.map((t) => (
        <button key={t.key} type="button" role="tab" aria-selected={value === t.key} className={"button" + (value === t.key ? " primary" : "")} onClick={() => onChange(t.key)}>
          {t.label}
        </button>
      ))}
    </div>
  );
}

export function ReportHead({ title, description, children }: { title: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <header className="acc-head">
      <div>
        <h1>{title}</h1>
        {description && <p className="acc-muted">{description}</p>}
      </div>
      <div className="acc-filters">{children}</div>
    </header>
  );
}

// ---------------------------------------------------------------------------
// List export ("تصدير"): the whole filtered list as CSV

export function ListExportButton<Row>({ title, path, filters, columns }: { title: string; path: string; filters: QueryMap; columns: ReadonlyArray<ExportColumn<Row>> }) {
  const { companyId } = useCompany();
  const [busy, setBusy] = useState(false);
  const run = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const { rows, truncated } = await readListForExport<Row>((cursor) =>
        apiGet<{ data?: Row[]; rows?: Row[]; next_cursor?: string | null }>(companyPath(companyId, path), {
          query: { ...cleanFilters(filters), limit: LIST_EXPORT_PAGE, cursor: cursor ?? undefined },
        }).then((a) => ({ data: a.data ?? a.rows ?? [], next_cursor: a.next_cursor ?? null })),
      );
      const m = listExportMessage(rows.length, truncated);
      if (rows.length) downloadCsv(exportFileName(title, "csv"), listCsv(columns, rows));
      notify(m.text, m.tone);
    } catch (e) {
      notify("تعذّر التصدير: " + errorText(e), "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <button type="button" className="button" title={LIST_EXPORT_TITLE_AR} disabled={busy} aria-busy={busy} onClick={() => void run()}>
      تصدير
    </button>
  );
}

/** The company's VAT period group from its tax settings ("odd" until known). */
export function useVatGroup(companyId: string): VatPeriodGroup {
  const q = useQuery({
    queryKey: ["settings", companyId, "settings/tax", {}],
    queryFn: ({ signal }) => apiGet<{ vat_period_group?: string }>(companyPath(companyId, "settings/tax"), { signal }),
    staleTime: 5 * 60_000,
  });
  return q.data?.vat_period_group === "even" ? "even" : "odd";
}
