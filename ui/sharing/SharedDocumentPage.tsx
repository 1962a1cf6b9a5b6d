// A shared invoice, note or quote, opened without signing in: the document
// as a paper-like sheet, the company's card, printing and the PDF download.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";
import { useParams } from "react-router";
import { Wordmark } from "../boot/Wordmark";
import { downloadPublicPdf, PUBLIC_PDF_FAILED_AR } from "../printing/pdf/public-pdf";
import { qrBase64 } from "../printing/qr";
import { buildView, companyPhone, displayName, printPageRule, PublicError, readPublicDocument, ROLL_WIDTH_MM, type PublicDocument } from "./shared-document";
import "./shared-document.css";

type State = { kind: "loading" } | { kind: "failed"; error: PublicError } | { kind: "loaded"; record: PublicDocument };

// The height of a thermal sheet laid out at the roll's width, measured once it
// shows and again just before printing (fonts and the QR may have come since).
function useRollHeight(sheet: RefObject<HTMLElement | null>, thermal: boolean, changed: unknown): number | null {
  const [px, setPx] = useState<number | null>(null);
  useEffect(() => {
    if (!thermal) return;
    const measure = () => {
      const el = sheet.current;
      if (!el) return null;
      // As printed: the roll's width exactly (not the flex row's share of the screen).
      const { width, maxWidth, boxSizing, flex } = el.style;
      Object.assign(el.style, { width: ROLL_WIDTH_MM + "mm", maxWidth: "none", boxSizing: "border-box", flex: "none" });
      const h = el.scrollHeight;
      Object.assign(el.style, { width, maxWidth, boxSizing, flex });
      return h;
    };
    setPx(measure());
    const beforePrint = () => flushSync(() => setPx(measure()));
    window.addEventListener("beforeprint", beforePrint);
    return () => window.removeEventListener("beforeprint", beforePrint);
  }, [sheet, thermal, changed]);
  return thermal ? px : null;
}

function useMeta(active: boolean, title: string) {
  useEffect(() => {
    if (!active) return;
    const previous = document.title;
    document.title = title;
    const metas = [
      ["robots", "noindex, nofollow, noarchive"],
      ["referrer", "no-referrer"],
    ].map(([name, content]) => {
      const m = document.createElement("meta");
      m.name = name;
      m.content = content;
      m.setAttribute("data-public-doc", "");
      document.head.appendChild(m);
      return m;
    });
    return () => {
      document.title = previous;
      metas.forEach((m) => m.remove());
    };
  }, [active, title]);
}

function Countdown({ from, onRetry }: { from: number; onRetry: () => void }) {
  const [left, setLeft] = useState(from);
  useEffect(() => {
    if (left <= 0) return;
    const t = setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => clearTimeout(t);
  }, [left]);
  return (
    <button type="button" className="primary" disabled={left > 0} onClick={onRetry}>
      {left > 0 ? "أعد المحاولة بعد " + left + " ثانية" : "أعد المحاولة"}
    </button>
  );
}

