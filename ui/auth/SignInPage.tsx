import { useRef, useState, type FormEvent } from "react";
import { AuthCard, PasswordField } from "./AuthCard";
import { Link, Navigate, useSearchParams } from "react-router";
import { config } from "../boot/config";
import { Splash } from "../boot/Splash";
import { useAuth } from "./AuthProvider";
import { emailError } from "./email";
import { signInFailureAr } from "./errors";
import { safeNext } from "./safe-next";
import { useActionLock } from "./use-action-lock";

import { SESSION_REPLACED_KEY } from "../api/client";
export const PASSWORD_REQUIRED_AR = "كلمة المرور مطلوبة";
export const SIGN_IN_FAILED_AR = "تعذّر تسجيل الدخول.";

function takeReplacedNote(): string | null {
  try {
    const note = sessionStorage.getItem(SESSION_REPLACED_KEY);
    if (note) sessionStorage.removeItem(SESSION_REPLACED_KEY);
    return note || null;
  } catch {
    return null;
  }
}

export function SignInPage() {
  const { status, signIn } = useAuth();
  const [params] = useSearchParams();
  const [note] = useState(takeReplacedNote);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [touched, setTouched] = useState({ email: false, password: false });
  const [submitted, setSubmitted] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const [busy, run] = useActionLock();

  if (status === "loading") return <Splash />;
  if (status === "signed_in") return <Navigate to={safeNext(params.get("next"))} replace />;

  const emailErr = emailError(email);
  const passwordErr = password ? null : PASSWORD_REQUIRED_AR;
  const showEmailErr = (touched.email || submitted) && emailErr;
  const showPasswordErr = (touched.password || submitted) && passwordErr;

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    setSubmitted(true);
    if (emailErr || passwordErr) return;
    void run(async () => {
      setFailure(null);
      try {
        await signIn(email.trim(), password);
      } catch (err) {
        setFailure(signInFailureAr(err) || SIGN_IN_FAILED_AR);
        // The cleared password is not a second error: the alert says what failed.
        setSubmitted(false);
        setTouched({ email: false, password: false });
        setPassword("");
        passwordRef.current?.focus();
      }
    });
  };

  return (
    <AuthCard title="تسجيل الدخول">
      {note && (
        <p className="note" role="status">
          {note}
        </p>
      )}
      <form onSubmit={onSubmit} noValidate>
        <div className="field">
          <label htmlFor="signin-email">البريد الإلكتروني</label>
          <input
            id="signin-email"
            type="email"
            dir="ltr"
            autoComplete="username"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
            onBlur={() => setTouched((t) => ({ ...t, email: true }))}
            aria-invalid={showEmailErr ? true : undefined}
            aria-describedby={showEmailErr ? "signin-email-error" : undefined}
          />
          {showEmailErr && (
            <p id="signin-email-error" className="field-error">
              {emailErr}
            </p>
          )}
        </div>
        <PasswordField
          id="signin-password"
          label="كلمة المرور"
          value={password}
          onChange={setPassword}
          onBlur={() => setTouched((t) => ({ ...t, password: true }))}
          error={showPasswordErr ? passwordErr : null}
          autoComplete="current-password"
          inputRef={passwordRef}
        />
        {failure && (
          <p className="alert" role="alert">
            {failure}
          </p>
        )}
        <button type="submit" className="primary" aria-busy={busy} disabled={config.mock}>
          دخول
        </button>
      </form>
      <p className="auth-links">
        <Link to="/forgot-password">نسيت كلمة المرور؟</Link>
        <Link to="/register">أنشئ حساباً</Link>
      </p>
    </AuthCard>
  );
}

export default SignInPage;
