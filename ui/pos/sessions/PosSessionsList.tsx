// "الفترات": the current session's card, the session list with its filters
// and the open and close dialogs. `?action=open` or `?action=close` (from the
// cashier) opens the matching dialog at once.
import { useEffect, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { usePagedList } from "../../api/hooks";
import { LoadError } from "../../api/ErrorDisplays";
import { formatDate, formatTime, dateInAmman } from "../../lib/dates";
import { formatMoney } from "../../sales/money-format";
import { useCompany } from "../../routes/company-context";
import { usePageTitle } from "../../routes/page-title";
import { printBuilt } from "../../printing/print-html";
import { isDevicePrintError } from "../../printing/printing";
import { notify } from "../../boot/notices";
import { printContextQuery } from "../pos-api";
import { CloseSessionDialog } from "./CloseSessionDialog";
import { OpenSessionDialog } from "./OpenSessionDialog";
import { sessionReportDoc } from "./session-docs";
import { getCurrentSession } from "./sessions-api";
import { expectedCash, postingChip, sessionLabel, type PosSession } from "./session-model";
import "./sessions.css";

export function DifferenceCell({ value }: { value: number | null | undefined }) {
  if (value === null || value === undefined) return <>—</>;
  if (Math.abs(value) < 0.0005) return <span className="ps-ok">مطابق</span>;
  return (
    <bdi dir="ltr" className="ps-danger">
      {(value > 0 ? "+" : "") + formatMoney(value)}
    </bdi>
  );
}

export function ChipView({ chip }: { chip: { text: string; tone: string; title: string } }) {
  return (
    <span className={"ps-chip ps-chip-" + chip.tone} title={chip.title}>
      {chip.text}
    </span>
  );
}

export function PosSessionsList() {
  const ctx = useCompany();
  const { companyId } = ctx;
  usePageTitle({ header: "الفترات" });
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [dialog, setDialog] = useState<"open" | "close" | null>(null);
  // The session being closed stays with its dialog: once closed it is no longer current.
  const [closing, setClosing] = useState<PosSession | null>(null);
  const current = useQuery({ queryKey: ["pos", companyId, "pos/sessions/current"], queryFn: ({ signal }) => getCurrentSession(companyId, signal) });
  const context = useQuery(printContextQuery(companyId));
  const filters: Record<string, string> = {};
  for (const k of ["status", "from", "to"]) {
    const v = params.get(k);
    if (v) filters[k] = v;
  }
  const list = usePagedList<PosSession>("pos", companyId, "pos/sessions", { size: 25, filters });
  const session = current.data?.session ?? null;
  const link = (to: string) => `/c/${companyId}${to}`;

  useEffect(() => {
    const action = params.get("action");
    if (!action || !current.isSuccess) return;
    if (action === "open" && !session) setDialog("open");
    if (action === "close" && session) {
      setClosing(session);
      setDialog("close");
    }
    const next = new URLSearchParams(params);
    next.delete("action");
    setParams(next, { replace: true });
  }, [params, current.isSuccess, session, setParams]);

  const setFilter = (k: string, v: string) => {
    const next = new URLSearchParams(params);
    if (v) next.set(k, v);
    else next.delete(k);
    next.delete("page");
    setParams(next, { replace: true });
  };

  const printReport = (s: PosSession) =>
    printBuilt(sessionReportDoc(s, context.data)).catch((e) => notify(isDevicePrintError(e) ? e.message : "تعذّرت الطباعة — حاول مرة أخرى", "error"));

  const rows = list.rows;
  return (
    <main className="ps-page">
      <header className="ps-head">
        <h1>الفترات</h1>
        <div className="ps-row">
          {session ? (
            <>
              <Link className="button" to={link("/pos")}>
                افتح الكاشير
              </Link>
              <button
                type="button"
                className="button primary"
                onClick={() => {
                  setClosing(session);
                  setDialog("close");
                }}
              >
                إغلاق الفترة
              </button>
            </>
          ) : (
            <button type="button" className="button primary" onClick={() => setDialog("open")} disabled={!current.isSuccess}>
              فتح فترة
            </button>
          )}
        </div>
      </header>
      {session && (
        <section className="ps-current" aria-label="الفترة الحالية">
          <h2>{"فترة " + sessionLabel(session) + " مفتوحة"}</h2>
          <p>
            {session.cashier_name} · {formatDate(dateInAmman(session.opened_at))} <bdi dir="ltr">{formatTime(session.opened_at)}</bdi>
          </p>
          <dl>
            <div>
              <dt>المبيعات</dt>
              <dd>
                <bdi dir="ltr">{formatMoney(session.total_sales)}</bdi>
              </dd>
            </div>
            <div>
              <dt>نقد متوقع في الدرج</dt>
              <dd>
                <bdi dir="ltr">{formatMoney(expectedCash(session))}</bdi>
              </dd>
            </div>
            <div>
              <dt>بطاقة · CliQ</dt>
              <dd>
                <bdi dir="ltr">{formatMoney(session.total_card_in + session.total_cliq_in)}</bdi>
              </dd>
            </div>
          </dl>
        </section>
      )}
      <div className="ps-row" role="group" aria-label="تصفية">
        <label>
          الحالة{" "}
          <select value={params.get("status") ?? ""} onChange={(e) => setFilter("status", e.target.value)}>
            <option value="">الكل</option>
            <option value="open">مفتوحة</option>
            <option value="closed">مغلقة</option>
          </select>
        </label>
        <label>
          من <input type="date" value={params.get("from") ?? ""} onChange={(e) => setFilter("from", e.target.value)} />
        </label>
        <label>
          إلى <input type="date" value={params.get("to") ?? ""} onChange={(e) => setFilter("to", e.target.value)} />
        </label>
      </div>
      {list.isError && !rows.length ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : list.isSuccess && rows.length === 0 && !Object.keys(filters).length ? (
        <div className="ps-note">
          <strong>لا فترات بعد</strong>
          <p>افتح فترة برصيد الدرج لتبدأ البيع من الكاشير.</p>
        </div>
      ) : (
        <table className="ps-table">
          <thead>
            <tr>
              <th>الفترة</th>
              <th>الكاشير</th>
              <th>الحالة</th>
              <th>العمليات</th>
              <th>الترحيل</th>
              <th>الفرق</th>
              <th>المبيعات (د.أ)</th>
              <th>تقرير</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((s) => (
              <tr key={s.id} onClick={() => navigate(link("/pos/sessions/" + s.id))} style={{ cursor: "pointer" }}>
                <td>
                  <Link to={link("/pos/sessions/" + s.id)} onClick={(e) => e.stopPropagation()}>
                    {sessionLabel(s)}
                  </Link>
                  <div className="ps-muted">
                    {formatDate(dateInAmman(s.opened_at))} <bdi dir="ltr">{formatTime(s.opened_at)}</bdi>
                    {s.closed_at && (
                      <>
                        {" – "}
                        <bdi dir="ltr">{formatTime(s.closed_at)}</bdi>
                      </>
                    )}
                  </div>
                </td>
                <td>
                  {s.cashier_name}
                  <div className="ps-muted">{s.terminal_name}</div>
                </td>
                <td>{s.status === "open" ? "مفتوحة" : "مغلقة"}</td>
                <td>{s.transaction_count + s.refund_count}</td>
                <td>
                  <ChipView chip={postingChip(s.posting_mode, s.ledger)} />
                </td>
                <td>
                  <DifferenceCell value={s.difference} />
                </td>
                <td>
                  <bdi dir="ltr">{formatMoney(s.total_sales)}</bdi>
                </td>
                <td>
                  <button
                    type="button"
                    className="link-button"
                    title={"تقرير الفترة " + s.session_number}
                    onClick={(e) => {
                      e.stopPropagation();
                      void printReport(s);
                    }}
                  >
                    طباعة
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.info && (list.info.pages ?? 1) > 1 && (
        <div className="ps-row">
          <button type="button" className="button" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            السابق
          </button>
          <span>
            {list.page} / {list.info.pages}
          </span>
          <button type="button" className="button" disabled={!list.info.hasNext} onClick={() => list.setPage(list.page + 1)}>
            التالي
          </button>
        </div>
      )}
      {dialog === "open" && (
        <OpenSessionDialog
          companyId={companyId}
          onClose={() => setDialog(null)}
          onOpened={() => {
            setDialog(null);
            void current.refetch();
          }}
        />
      )}
      {dialog === "close" && closing && <CloseSessionDialog companyId={companyId} session={closing} onClose={() => setDialog(null)} />}
    </main>
  );
}
