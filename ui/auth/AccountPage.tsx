import { useState, type FormEvent } from "react";
import { auth } from "./auth";
import { useAccount } from "./account";
import { arabicMessageOr } from "./errors";
import { EmailVerifyDialog } from "./EmailVerification";
import { PasswordField } from "./AuthCard";
import { useActionLock } from "./use-action-lock";

export const NEW_PASSWORD_MIN = 8;

export interface PasswordForm {
  current: string;
  next: string;
  confirm: string;
}

export function passwordFormErrors(f: PasswordForm): Partial<Record<keyof PasswordForm, string>> {
  const e: Partial<Record<keyof PasswordForm, string>> = {};
  if (!f.current) e.current = "أدخل كلمة المرور الحالية";
  if (f.next.length < NEW_PASSWORD_MIN) e.next = "كلمة المرور الجديدة " + NEW_PASSWORD_MIN + " أحرف على الأقل";
  else if (f.next === f.current) e.next = "كلمة المرور الجديدة يجب أن تختلف عن الحالية";
  if (f.confirm !== f.next) e.confirm = "التأكيد لا يطابق كلمة المرور الجديدة";
  return e;
}

/** Company route "account": the e-mail and its state, and the password change. */
export function AccountPage() {
  const account = useAccount();
  const [verifying, setVerifying] = useState(false);
  const [form, setForm] = useState<PasswordForm>({ current: "", next: "", confirm: "" });
  const [submitted, setSubmitted] = useState(false);
  const [result, setResult] = useState<{ text: string; tone: "success" | "info" | "error" } | null>(null);
  const [busy, run] = useActionLock();
  const errors = submitted ? passwordFormErrors(form) : {};
  const set = (k: keyof PasswordForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    setSubmitted(true);
    if (Object.keys(passwordFormErrors(form)).length > 0) return;
    void run(async () => {
      setResult(null);
      try {
        const { othersSignedOut } = await auth.changePassword(form.current, form.next);
        setForm({ current: "", next: "", confirm: "" });
        setSubmitted(false);
        setResult(
          othersSignedOut
            ? { text: "تم تغيير كلمة المرور. سُجّل خروجك من الأجهزة الأخرى.", tone: "success" }
            : {
                text: "غُيّرت كلمة المرور لكن تعذّر إنهاء الجلسات على الأجهزة الأخرى. ما زالت مفتوحة هناك — أعد تغيير كلمة المرور عند عودة الاتصال لإنهائها.",
                tone: "info",
              },
        );
      } catch (err) {
        setResult({ text: arabicMessageOr(err, () => "تعذّر تغيير كلمة المرور. حاول مجدداً."), tone: "error" });
      }
    });
  };

  return (
    <div className="account-page">
      <h1>حسابي</h1>
      <section aria-labelledby="account-email">
        <h2 id="account-email">البريد الإلكتروني</h2>
        {account.isError || (account.isSuccess && !account.data) ? (
          <p role="alert">تعذّر قراءة بيانات الحساب. سجّل الخروج ثم ادخل من جديد.</p>
        ) : account.data ? (
          <>
            <p>
              <bdi dir="ltr">{account.data.email}</bdi> — {account.data.emailVerified ? "موثّق" : "غير موثّق"}
            </p>
            {!account.data.emailVerified && (
              <>
                <p>وثّق بريدك لتستلم التقارير والنشرات الدورية.</p>
                <button type="button" className="ghost" onClick={() => setVerifying(true)}>
                  توثيق البريد الآن
                </button>
              </>
            )}
          </>
        ) : null}
      </section>
      <section aria-labelledby="account-password">
        <h2 id="account-password">تغيير كلمة المرور</h2>
        <form onSubmit={onSubmit} noValidate>
          <PasswordField id="pw-current" label="كلمة المرور الحالية" value={form.current} onChange={set("current")} autoComplete="current-password" error={errors.current} />
          <PasswordField id="pw-new" label="كلمة المرور الجديدة" value={form.next} onChange={set("next")} autoComplete="new-password" error={errors.next} />
          <PasswordField id="pw-confirm" label="تأكيد كلمة المرور الجديدة" value={form.confirm} onChange={set("confirm")} autoComplete="new-password" error={errors.confirm} />
          {result && (
            <p className={result.tone === "error" ? "alert" : "note"} role={result.tone === "error" ? "alert" : "status"}>
              {result.text}
            </p>
          )}
          <button type="submit" className="primary" aria-busy={busy}>
            تغيير كلمة المرور
          </button>
        </form>
      </section>
      {verifying && <EmailVerifyDialog onClose={() => setVerifying(false)} />}
    </div>
  );
}

export default AccountPage;
