// The due schedule: outstanding cheques by due date over a period, received
// ones narrowed to those in hand or deposited when asked.
import { useRef } from "react";
import { useSearchParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Link } from "react-router";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { LoadError } from "../api/ErrorDisplays";
import { addDays, daysBetween, endOfMonth, formatDate, todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { usePageTitle } from "../routes/page-title";
import { Amount } from "../sales/Amount";
import { fils, fromFils } from "../sales/money";
import type { Cheque } from "../treasury/treasury-api";
import { stateText, type Direction } from "./cheque-state";
import { downloadXlsx } from "../accounting/xlsx";
import { exportFileName, snapshotFromElement, snapshotSheets } from "../accounting/build-report";
import "../accounting/accounting.css";
import "../sales/sales.css";

export const PRESETS = ["متأخرة", "7 أيام", "30 يوماً", "90 يوماً", "حتى آخر الشهر"] as const;
export type Preset = (typeof PRESETS)[number];

export function presetRange(preset: Preset, today: string): { from: string; to: string } {
  switch (preset) {
    case "متأخرة":
      return { from: addDays(today, -366), to: addDays(today, -1) };
    case "7 أيام":
      return { from: today, to: addDays(today, 6) };
    case "90 يوماً":
      return { from: today, to: addDays(today, 89) };
    case "حتى آخر الشهر":
      return { from: today, to: endOfMonth(today) };
    default:
      return { from: today, to: addDays(today, 29) };
  }
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The period from the address when both ends are dates in order, else the preset's (30 days by default). */
export function scheduleRange(from: string | null, to: string | null, preset: string | null, today: string): { from: string; to: string } {
  if (from && to && DATE.test(from) && DATE.test(to) && from <= to) return { from, to };
  return presetRange((PRESETS as readonly string[]).includes(preset ?? "") ? (preset as Preset) : "30 يوماً", today);
}

export interface ScheduleGroup {
  due_date: string;
  cheques: Cheque[];
  count: number;
  amount: number;
}

/** Each group keeps only the cheques of `status` (all when empty); counts and amounts recomputed, empty groups dropped. */
export function narrowSchedule(groups: readonly ScheduleGroup[], status: string): { groups: ScheduleGroup[]; count: number; amount: number } {
  const out: ScheduleGroup[] = [];
  let count = 0;
  let total = 0;
  for (const g of groups) {
    const cheques = status ? g.cheques.filter((c) => c.status === status) : g.cheques;
    if (!cheques.length) continue;
    const f = cheques.reduce((s, c) => s + fils(c.amount), 0);
    out.push({ ...g, cheques, count: cheques.length, amount: fromFils(f) });
    count += cheques.length;
    total += f;
  }
  return { groups: out, count, amount: fromFils(total) };
}

/** The schedule as the report export writes it: a summary sheet with the title and period, then the table. */
export function exportSchedule(root: Element, title: string, from: string, to: string): void {
  downloadXlsx(exportFileName(title, "xlsx"), snapshotSheets(title, formatDate(from) + " → " + formatDate(to), snapshotFromElement(root)));
}

export function ChequesSchedulePage() {
  const { companyId } = useCompany();
  const [params, setParams] = useSearchParams();
  const direction: Direction = params.get("dir") === "out" ? "out" : "in";
  const out = direction === "out";
  const title = out ? "جدول دفع الشيكات الصادرة" : "جدول تحصيل الشيكات الواردة";
  usePageTitle({ header: title, section: "الشيكات" });
  const today = todayAmman();
  const preset = params.get("period");
  const range = scheduleRange(params.get("from"), params.get("to"), preset, today);
  const status = out ? "" : ["in_hand", "deposited"].includes(params.get("status") ?? "") ? (params.get("status") as string) : "";
  const tooLong = (daysBetween(range.from, range.to) ?? 0) > 366;
  const q = useQuery({
    queryKey: ["cheques", companyId, "schedule", direction, range.from, range.to],
    queryFn: ({ signal }) => apiGet<{ groups: ScheduleGroup[] }>(companyPath(companyId, "cheques/schedule"), { query: { direction, from: range.from, to: range.to }, signal }),
    enabled: !tooLong,
  });
  const shown = narrowSchedule(q.data?.groups ?? [], status);
  const table = useRef<HTMLDivElement>(null);
  const set = (changes: Record<string, string>) => {
    const next = new URLSearchParams(params);
    for (const [k, v] of Object.entries(changes)) {
      if (v) next.set(k, v);
      else next.delete(k);
    }
    setParams(next, { replace: true });
  };
  const activePreset = params.get("from") && params.get("to") ? null : preset && (PRESETS as readonly string[]).includes(preset) ? preset : "30 يوماً";
  return (
    <main className="acc-page">
      <header className="acc-head">
        <h1>{title}</h1>
        <button type="button" className="button" onClick={() => window.print()}>
          طباعة
        </button>
        <button type="button" className="button" disabled={tooLong || !q.data} onClick={() => table.current && exportSchedule(table.current, title, range.from, range.to)}>
          تصدير
        </button>
      </header>
      <p className="acc-muted">{out ? "الشيكات الصادرة بانتظار الصرف، حسب تاريخ الاستحقاق." : "الشيكات في الحافظة والمودَعة بانتظار التحصيل، حسب تاريخ الاستحقاق."}</p>
      <nav className="inv-tabs" aria-label="الاتجاه">
        {(["in", "out"] as const).map((d) => (
          <button key={d} type="button" aria-pressed={direction === d} onClick={() => set({ dir: d === "out" ? "out" : "", status: "" })}>
            {d === "out" ? "صادرة" : "واردة"}
          </button>
        ))}
      </nav>
      <nav className="inv-tabs" aria-label="الفترة">
        {PRESETS.map((p) => (
          <button key={p} type="button" aria-pressed={activePreset === p} onClick={() => set({ period: p, from: "", to: "" })}>
            {p}
          </button>
        ))}
      </nav>
      {!out && (
        <select aria-label="الحالة" value={status} onChange={(e) => set({ status: e.target.value })}>
          <option value="">كل المفتوحة</option>
          <option value="in_hand">في الحافظة</option>
          <option value="deposited">مودَعة</option>
        </select>
      )}
      <p className="num">
        {formatDate(range.from)} → {formatDate(range.to)}
      </p>
      {tooLong ? (
        <p className="field-error" role="alert">
          الفترة أطول من 366 يوماً
        </p>
      ) : q.isError ? (
        <LoadError error={q.error} onRetry={() => void q.refetch()} />
      ) : (
        <div ref={table}>
          <table className="acc-table" aria-label={title}>
            <thead>
              <tr>
                <th>الاستحقاق</th>
                <th>رقم الشيك</th>
                <th>{out ? "المستفيد" : "الساحب"}</th>
                <th>الحالة</th>
                <th>المبلغ (د.أ)</th>
              </tr>
            </thead>
            {shown.groups.map((g) => (
              <tbody key={g.due_date}>
                {g.cheques.map((c) => (
                  <tr key={c.id}>
                    <td className="num">{formatDate(g.due_date)}</td>
                    <td>
                      <Link to={`/c/${companyId}/cheques/${c.id}`}>
                        <bdi className="num">{c.cheque_number}</bdi>
                      </Link>
                    </td>
                    <td>{c.party_name}</td>
                    <td>{stateText(direction, c.status)}</td>
                    <td>
                      <Amount value={c.amount} />
                    </td>
                  </tr>
                ))}
                <tr className="acc-subtotal">
                  <td colSpan={4}>
                    {formatDate(g.due_date)} · <bdi className="num">{g.count}</bdi>
                  </td>
                  <td>
                    <Amount value={g.amount} />
                  </td>
                </tr>
              </tbody>
            ))}
            <tfoot>
              <tr>
                <td colSpan={4}>
                  المجموع · <bdi className="num">{shown.count}</bdi>
                </td>
                <td>
                  <Amount value={shown.amount} />
                </td>
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </main>
  );
}

export default ChequesSchedulePage;
