// The panels under the e-invoicing card (and in the forms) that explain a
// failed submission, and the guarded retry after an unknown outcome.
import { useEffect, useId, useState } from "react";
import { Link } from "react-router";
import { SupportCode, WriteError } from "../api/ErrorDisplays";
import {
  BUSY_TITLE_AR,
  CREDENTIALS_ASK_AR,
  CREDENTIALS_OPEN_AR,
  CREDENTIALS_TEXT_AR,
  CREDENTIALS_TITLE_AR,
  FORBIDDEN_TITLE_AR,
  formatCountdown,
  NO_REASON_AR,
  RATE_READY_AR,
  RATE_TITLE_AR,
  REJECTED_KEPT_AR,
  REJECTED_TITLE_AR,
  UNKNOWN_NOW_AR,
  UNKNOWN_STORED_AR,
  UNKNOWN_TITLE_AR,
  type JoFotaraProblem,
} from "./problems";
import { canGuardedRetry, REASON_MAX, retryReasonError } from "./rules";

/** The time now, ticking each second while `active`. */
export function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const t = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(t);
  }, [active]);
  return now;
}

function Panel({ title, children, tone = "bad" }: { title: string; children: React.ReactNode; tone?: "bad" | "wait" }) {
  const id = useId();
  return (
    <section className={"einv-panel einv-panel-" + tone} role="alert" aria-labelledby={id}>
      <h3 id={id}>{title}</h3>
      {children}
    </section>
  );
}

function RequestId({ id }: { id: string | null }) {
  if (!id) return null;
  return (
    <p className="acc-muted">
      رقم الطلب: <bdi className="num">{id}</bdi>
    </p>
  );
}