export function SharedDocumentPage({ kind }: { kind: "invoice" | "quote" }) {
  const { token = "" } = useParams();
  const [state, setState] = useState<State>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [pdfBusy, setPdfBusy] = useState(false);
  const [pdfFailed, setPdfFailed] = useState(false);
  const busy = useRef(false);

  useEffect(() => {
    const ctrl = new AbortController();
    setState({ kind: "loading" });
    readPublicDocument(kind, token, ctrl.signal).then(
      (record) => setState({ kind: "loaded", record }),
      (e) => {
        if (ctrl.signal.aborted) return;
        setState({ kind: "failed", error: e instanceof PublicError ? e : new PublicError("unavailable") });
      },
    );
    return () => ctrl.abort();
  }, [kind, token, attempt]);

  const record = state.kind === "loaded" ? state.record : null;
  const view = useMemo(() => (record ? buildView(record) : null), [record]);
  useMeta(view !== null, view?.windowTitle ?? "");
  const sheet = useRef<HTMLElement>(null);
  const [qr, setQr] = useState<string | null>(null);
  const rollPx = useRollHeight(sheet, view?.thermal === true, qr);
  useEffect(() => {
    let live = true;
    setQr(null);
    if (view?.qrText) void qrBase64(view.qrText).then((b64) => live && setQr(b64));
    return () => {
      live = false;
    };
  }, [view?.qrText]);

  const download = useCallback(async () => {
    if (!record || !view || busy.current) return;
    busy.current = true;
    setPdfBusy(true);
    setPdfFailed(false);
    try {
      await downloadPublicPdf(record, view.fileName);
    } catch {
      setPdfFailed(true);
    } finally {
      busy.current = false;
      setPdfBusy(false);
    }
  }, [record, view]);

  if (state.kind !== "loaded" || !view || !record) {
    const retry = () => setAttempt((n) => n + 1);
    return (
      <div className="public-doc-page" dir="rtl">
        <header className="public-doc-bar">
          <Wordmark />
        </header>
        <main className="public-doc-state">
          {state.kind === "loading" && <div className="public-doc-placeholder" aria-busy="true" aria-label="جارٍ التحميل" />}
          {state.kind === "failed" && state.error.kind === "not_found" && (
            <>
              <h1>غير موجود</h1>
              <p>الرابط غير صحيح أو لم يعد متاحاً. تواصل مع الجهة التي أرسلته لك.</p>
            </>
          )}
          {state.kind === "failed" && state.error.kind === "rate_limited" && (
            <>
              <h1>طلبات كثيرة خلال وقت قصير</h1>
              <p>فتحت عدداً كبيراً من الروابط خلال دقيقة. انتظر قليلاً ثم أعد المحاولة.</p>
              <Countdown from={state.error.retryAfter ?? 30} onRetry={retry} />
            </>
          )}
          {state.kind === "failed" && state.error.kind === "unavailable" && (
            <>
              <h1>تعذّر تحميل المستند</h1>
              <p>تحقّق من اتصالك بالإنترنت ثم أعد المحاولة.</p>
              <button type="button" className="primary" onClick={retry}>
                أعد المحاولة
              </button>
            </>
          )}
        </main>
      </div>
    );
  }

  const company = record.company ?? {};
  const customer = record.customer;
  const name = displayName(company);
  const initial = name.replace(/^(مؤسسة|شركة|مكتب) /, "").replace(/^ال/, "").charAt(0);
  const address = company.address_ar || company.address || "";
  const contact = [address, company.phone ? "هاتف " + company.phone : "", company.email ?? ""].filter(Boolean).join(" · ");
  const phone = companyPhone(company.phone);
  return (
    <div className="public-doc-page" dir="rtl">
      <style>{printPageRule(view.thermal, rollPx)}</style>
      <header className="public-doc-bar">
        <Wordmark />
        <span className="chip">{view.title + (view.thermal ? " · حراري 80 مم" : "")}</span>
        <button type="button" onClick={() => window.print()}>
          طباعة
        </button>
        <button type="button" className="primary" aria-busy={pdfBusy} onClick={() => void download()}>
          تحميل PDF
        </button>
      </header>
      {pdfFailed && <p className="public-doc-error">{PUBLIC_PDF_FAILED_AR}</p>}
      <div className="public-doc-body">
        <article ref={sheet} className={"public-doc-sheet" + (view.thermal ? " thermal" : "")} aria-label={view.windowTitle}>
          <div className="sheet-head">
            <div>
              <div className="sheet-initial" aria-hidden="true">
                {initial}
              </div>
              <strong>{name}</strong>
              <p className="small">
                {contact}
                {company.tax_number ? (contact ? " · " : "") + "الرقم الضريبي " + company.tax_number : ""}
              </p>
            </div>
            <div className="sheet-title">
              <h1>{view.title}</h1>
              <p>{"رقم " + view.reference + " · " + view.issueDate}</p>
            </div>
          </div>
          <div className="sheet-boxes">
            <div>
              <span className="label">فاتورة إلى (العميل)</span>
              <strong>{customer ? customer.name_ar || customer.name : "عميل نقدي"}</strong>
              {customer && (
                <p className="small">
                  {[customer.address, customer.tax_number ? "الرقم الضريبي " + customer.tax_number : "", customer.phone ? "الهاتف " + customer.phone : ""]
                    .filter(Boolean)
                    .join(" · ")}
                </p>
              )}
            </div>
            {view.dateBox && (
              <div>
                <span className="label">{view.dateBox[0]}</span>
                <strong>{view.dateBox[1]}</strong>
              </div>
            )}
          </div>
          <table className="sheet-items">
            <thead>
              <tr>
                {view.columns.map((c) => (
                  <th key={c}>{c}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {view.rows.map((r, i) => (
                <tr key={i}>
                  <td>{r.text}</td>
                  <td className="num">{r.quantity}</td>
                  {r.cells.map((c, j) => (
                    <td key={j} className="num">
                      {c}
                    </td>
                  ))}
                  <td className="num">{r.amount}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <dl className="sheet-totals">
            {view.totals.map(([label, value]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd className="num">{value}</dd>
              </div>
            ))}
          </dl>
          {(view.note || view.qrText) && (
            <div className="sheet-note">
              {view.note && (
                <p>
                  <strong>{view.noteLabel}</strong> {view.note}
                </p>
              )}
              {qr && <img src={"data:image/png;base64," + qr} width={96} height={96} alt="رمز الاستجابة السريعة للفاتورة الوطنية" />}
              {view.approval && <p>✓ {view.approval}</p>}
            </div>
          )}
        </article>
        <aside className="public-doc-card" aria-label="بيانات الشركة">
          <h2>بيانات الشركة</h2>
          {company.logo_url ? (
            <img className="logo" src={company.logo_url} alt="شعار الشركة" referrerPolicy="no-referrer" />
          ) : (
            <div className="logo-letter">{name.charAt(0) || "C"}</div>
          )}
          <strong>{name}</strong>
          <p>{company.industry || "شركة مسجلة"}</p>
          {address && <p>{address}</p>}
          {phone && (
            <p>
              <bdi dir="ltr">{phone}</bdi>
            </p>
          )}
          {company.email && <p>{company.email}</p>}
          {phone && (
            <>
              <a className="button" href={"tel:" + String(company.phone).replace(/\s+/g, "")}>
                اتصال بالشركة
              </a>
              <a className="button" href={"https://wa.me/" + String(company.phone).replace(/\D/g, "")} target="_blank" rel="noreferrer">
                مراسلة واتساب
              </a>
            </>
          )}
        </aside>
      </div>
      <footer className="public-doc-footer">
        تم الإنشاء عبر{" "}
        <a href="https://kestrim.jo" target="_blank" rel="noreferrer">
          <strong>كسترم</strong>
        </a>{" "}
        لإدارة المبيعات والفوترة المعتمدة
      </footer>
    </div>
  );
}

export default SharedDocumentPage;
