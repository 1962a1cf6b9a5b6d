// The first-company setup, shown by the frame to a signed-in user without any
// company: phone proof, then the company's name and tax details.
import { useEffect, useState, type FormEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { AuthCard } from "./AuthCard";
import { useAuth } from "./AuthProvider";
import { DEFAULT_DIAL_CODE, phoneError, phoneIdentifier } from "./phone";
import { CodeStep, PhoneField } from "./SignupParts";
import {
  companyNameError,
  collapseSpaces,
  fullNameError,
  readAttribution,
  removeSignupDraft,
  saveSignupDraft,
  SETUP_DONE_AR,
  signupApi,
  signupErrorText,
  SignupError,
  usableSignupDraft,
  type Proof,
} from "./signup";

type Step = "phone" | "code" | "form" | "done";

export function FirstCompanyPage({ email, onDone }: { email: string; onDone?: () => void }) {
  const { signOut } = useAuth();
  const qc = useQueryClient();
  const [draft] = useState(() => usableSignupDraft(email));
  const [enabled, setEnabled] = useState(true);
  const [step, setStep] = useState<Step>(draft ? "form" : "phone");
  const [dial, setDial] = useState(DEFAULT_DIAL_CODE);
  const [local, setLocal] = useState("");
  const [phone, setPhone] = useState(draft?.phone ?? "");
  const [session, setSession] = useState("");
  const [resendAfter, setResendAfter] = useState(0);
  const [proof, setProof] = useState<Proof | null>(draft ? { proof: draft.proof, exp: draft.proofExp, phone: draft.phone } : null);
  const [fullName, setFullName] = useState(draft?.full_name ?? "");
  const [company, setCompany] = useState(draft?.company_name ?? "");
  const [taxNumber, setTaxNumber] = useState("");
  const [salesTax, setSalesTax] = useState(true);
  const [gross, setGross] = useState(true);
  const [errors, setErrors] = useState<Record<string, string | null>>({});
  const [alert, setAlert] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const ctrl = new AbortController();
    signupApi.config(ctrl.signal).then((c) => setEnabled(c.enabled !== false), () => {});
    return () => ctrl.abort();
  }, []);

  const leave = async () => {
    removeSignupDraft();
    await signOut();
  };

  if (draft?.inviteMode)
    return (
      <AuthCard title="لم يكتمل انضمامك إلى الشركة">
        <p>حسابك جاهز. افتح رابط الدعوة الذي وصلك مرة أخرى لإكمال الانضمام.</p>
        <p className="alert">لا تنشئ شركة جديدة إن كنت مدعواً إلى شركة قائمة. إن لم تجد الرابط فاطلب من مسؤول الشركة دعوة جديدة.</p>
        <button type="button" className="ghost" onClick={() => void leave()}>
          تسجيل الخروج
        </button>
      </AuthCard>
    );

  const sendCode = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !enabled) return;
    const err = phoneError(dial, local);
    setErrors({ phone: err });
    if (err) return;
    setBusy(true);
    setAlert(null);
    const p = phoneIdentifier(dial, local);
    try {
      const r = await signupApi.sendCode(p);
      setPhone(p);
      setSession(r.session);
      setResendAfter(Number(r.resend_after_seconds) || 0);
      setStep("code");
    } catch (err2) {
      setAlert(signupErrorText(err2));
    } finally {
      setBusy(false);
    }
  };

  const finish = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || !enabled || !proof) return;
    const errs = {
      full_name: fullNameError(fullName),
      company_name: companyNameError(company),
      tax_number: taxNumber && !/^\d{1,20}$/.test(taxNumber.trim()) ? "الرقم الضريبي أرقام فقط" : null,
    };
    setErrors(errs);
    if (Object.values(errs).some(Boolean)) return;
    setBusy(true);
    setAlert(null);
    saveSignupDraft({
      email,
      full_name: collapseSpaces(fullName),
      company_name: collapseSpaces(company),
      phone: proof.phone,
      proof: proof.proof,
      proofExp: proof.exp,
    });
    try {
      await signupApi.createCompany({
        proof: proof.proof,
        full_name: collapseSpaces(fullName),
        company_name: collapseSpaces(company),
        attribution: readAttribution(typeof document === "undefined" ? "" : document.cookie),
        ...(taxNumber.trim() ? { tax_number: taxNumber.trim() } : {}),
        is_sales_tax_registered: salesTax,
        gross_pricing: gross,
      });
      removeSignupDraft();
      setStep("done");
      await qc.invalidateQueries({ queryKey: ["me"] });
      onDone?.();
    } catch (err) {
      if (err instanceof SignupError && err.code === "signup_proof_invalid") {
        removeSignupDraft();
        setProof(null);
        setStep("phone");
      }
      setAlert(signupErrorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title="أكمل إعداد حسابك">
      <p>حسابك جاهز، وبقيت خطوة واحدة: تهيئة شركتك.</p>
      {!enabled && <p className="alert">إنشاء الشركات الجديدة متوقف مؤقتاً. حاول لاحقاً أو تواصل مع الدعم.</p>}
      {alert && (
        <p className="alert" role="alert">
          {alert}
        </p>
      )}
      {step === "phone" && (
        <form onSubmit={sendCode} noValidate>
          <PhoneField id="setup-phone" dial={dial} local={local} onDial={setDial} onLocal={setLocal} error={errors.phone} />
          <p className="field-hint">إن كنت مدعواً للانضمام إلى شركة قائمة فافتح رابط الدعوة بدلاً من إنشاء شركة جديدة.</p>
          <button type="submit" className="primary" aria-busy={busy} disabled={!enabled}>
            إرسال رمز التحقق
          </button>
        </form>
      )}
      {step === "code" && (
        <CodeStep
          phone={phone}
          session={session}
          resendAfter={resendAfter}
          onProof={(p) => {
            setProof(p);
            setStep("form");
          }}
          onResent={setSession}
          onBack={() => setStep("phone")}
        />
      )}
      {step === "form" && (
        <form onSubmit={finish} noValidate>
          <div className="field">
            <label htmlFor="setup-name">الاسم الكامل</label>
            <input id="setup-name" autoComplete="name" value={fullName} onChange={(e) => setFullName(e.target.value)} />
            {errors.full_name && <p className="field-error">{errors.full_name}</p>}
          </div>
          <div className="field">
            <label htmlFor="setup-company">اسم الشركة أو النشاط التجاري</label>
            <input id="setup-company" value={company} onChange={(e) => setCompany(e.target.value)} />
            <p className="field-hint">يظهر على فواتيرك ويمكنك تعديله لاحقاً من الإعدادات</p>
            {errors.company_name && <p className="field-error">{errors.company_name}</p>}
          </div>
          <div className="field">
            <label htmlFor="setup-tax">الرقم الضريبي (اختياري)</label>
            <input id="setup-tax" inputMode="numeric" dir="ltr" value={taxNumber} onChange={(e) => setTaxNumber(e.target.value)} />
            {errors.tax_number && <p className="field-error">{errors.tax_number}</p>}
          </div>
          <label className="check">
            <input type="checkbox" checked={salesTax} onChange={(e) => setSalesTax(e.target.checked)} /> مسجّل في ضريبة المبيعات
          </label>
          <label className="check">
            <input type="checkbox" checked={gross} onChange={(e) => setGross(e.target.checked)} /> أسعار البيع شاملة الضريبة
          </label>
          <button type="submit" className="primary" aria-busy={busy} disabled={!enabled}>
            إكمال الإعداد
          </button>
        </form>
      )}
      {step === "done" && <p role="status">{SETUP_DONE_AR}</p>}
      <p className="auth-links">
        <button type="button" className="link-button" onClick={() => void leave()}>
          تسجيل الخروج
        </button>
      </p>
    </AuthCard>
  );
}

export default FirstCompanyPage;