export function RejectedPanel({ problem, keptText = REJECTED_KEPT_AR }: { problem: Extract<JoFotaraProblem, { kind: "rejected" }>; keptText?: string }) {
  return (
    <Panel title={REJECTED_TITLE_AR}>
      {problem.reasons.length === 0 ? (
        <p>{NO_REASON_AR}</p>
      ) : (
        <ul aria-label="أسباب الرفض">
          {problem.reasons.map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ul>
      )}
      {problem.warning && <p className="einv-warning">{problem.warning}</p>}
      <p>{keptText}</p>
      <RequestId id={problem.requestId} />
    </Panel>
  );
}

export interface GuardedRetryProps {
  unknownAt: string | null | undefined;
  /** The fixed deadline of a too-soon answer (ms), or null. */
  tooSoonDeadline: number | null;
  /** The text of a too-soon answer, shown as a warning. */
  warning?: string | null;
  /** The text of a reason-required answer, shown as the reason's error. */
  reasonError?: string | null;
  running: boolean;
  onRetry: (reason: string) => void;
  deadline: number;
}

export function GuardedRetry({ warning, reasonError, running, onRetry, deadline }: GuardedRetryProps) {
  const [confirmed, setConfirmed] = useState(false);
  const [reason, setReason] = useState("");
  const [tried, setTried] = useState(false);
  const now = useNow(deadline > Date.now());
  const left = Math.max(0, Math.ceil((deadline - now) / 1000));
  const ownError = tried ? retryReasonError(reason) : null;
  const ready = canGuardedRetry({ confirmed, reason, now, deadline, running });
  const reasonId = useId();
  return (
    <div className="einv-retry">
      <label className="einv-check">
        <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
        تأكدت من البوابة أن المستند لم يصلها
      </label>
      <label htmlFor={reasonId}>سبب إعادة الإرسال</label>
      <textarea
        id={reasonId}
        value={reason}
        maxLength={REASON_MAX}
        aria-describedby={reasonId + "-hint"}
        onChange={(e) => setReason(e.target.value)}
        onBlur={() => setTried(true)}
      />
      <p id={reasonId + "-hint"} className="acc-muted">
        اكتب باختصار ما رأيته في البوابة (مثلاً: «بحثت في البوابة برقم المستند فلم أجده»). يُحفظ مع المحاولة في السجل.{" "}
        <bdi className="num">
          {reason.trim().length}/{REASON_MAX}
        </bdi>
      </p>
      {(ownError || reasonError) && (
        <p className="field-error" role="alert">
          {ownError ?? reasonError}
        </p>
      )}
      {warning && <p className="einv-warning">{warning}</p>}
      <p className="acc-muted">تمنح الفوترة الوطنية المحاولة السابقة خمس دقائق لتنتهي قبل أن تسمح بإعادة الإرسال، حتى لا يُرسل المستند مرتين.</p>
      {left > 0 && (
        <p role="timer" aria-live="off">
          يمكنك إعادة الإرسال بعد <bdi className="num">{formatCountdown(left)}</bdi>
        </p>
      )}
      <button
        type="button"
        className="button primary"
        disabled={!ready}
        onClick={() => {
          setTried(true);
          if (ready) onRetry(reason);
        }}
      >
        إعادة الإرسال بعد التأكد من البوابة
      </button>
    </div>
  );
}

export function UnknownPanel({ stored, children }: { stored: boolean; children?: React.ReactNode }) {
  return (
    <Panel title={UNKNOWN_TITLE_AR} tone="wait">
      <p>{stored ? UNKNOWN_STORED_AR : UNKNOWN_NOW_AR}</p>
      {children}
    </Panel>
  );
}

export function RateLimitedPanel({ text, deadline }: { text: string; deadline: number }) {
  const now = useNow(deadline > Date.now());
  const left = Math.max(0, Math.ceil((deadline - now) / 1000));
  return (
    <Panel title={RATE_TITLE_AR} tone="wait">
      <p>{text}</p>
      <p role="timer" aria-live="off">
        {left > 0 ? (
          <>
            يمكنك المحاولة بعد <bdi className="num">{formatCountdown(left)}</bdi>
          </>
        ) : (
          RATE_READY_AR
        )}
      </p>
    </Panel>
  );
}

export function CredentialsPanel({ text, error, settingsLink }: { text: string; error: unknown; settingsLink: string | null }) {
  return (
    <Panel title={CREDENTIALS_TITLE_AR}>
      <p>{text}</p>
      <p>{CREDENTIALS_TEXT_AR}</p>
      {settingsLink ? (
        <Link className="button" to={settingsLink}>
          {CREDENTIALS_OPEN_AR}
        </Link>
      ) : (
        <p>{CREDENTIALS_ASK_AR}</p>
      )}
      <SupportCode error={error} />
    </Panel>
  );
}

export function SimplePanel({ title, text }: { title: string; text: string }) {
  return (
    <Panel title={title} tone="wait">
      <p>{text}</p>
    </Panel>
  );
}

export const forbiddenPanel = (text: string) => <SimplePanel title={FORBIDDEN_TITLE_AR} text={text} />;
export const busyPanel = (text: string) => <SimplePanel title={BUSY_TITLE_AR} text={text} />;

/**
 * One failed submission explained where there is no card to hold it (the
 * document forms): its problem panel, or the save-error panel for the rest.
 * An unknown outcome only warns here; the guarded retry lives on the
 * document's page.
 */
export function JoFotaraProblemPanel({
  problem,
  error,
  at,
  settingsLink,
  keptText = REJECTED_KEPT_AR,
}: {
  problem: JoFotaraProblem | null;
  error: unknown;
  at: number;
  settingsLink: string | null;
  keptText?: string;
}) {
  if (!problem || problem.kind === "disabled") return <WriteError error={error} title="تعذّر الإرسال" marksFields={false} />;
  switch (problem.kind) {
    case "rejected":
      return <RejectedPanel problem={problem} keptText={keptText} />;
    case "unknown":
    case "too_soon":
    case "reason_required":
      return <UnknownPanel stored={problem.kind !== "unknown"} />;
    case "credentials_rejected":
      return <CredentialsPanel text={problem.text} error={error} settingsLink={settingsLink} />;
    case "rate_limited":
      return <RateLimitedPanel text={problem.text} deadline={at + problem.seconds * 1000} />;
    case "forbidden":
      return forbiddenPanel(problem.text);
    case "busy":
      return busyPanel(problem.text);
  }
}
