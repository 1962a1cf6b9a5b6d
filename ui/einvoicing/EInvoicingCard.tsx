// The e-invoicing side of the invoice page: the issue and resend actions as
// the national system needs them, the card "الفوترة الإلكترونية" with the
// document's state, its QR code and problem panels, the guarded retry, and
// linking a credit note to its original.
import { useEffect, useState } from "react";
import { Link, useNavigate } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { WriteError } from "../api/ErrorDisplays";
import { failed, saved } from "../api/notify";
import { notify } from "../boot/notices";
import { todayAmman } from "../lib/dates";
import { useCompany } from "../routes/company-context";
import { deriveInvoiceState } from "../sales/invoice-state";
import { salesKeys, type InvoiceRecord } from "../sales/invoices-api";
import { linkOriginal, useJoFotaraLinked, useOriginalInvoice } from "./jofotara-api";
import { OriginalInvoicePicker } from "./OriginalInvoicePicker";
import { busyPanel, CredentialsPanel, forbiddenPanel, GuardedRetry, RateLimitedPanel, RejectedPanel, UnknownPanel, useNow } from "./ProblemPanels";
import { REPLAYED_AR, SEND_INCOMPLETE_AR, SENT_AR, UNKNOWN_KINDS, type JoFotaraProblem } from "./problems";
import { QrCode, QR_PAGE_PX } from "./QrCode";
import {
  cardKind,
  cardText,
  draftText,
  hasStoredUnknown,
  isOwnerOrAdmin,
  LINK_ACTION_AR,
  linkedAndSentText,
  linkedNotSentText,
  needsLinking,
  ORIGINAL_DRAFT_OK_AR,
  ORIGINAL_OPEN_AR,
  ORIGINAL_PENDING_BLOCK_AR,
  originalAcceptance,
  originalBlockedText,
  resendOffered,
  retryDeadline,
  UNLINKED_AR,
  zeroPriceLines,
  zeroPriceMessage,
  type EinvDocument,
} from "./rules";
import type { SubmitOutcome } from "./submit-machine";
import { ISSUE_CACHES, RESEND_CACHES, useJoFotaraSubmit } from "./useJoFotaraSubmit";
import "./einvoicing.css";

type Failure = Extract<SubmitOutcome, { ok: false }>;

const PENDING_POLL_MS = 10_000;

const NO_INVOICE: InvoiceRecord = { id: "" };

/**
 * The e-invoicing controller of one invoice page: actions, their guards and
 * the last failure. Called before the invoice has loaded too (hooks run on
 * every render); it then does nothing.
 */
