import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { AuthCard, PasswordField } from "./AuthCard";
import { emailError } from "./email";
import { DEFAULT_DIAL_CODE, phoneError, phoneIdentifier } from "./phone";
import { PasswordResetError, publicPost } from "./public-request";
import { useActionLock } from "./use-action-lock";

type Channel = "whatsapp" | "email";
type Step = "identifier" | "code" | "password" | "done";

export const DIAL_CODES = ["+962", "+966", "+971", "+965", "+974", "+973", "+968", "+964", "+970", "+20", "+961", "+963"];
export const CODE_INCOMPLETE_AR = "أدخل الرمز المكوّن من 6 أرقام كاملاً.";
export const PASSWORD_MIN = 8;
export const DONE_REDIRECT_MS = 1800;

function useCountdown(): [number, (s: number) => void] {
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until <= now) return;
    const t = setTimeout(() => setNow(Date.now()), 1000);
    return () => clearTimeout(t);
  }, [until, now]);
  const left = Math.max(0, Math.ceil((until - now) / 1000));
  return [
    left,
    (s) => {
      const n = Date.now();
      setNow(n);
      setUntil(s > 0 ? n + s * 1000 : 0);
    },
  ];
}

export function ForgotPasswordPage() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const [channel, setChannel] = useState<Channel>(params.get("method") === "email" ? "email" : "whatsapp");
  const [step, setStep] = useState<Step>("identifier");
  const [dial, setDial] = useState(DEFAULT_DIAL_CODE);
  const [local, setLocal] = useState("");
  const [email, setEmail] = useState("");
  const [token, setToken] = useState<string | null>(null);
  const [identifier, setIdentifier] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [fieldErr, setFieldErr] = useState<string | null>(null);
  const [passwordErr, setPasswordErr] = useState<string | null>(null);
  const [formErr, setFormErr] = useState<string | null>(null);
  const [revoked, setRevoked] = useState<boolean | null>(null);
  const [resendLeft, startResend] = useCountdown();
  const [blockedLeft, startBlocked] = useCountdown();
  const [busy, run] = useActionLock();
  const tabs = useRef<Record<Channel, HTMLButtonElement | null>>({ whatsapp: null, email: null });

  useEffect(() => {
    if (step !== "done" || revoked !== true) return;
    const t = setTimeout(() => navigate("/signin", { replace: true }), DONE_REDIRECT_MS);
    return () => clearTimeout(t);
  }, [step, revoked, navigate]);

  const reset = (to: Channel) => {
    setChannel(to);
    setStep("identifier");
    setToken(null);
    setCode("");
    setFieldErr(null);
    setFormErr(null);
    startResend(0);
  };

  const onTabKey = (e: KeyboardEvent) => {
    let to: Channel | null = null;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") to = channel === "whatsapp" ? "email" : "whatsapp";
    else if (e.key === "Home") to = "whatsapp";
    else if (e.key === "End") to = "email";
    if (!to) return;
    e.preventDefault();
    reset(to);
    tabs.current[to]?.focus();
  };

  const sendCode = () =>
    run(async () => {
      const err = channel === "whatsapp" ? phoneError(dial, local) : emailError(email);
      setFieldErr(err);
      setFormErr(null);
      if (err) return;
      const id = channel === "whatsapp" ? phoneIdentifier(dial, local) : email.trim();
      try {
        const r = await publicPost<{ token: string; resend_after_seconds?: number }>("/v1/public/password-reset/request", {
          channel,
          identifier: id,
        });
        setToken(r.token);
        setIdentifier(id);
        setCode("");
        startResend(Number(r.resend_after_seconds) || 0);
        setStep("code");
      } catch (e) {
        const pe = e as PasswordResetError;
        if (pe.status === 429 && pe.retryAfter) startBlocked(pe.retryAfter);
        if (pe.status === 422) setFieldErr(pe.detail);
        else setFormErr(pe.detail);
      }
    });

  const onIdentifier = (e: FormEvent) => {
    e.preventDefault();
    if (blockedLeft > 0) return;
    void sendCode();
  };

  const onCode = (e: FormEvent) => {
    e.preventDefault();
    if (!/^\d{6}$/.test(code)) return setFieldErr(CODE_INCOMPLETE_AR);
    setFieldErr(null);
    setStep("password");
  };

  const onPassword = (e: FormEvent) => {
    e.preventDefault();
    if (password.length < PASSWORD_MIN) return setPasswordErr("كلمة المرور " + PASSWORD_MIN + " أحرف على الأقل.");
    if (confirm !== password) return setPasswordErr("كلمتا المرور غير متطابقتين.");
    setPasswordErr(null);
    void run(async () => {
      setFormErr(null);
      try {
        const r = await publicPost<{ sessions_revoked?: boolean }>("/v1/public/password-reset/verify", {
          token,
          code,
          new_password: password,
          hint: identifier,
        });
        setRevoked(r.sessions_revoked === true);
        setStep("done");
      } catch (e) {
        const pe = e as PasswordResetError;
        if (pe.reason === "wrong_code") {
          setCode("");
          setStep("code");
          setFieldErr(pe.detail);
        } else if (pe.reason === "expired" || pe.reason === "failed") {
          setCode("");
          setToken(null);
          startResend(0);
          setStep("identifier");
          setFormErr(pe.detail);
        } else if (pe.reason === "weak_password") setPasswordErr(pe.detail);
        else setFormErr(pe.detail);
      }
    });
  };

  return (
    <AuthCard title="استعادة كلمة المرور">
      <div className="tabs" role="tablist" aria-label="طريقة الاستعادة" onKeyDown={onTabKey}>
        {(["whatsapp", "email"] as const).map((c) => (
          <button
            key={c}
            ref={(el) => {
              tabs.current[c] = el;
            }}
            type="button"
            role="tab"
            aria-selected={channel === c}
            tabIndex={channel === c ? 0 : -1}
            onClick={() => reset(c)}
          >
            {c === "whatsapp" ? "عبر واتساب" : "عبر البريد الإلكتروني"}
          </button>
        ))}
      </div>
      <div role="tabpanel">
        {formErr && (
          <p className="alert" role="alert">
            {formErr}
          </p>
        )}
        {step === "identifier" && (
          <form onSubmit={onIdentifier} noValidate>
            {channel === "whatsapp" ? (
              <div className="field">
                <label htmlFor="reset-phone">رقم الهاتف</label>
                <div className="phone-input">
                  <select aria-label="رمز الدولة" value={dial} onChange={(e) => setDial(e.target.value)}>
                    {DIAL_CODES.map((d) => (
                      <option key={d} value={d}>
                        {d}
                      </option>
                    ))}
                  </select>
                  <input
                    id="reset-phone"
                    inputMode="tel"
                    autoComplete="tel-national"
                    value={local}
                    onChange={(e) => setLocal(e.target.value)}
                    aria-invalid={fieldErr ? true : undefined}
                  />
                </div>
                {fieldErr && <p className="field-error">{fieldErr}</p>}
              </div>
            ) : (
              <div className="field">
                <label htmlFor="reset-email">البريد الإلكتروني</label>
                <input
                  id="reset-email"
                  type="email"
                  dir="ltr"
                  autoComplete="username"
                  value={email}
                  onChange={(e) => setEmail(e.target.value)}
                  aria-invalid={fieldErr ? true : undefined}
                />
                {fieldErr && <p className="field-error">{fieldErr}</p>}
              </div>
            )}
            <button type="submit" className="primary" aria-busy={busy} disabled={blockedLeft > 0}>
              {blockedLeft > 0 ? "حاول مجدداً بعد " + blockedLeft + " ث" : "إرسال الرمز"}
            </button>
          </form>
        )}
        {step === "code" && (
          <form onSubmit={onCode} noValidate>
            <p>
              إن كان <bdi dir="ltr">{identifier}</bdi> مرتبطاً بحساب، فسيصله رمز من 6 أرقام.
            </p>
            <div className="field">
              <label htmlFor="reset-code">الرمز</label>
              <input
                id="reset-code"
                inputMode="numeric"
                autoComplete="one-time-code"
                dir="ltr"
                maxLength={6}
                value={code}
                onChange={(e) => setCode(e.target.value.replace(/\D/g, ""))}
                aria-invalid={fieldErr ? true : undefined}
              />
              {fieldErr && <p className="field-error">{fieldErr}</p>}
            </div>
            <button type="submit" className="primary">
              متابعة
            </button>
            <button type="button" className="ghost" disabled={resendLeft > 0 || blockedLeft > 0 || busy} onClick={() => void sendCode()}>
              {resendLeft > 0 ? "إعادة الإرسال بعد " + resendLeft + " ث" : "إعادة إرسال الرمز"}
            </button>
          </form>
        )}
        {step === "password" && (
          <form onSubmit={onPassword} noValidate>
            <PasswordField id="reset-new" label="كلمة المرور الجديدة" value={password} onChange={setPassword} autoComplete="new-password" error={passwordErr} />
            <PasswordField id="reset-confirm" label="تأكيد كلمة المرور" value={confirm} onChange={setConfirm} autoComplete="new-password" />
            <button type="submit" className="primary" aria-busy={busy}>
              حفظ كلمة المرور
            </button>
          </form>
        )}
        {step === "done" &&
          (revoked ? (
            <p role="status">سيُطلب تسجيل الدخول من جديد على الأجهزة الأخرى خلال دقائق. جارٍ تحويلك إلى صفحة تسجيل الدخول…</p>
          ) : (
            <>
              <p role="status">أصبح بإمكانك الدخول بكلمة المرور الجديدة.</p>
              <p className="alert">
                تعذّر إنهاء الجلسات المفتوحة على الأجهزة الأخرى تلقائياً. إن كنت تشكّ في أن أحداً آخر يستخدم حسابك، فتواصل مع فريق الدعم.
              </p>
            </>
          ))}
      </div>
      <p className="auth-links">
        <Link to="/signin">تسجيل الدخول</Link>
      </p>
    </AuthCard>
  );
}

export default ForgotPasswordPage;
