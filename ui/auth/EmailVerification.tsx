import { useEffect, useRef, useState, type FormEvent } from "react";
import { notify } from "../boot/notices";
import {
  actionErrorText,
  CODE_SENT_AR,
  CODE_SHORT_AR,
  NO_CODE_YET_AR,
  sendEmailCode,
  useAccount,
  useMarkVerified,
  verifyEmailCode,
  VERIFIED_AR,
} from "./account";
import { useActionLock } from "./use-action-lock";

/** The strip asking an unverified user to verify the address. */
export function EmailVerifyStrip({ onShow, onHide }: { onShow?: (summary: string | null) => void; onHide?: () => void }) {
  const account = useAccount();
  const [open, setOpen] = useState(false);
  const unverified = account.data && !account.data.emailVerified ? account.data.email : null;
  useEffect(() => {
    onShow?.(unverified ? "وثّق بريدك الإلكتروني" : null);
  }, [unverified, onShow]);
  if (!unverified) return null;
  return (
    <div className="warning-strip" role="status">
      <span>
        وثّق بريدك الإلكتروني (<bdi dir="ltr">{unverified}</bdi>) لتستلم التقارير والنشرات الدورية.
      </span>
      <button type="button" className="ghost" onClick={() => setOpen(true)}>
        توثيق البريد الآن
      </button>
      {onHide && (
        <button type="button" className="ghost" onClick={onHide}>
          إخفاء لمدة 7 أيام
        </button>
      )}
      {open && <EmailVerifyDialog autoSend onClose={() => setOpen(false)} />}
    </div>
  );
}

export function EmailVerifyDialog({ autoSend, onClose }: { autoSend?: boolean; onClose: () => void }) {
  const [sessionId, setSessionId] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [message, setMessage] = useState<{ text: string; error: boolean } | null>(null);
  const [busy, run] = useActionLock();
  const markVerified = useMarkVerified();
  const sentOnce = useRef(false);
  const dialog = useRef<HTMLDialogElement>(null);

  const send = () =>
    run(async () => {
      try {
        setSessionId(await sendEmailCode());
        setMessage({ text: CODE_SENT_AR, error: false });
      } catch (err) {
        setMessage({ text: actionErrorText(err), error: true });
      }
    });

  // Once, on opening.
  useEffect(() => {
    const d = dialog.current;
    if (d && !d.open && typeof d.showModal === "function") d.showModal();
    if (autoSend && !sentOnce.current) {
      sentOnce.current = true;
      void send();
    }
  }, []);

  const onVerify = (e: FormEvent) => {
    e.preventDefault();
    if (!sessionId) return setMessage({ text: NO_CODE_YET_AR, error: true });
    if (!/^\d{6}$/.test(code)) return setMessage({ text: CODE_SHORT_AR, error: true });
    void run(async () => {
      try {
        await verifyEmailCode(sessionId, code);
        markVerified();
        notify(VERIFIED_AR, "success");
        onClose();
      } catch (err) {
        setMessage({ text: actionErrorText(err), error: true });
      }
    });
  };

  return (
    <dialog ref={dialog} aria-labelledby="verify-title" onClose={onClose} onCancel={onClose}>
      <h2 id="verify-title">توثيق البريد الإلكتروني</h2>
      <form onSubmit={onVerify} noValidate>
        <div className="field">
          <label htmlFor="verify-code">الرمز</label>
          <input
            id="verify-code"
            dir="ltr"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            value={code}
            onChange={(e) => setCode(e.target.value.replace(/\D/g, ""))}
          />
        </div>
        {message && (
          <p className={message.error ? "alert" : "note"} role={message.error ? "alert" : "status"}>
            {message.text}
          </p>
        )}
        <button type="submit" className="primary" aria-busy={busy}>
          توثيق
        </button>
        <button type="button" className="ghost" disabled={busy} onClick={() => void send()}>
          إرسال الرمز
        </button>
        <button type="button" className="ghost" onClick={onClose}>
          إغلاق
        </button>
      </form>
    </dialog>
  );
}