export function useInvoiceEInvoicing(loaded: InvoiceRecord | undefined) {
  const inv = loaded ?? NO_INVOICE;
  const ctx = useCompany();
  const { companyId } = ctx;
  const qc = useQueryClient();
  const linkedQ = useJoFotaraLinked(companyId);
  const linked = linkedQ.data?.linked === true;
  const doc = inv as unknown as EinvDocument;
  const v = deriveInvoiceState(inv, todayAmman());
  const issueS = useJoFotaraSubmit(`invoices/${inv.id}/issue`, ISSUE_CACHES);
  const resendS = useJoFotaraSubmit(`invoices/${inv.id}/jofotara/resend`, RESEND_CACHES);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [blockedNote, setBlockedNote] = useState<string | null>(null);
  const isCreditNote = inv.type === "credit_note";
  const original = useOriginalInvoice(companyId, linked && isCreditNote ? inv.original_invoice_id : null);

  useEffect(() => {
    setFailure(null);
    setBlockedNote(null);
  }, [inv.id]);

  const problem: JoFotaraProblem | null = failure?.problem ?? null;
  const storedUnknown = hasStoredUnknown(doc);
  const unknownPending = storedUnknown || (problem !== null && UNKNOWN_KINDS.has(problem.kind));
  const waitDeadline = problem && (problem.kind === "rate_limited" || problem.kind === "too_soon") ? failure!.at + problem.seconds * 1000 : 0;
  const now = useNow(waitDeadline > Date.now());
  const waiting = waitDeadline > now;
  const credentialsBlocked = problem?.kind === "credentials_rejected";
  const running = issueS.running || resendS.running;
  const zeroLines = linked ? zeroPriceLines(inv.lines) : [];
  const zeroText = zeroPriceMessage(zeroLines);
  const originalState = linked && isCreditNote && inv.original_invoice_id ? (original.data ? originalAcceptance(original.data) : null) : null;

  // A submitted document is still being processed: read it again until it settles.
  const pending = linked && v.einv === "pending" && inv.id !== "";
  useEffect(() => {
    if (!pending) return;
    const t = window.setInterval(() => void qc.invalidateQueries({ queryKey: salesKeys.invoice(companyId, inv.id) }), PENDING_POLL_MS);
    return () => window.clearInterval(t);
  }, [pending, qc, companyId, inv.id]);

  const isDraft = v.doc === "draft" || v.doc === "draft_numbered";
  const useResend = v.doc === "draft_numbered" && (v.einv === "rejected" || linked);
  const issueLabel = useResend ? "أعد الإرسال بالرقم نفسه" : linked ? "إصدار وإرسال" : "إصدار";

  /** What stops a submission before anything is sent, or null. */
  const preflight = (): string | null => {
    if (!linked) return null;
    if (zeroText) return zeroText;
    if (isCreditNote && inv.original_invoice_id && originalState !== "accepted") {
      return originalState === "pending" ? ORIGINAL_PENDING_BLOCK_AR : originalBlockedText(original.data?.invoice_reference ?? "");
    }
    return null;
  };

  const afterFailure = (out: Failure) => {
    setFailure(out);
    const kind = out.problem?.kind;
    if (kind && kind !== "disabled" && kind !== "forbidden") notify(SEND_INCOMPLETE_AR, "error");
  };

  const run = async (which: "issue" | "resend", retry?: { reason: string }): Promise<SubmitOutcome | null> => {
    if (inv.id === "") return null;
    const blocked = preflight();
    if (blocked) {
      setBlockedNote(blocked);
      notify(blocked, "error");
      return null;
    }
    setBlockedNote(null);
    const out = await (which === "issue" ? issueS : resendS).submit(retry);
    if (!out) return null;
    if (out.ok) {
      setFailure(null);
      if (which === "issue") saved("صدرت الفاتورة " + (out.answer.invoice_reference ?? v.ref) + (linked ? " وأُرسلت للفوترة الإلكترونية" : ""));
      else saved(out.answer.replayed ? REPLAYED_AR : SENT_AR);
    } else afterFailure(out);
    return out;
  };

  const actionsDisabled = running || waiting || credentialsBlocked;
  const guardedPath: "issue" | "resend" = v.doc === "draft" ? "issue" : "resend";

  const linkAndResend = async (originalId: string, originalRef: string) => {
    let ref = originalRef;
    try {
      const out = await linkOriginal(companyId, inv.id, originalId);
      ref = out?.original_ref ?? originalRef;
    } catch (e) {
      failed(e, "تعذّر ربط الإشعار");
      return false;
    }
    await qc.invalidateQueries({ queryKey: ["invoices", companyId] });
    const out = await resendS.submit();
    if (out?.ok) {
      setFailure(null);
      saved(linkedAndSentText(ref));
    } else {
      if (out) setFailure(out);
      notify(linkedNotSentText(ref), "error");
    }
    return true;
  };

  return {
    inv,
    doc,
    v,
    linked,
    linkedKnown: linkedQ.isSuccess,
    isDraft,
    issueLabel,
    /** The page's issue button: hidden after an unknown outcome, when only the guarded retry may send. */
    issueHidden: unknownPending,
    issueDisabled: actionsDisabled,
    issue: () => run(useResend ? "resend" : "issue"),
    resend: () => run("resend"),
    guardedRetry: (reason: string) => run(guardedPath, { reason }),
    linkAndResend,
    running,
    failure,
    problem,
    storedUnknown,
    unknownPending,
    waitDeadline,
    zeroText,
    blockedNote,
    originalState,
    originalRef: original.data?.invoice_reference ?? null,
    canLink: isOwnerOrAdmin(ctx.company.role),
    settingsLink: ctx.can("settings.jofotara") ? `/c/${companyId}/settings/jofotara` : null,
    companyId,
  };
}

export type InvoiceEInvoicing = ReturnType<typeof useInvoiceEInvoicing>;

/** The save-error panel above the page, for failures that are not e-invoicing problems. */
export function EInvoicingSaveError({ einv }: { einv: InvoiceEInvoicing }) {
  const f = einv.failure;
  if (!f) return null;
  if (f.problem && f.problem.kind !== "disabled") return null;
  return <WriteError error={f.error} title={einv.isDraft ? "تعذّر الإصدار" : "تعذّر الإرسال"} onRetry={() => void (einv.isDraft ? einv.issue() : einv.resend())} />;
}

/** The document's QR text, for the printed document. */
export function qrTextOf(inv: InvoiceRecord): string | null {
  const q = (inv as unknown as EinvDocument).jofotara?.qr_code;
  return typeof q === "string" && q !== "" ? q : null;
}

function ProblemArea({ einv }: { einv: InvoiceEInvoicing }) {
  const { problem, failure } = einv;
  const unknownKinds = problem && UNKNOWN_KINDS.has(problem.kind);
  if (einv.unknownPending && einv.linked !== false) {
    const fresh = problem?.kind === "unknown";
    const unknownAt = einv.doc.jofotara?.unknown_at ?? (fresh && failure ? new Date(failure.at).toISOString() : null);
    const tooSoon = problem?.kind === "too_soon" ? failure!.at + problem.seconds * 1000 : null;
    return (
      <>
        <UnknownPanel stored={!fresh}>
          <GuardedRetry
            key="guarded"
            unknownAt={unknownAt}
            tooSoonDeadline={tooSoon}
            deadline={retryDeadline(unknownAt, tooSoon)}
            warning={problem?.kind === "too_soon" ? problem.text : null}
            reasonError={problem?.kind === "reason_required" ? problem.text : null}
            running={einv.running}
            onRetry={(reason) => void einv.guardedRetry(reason)}
          />
        </UnknownPanel>
        {problem && !unknownKinds && <OtherProblem einv={einv} problem={problem} />}
      </>
    );
  }
  if (!problem) return null;
  return <OtherProblem einv={einv} problem={problem} />;
}

