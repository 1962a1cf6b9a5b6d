// The e-invoicing side of the document editor: the issue goes through the
// submission (its request id survives a cut connection), its failures are
// explained by the problem panels, and a linked company's document is held
// back before anything is sent when the national system would refuse it.
import { Link } from "react-router";
import { Dialog } from "../accounting/Dialog";
import { WriteError } from "../api/ErrorDisplays";
import { useCompany } from "../routes/company-context";
import type { InvoiceRecord } from "../sales/invoices-api";
import { CONFIRM_KEPT_AR, CONFIRM_TEXT_AR, CONFIRM_TITLE_AR, ISSUE_AND_SEND_AR, issueBlock, type EditorKind, type EditorLine, type IssueBlock } from "./editor";
import { JoFotaraProblemPanel, UnknownPanel, useNow } from "./ProblemPanels";
import type { JoFotaraProblem } from "./problems";
import { hasStoredUnknown, ORIGINAL_DRAFT_OK_AR, ORIGINAL_OPEN_AR, ORIGINAL_PENDING_BLOCK_AR, originalBlockedText, type EinvDocument } from "./rules";
import type { SubmitOutcome } from "./submit-machine";
import { ISSUE_FROM_FORM_CACHES, useJoFotaraSubmit } from "./useJoFotaraSubmit";
import "./einvoicing.css";

type Failure = Extract<SubmitOutcome, { ok: false }>;

export function useEditorEInvoicing(p: {
  kind: EditorKind;
  linked: boolean;
  /** The id the document has, or will have, on the server. */
  docId: string;
  existing?: InvoiceRecord | null;
  original?: InvoiceRecord | null;
  issuedEdit: boolean;
  lines: readonly EditorLine[];
}) {
  const { companyId, can } = useCompany();
  const submission = useJoFotaraSubmit(`invoices/${p.docId}/issue`, ISSUE_FROM_FORM_CACHES);
  const block = issueBlock({ linked: p.linked, kind: p.kind, issuedEdit: p.issuedEdit, lines: p.lines, original: p.original as EinvDocument | null });
  const last = submission.state.last;
  const failure: Failure | null = last && !last.ok ? last : null;
  const problem: JoFotaraProblem | null = failure?.problem ?? null;
  const waitUntil = problem?.kind === "rate_limited" || problem?.kind === "too_soon" ? failure!.at + problem.seconds * 1000 : 0;
  const now = useNow(waitUntil > Date.now());
  // An earlier attempt ended without an answer: only the guarded retry on the document's page may send it again.
  const storedUnknown = p.linked && !!p.existing && hasStoredUnknown(p.existing as unknown as EinvDocument);
  return {
    submission,
    block,
    /** The submission's failure behind the form's error, when that error is the issue's. */
    failureOf: (error: unknown): Failure | null => (failure && error !== null && failure.error === error ? failure : null),
    issueHidden: storedUnknown,
    issueDisabled: waitUntil > now || problem?.kind === "credentials_rejected",
    storedUnknown,
    documentLink: p.existing ? `/c/${companyId}/invoices/${p.existing.id}` : null,
    settingsLink: can("settings.jofotara") ? `/c/${companyId}/settings/jofotara` : null,
    companyId,
  };
}

export type EditorEInvoicing = ReturnType<typeof useEditorEInvoicing>;

function OriginalNotAccepted({ original, companyId }: { original: NonNullable<IssueBlock["original"]>; companyId: string }) {
  return (
    <div className="einv-panel einv-panel-wait" role="note">
      <p>{original.pending ? ORIGINAL_PENDING_BLOCK_AR : originalBlockedText(original.ref)}</p>
      <Link to={`/c/${companyId}/invoices/${original.id}`}>{ORIGINAL_OPEN_AR}</Link>
      <p className="acc-muted">{ORIGINAL_DRAFT_OK_AR}</p>
    </div>
  );
}

/**
 * The form's e-invoicing notes and the failure of its last press: the
 * problem panel when the issue failed with one of the system's answers,
 * else the ordinary save-error panel.
 */
export function EditorEInvoicingPanels({ einv, error, onRetry }: { einv: EditorEInvoicing; error: unknown; onRetry: () => void }) {
  const failure = einv.failureOf(error);
  return (
    <>
      {einv.block.original && <OriginalNotAccepted original={einv.block.original} companyId={einv.companyId} />}
      {einv.storedUnknown && (
        <UnknownPanel stored>
          {einv.documentLink && (
            <Link className="button" to={einv.documentLink}>
              العودة للفاتورة
            </Link>
          )}
        </UnknownPanel>
      )}
      {failure?.problem ? (
        <JoFotaraProblemPanel problem={failure.problem} error={failure.error} at={failure.at} settingsLink={einv.settingsLink} />
      ) : (
        <WriteError error={error} onRetry={onRetry} />
      )}
    </>
  );
}

export function IssueConfirmDialog({ onConfirm, onClose }: { onConfirm: () => void; onClose: () => void }) {
  return (
    <Dialog title={CONFIRM_TITLE_AR} onClose={onClose}>
      <p>{CONFIRM_TEXT_AR}</p>
      <p className="acc-muted">{CONFIRM_KEPT_AR}</p>
      <div className="inv-actions">
        <button type="button" className="button primary" data-autofocus onClick={onConfirm}>
          {ISSUE_AND_SEND_AR}
        </button>
      </div>
    </Dialog>
  );
}
