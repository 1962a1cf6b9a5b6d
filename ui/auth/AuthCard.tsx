// The frame of the signed-out pages and their password field.
import { useState } from "react";
import { Wordmark } from "../boot/Wordmark";

export function AuthCard({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <main className="auth-page">
      <section className="auth-card" aria-labelledby="auth-title">
        <Wordmark />
        <h1 id="auth-title">{title}</h1>
        {children}
      </section>
    </main>
  );
}

export function PasswordField(props: {
  id: string;
  label: string;
  value: string;
  onChange: (v: string) => void;
  onBlur?: () => void;
  error?: string | null;
  autoComplete: string;
  inputRef?: React.Ref<HTMLInputElement>;
}) {
  const [shown, setShown] = useState(false);
  const errId = props.id + "-error";
  return (
    <div className="field">
      <label htmlFor={props.id}>{props.label}</label>
      <div className="password-input">
        <input
          id={props.id}
          ref={props.inputRef}
          type={shown ? "text" : "password"}
          dir="ltr"
          autoComplete={props.autoComplete}
          value={props.value}
          onChange={(e) => props.onChange(e.target.value)}
          onBlur={props.onBlur}
          aria-invalid={props.error ? true : undefined}
          aria-describedby={props.error ? errId : undefined}
        />
        <button type="button" className="ghost" onClick={() => setShown((s) => !s)}>
          {shown ? "إخفاء كلمة المرور" : "إظهار كلمة المرور"}
        </button>
      </div>
      {props.error && (
        <p id={errId} className="field-error">
          {props.error}
        </p>
      )}
    </div>
  );
}
