// Pieces shared by registration, the invitation page and the first-company
// setup: the phone field and the WhatsApp code step.
import { useEffect, useState, type FormEvent } from "react";
import { optionText, signupCountries } from "./dial-codes";
import { DEFAULT_DIAL_CODE } from "./phone";
import { CODE_INCOMPLETE_AR, PHONE_HINT_AR, signupApi, signupErrorText, type Proof } from "./signup";

export function useCountdown(): [number, (seconds: number) => void] {
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until <= now) return;
    const t = setTimeout(() => setNow(Date.now()), 1000);
    return () => clearTimeout(t);
  }, [until, now]);
  return [
    Math.max(0, Math.ceil((until - now) / 1000)),
    (s) => {
      const n = Date.now();
      setNow(n);
      setUntil(s > 0 ? n + s * 1000 : 0);
    },
  ];
}

export function PhoneField(props: {
  id: string;
  dial: string;
  local: string;
  onDial: (d: string) => void;
  onLocal: (v: string) => void;
  error?: string | null;
  dialCodes?: string[];
}) {
  return (
    <div className="field">
      <label htmlFor={props.id}>رقم الهاتف</label>
      <div className="phone-input">
        <select aria-label="رمز الدولة" value={props.dial || DEFAULT_DIAL_CODE} onChange={(e) => props.onDial(e.target.value)}>
          {signupCountries(props.dialCodes).map((c) => (
            <option key={c.dial} value={c.dial}>
              {optionText(c)}
            </option>
          ))}
        </select>
        <input
          id={props.id}
          inputMode="tel"
          autoComplete="tel-national"
          dir="ltr"
          value={props.local}
          onChange={(e) => props.onLocal(e.target.value)}
          aria-invalid={props.error ? true : undefined}
        />
      </div>
      <p className="field-hint">{PHONE_HINT_AR}</p>
      {props.error && <p className="field-error">{props.error}</p>}
    </div>
  );
}

/** The code step: verifies the code sent to `phone` and hands the proof on. */
export function CodeStep(props: {
  phone: string;
  session: string;
  resendAfter: number;
  intro?: string;
  onProof: (p: Proof) => void;
  onResent: (session: string) => void;
  onBack: () => void;
}) {
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [left, start] = useCountdown();
  useEffect(() => start(props.resendAfter), [props.session]); // eslint-disable-line react-hooks/exhaustive-deps

  const verify = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (!/^\d{6}$/.test(code)) return setError(CODE_INCOMPLETE_AR);
    setBusy(true);
    setError(null);
    try {
      props.onProof(await signupApi.verifyCode(props.session, code));
    } catch (err) {
      setError(signupErrorText(err));
      setCode("");
    } finally {
      setBusy(false);
    }
  };
  const resend = async () => {
    setError(null);
    try {
      const r = await signupApi.sendCode(props.phone);
      setNotice("تم إرسال رمز جديد إلى واتساب");
      start(Number(r.resend_after_seconds) || 0);
      props.onResent(r.session);
    } catch (err) {
      setError(signupErrorText(err));
    }
  };
  return (
    <form onSubmit={verify} noValidate>
      {props.intro && <p>{props.intro}</p>}
      <p>
        أرسلنا رمز التحقق عبر واتساب إلى <bdi dir="ltr">{props.phone}</bdi>
      </p>
      {notice && <p role="status">{notice}</p>}
      <div className="field">
        <label htmlFor="signup-code">رمز التحقق</label>
        <input
          id="signup-code"
          inputMode="numeric"
          autoComplete="one-time-code"
          dir="ltr"
          maxLength={6}
          value={code}
          onChange={(e) => setCode(e.target.value.replace(/\D/g, "").slice(0, 6))}
          aria-invalid={error ? true : undefined}
        />
        {error && <p className="field-error">{error}</p>}
      </div>
      <button type="submit" className="primary" aria-busy={busy}>
        تأكيد الرمز
      </button>
      <button type="button" className="ghost" disabled={left > 0} onClick={() => void resend()}>
        {left > 0 ? "إعادة الإرسال بعد " + left + " ث" : "إعادة إرسال الرمز"}
      </button>
      <button type="button" className="ghost" onClick={props.onBack}>
        تعديل الرقم
      </button>
    </form>
  );
}