function OtherProblem({ einv, problem }: { einv: InvoiceEInvoicing; problem: JoFotaraProblem }) {
  switch (problem.kind) {
    case "rejected":
      return <RejectedPanel problem={problem} />;
    case "credentials_rejected":
      return <CredentialsPanel text={problem.text} error={einv.failure?.error} settingsLink={einv.settingsLink} />;
    case "rate_limited":
      return <RateLimitedPanel text={problem.text} deadline={einv.waitDeadline} />;
    case "forbidden":
      return forbiddenPanel(problem.text);
    case "busy":
      return busyPanel(problem.text);
    default:
      return null;
  }
}

export function EInvoicingCard({ einv }: { einv: InvoiceEInvoicing }) {
  const { inv, doc, v, linked, companyId } = einv;
  const navigate = useNavigate();
  const [picking, setPicking] = useState(false);
  const [linking, setLinking] = useState(false);
  if (!einv.linkedKnown) return null;
  const kind = cardKind(v, linked);
  const text = kind === "draft" ? draftText(linked) : cardText(kind, doc);
  const offerResend = resendOffered(v, linked, einv.unknownPending);
  const qr = kind === "accepted" ? doc.jofotara?.qr_code : null;
  const linkNeeded = linked && needsLinking(doc, v);
  const originalBlocked =
    linked && v.isCreditNote && v.doc !== "cancelled" && !v.posted && inv.original_invoice_id && einv.originalState && einv.originalState !== "accepted";
  return (
    <section className="acc-card einv-card" aria-labelledby="einv-card-title">
      <h2 id="einv-card-title">الفوترة الإلكترونية</h2>
      <p className={"einv-state einv-state-" + kind}>{text}</p>
      {kind === "accepted" && (
        <div className="einv-accepted">
          <QrCode text={qr} size={QR_PAGE_PX} />
          {doc.uuid && (
            <p className="acc-muted">
              UUID: <bdi className="num">{doc.uuid}</bdi>
            </p>
          )}
          {inv.can_credit_note && (
            <button type="button" className="button" onClick={() => navigate(`/c/${companyId}/invoices/${inv.id}/credit-note`)}>
              إصدار إشعار دائن
            </button>
          )}
        </div>
      )}
      {kind === "rejected" && inv.can_edit && (
        <button type="button" className="button" onClick={() => navigate(`/c/${companyId}/invoices/${inv.id}/edit`)}>
          أصلح وأعد الإرسال
        </button>
      )}
      {offerResend && (
        <button type="button" className="button primary" disabled={einv.issueDisabled || !!einv.zeroText} onClick={() => void einv.resend()}>
          إعادة الإرسال للفوترة
        </button>
      )}
      {linked && einv.zeroText && (
        <p className="field-error" role="note">
          {einv.zeroText}
        </p>
      )}
      {originalBlocked && (
        <div className="einv-panel einv-panel-wait" role="note">
          <p>{einv.originalState === "pending" ? ORIGINAL_PENDING_BLOCK_AR : originalBlockedText(einv.originalRef ?? "")}</p>
          <Link to={`/c/${companyId}/invoices/${inv.original_invoice_id}`}>{ORIGINAL_OPEN_AR}</Link>
          <p className="acc-muted">{ORIGINAL_DRAFT_OK_AR}</p>
        </div>
      )}
      {einv.blockedNote && !originalBlocked && (
        <p className="field-error" role="alert">
          {einv.blockedNote}
        </p>
      )}
      {linkNeeded && (
        <div className="einv-panel einv-panel-wait" role="note">
          <p>{UNLINKED_AR}</p>
          {einv.canLink && (
            <button type="button" className="button" disabled={einv.running || linking} onClick={() => setPicking(true)}>
              {LINK_ACTION_AR}
            </button>
          )}
        </div>
      )}
      <ProblemArea einv={einv} />
      {picking && (
        <OriginalInvoicePicker
          companyId={companyId}
          customerId={inv.customer_id ?? (inv.customer as { id?: string } | null | undefined)?.id ?? null}
          excludeId={inv.id}
          linked={linked}
          busy={linking}
          onClose={() => setPicking(false)}
          onPick={(row) => {
            setLinking(true);
            void einv.linkAndResend(row.id, row.invoice_reference ?? "").then((done) => {
              setLinking(false);
              if (done) setPicking(false);
            });
          }}
        />
      )}
    </section>
  );
}
