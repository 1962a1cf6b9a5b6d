// Registration ("/register"): a new account with a new company, or, with an
// invitation token, a new account that joins the inviting company.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, Navigate, useNavigate, useSearchParams } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { AuthCard, PasswordField } from "./AuthCard";
import { useAuth } from "./AuthProvider";
import { emailError } from "./email";
import { DEFAULT_DIAL_CODE, phoneError, phoneIdentifier } from "./phone";
import { CodeStep, PhoneField } from "./SignupParts";
import {
  AccountError,
  collapseSpaces,
  companyNameError,
  createAccount,
  fullNameError,
  OLDER_SYSTEM_URL,
  PASSWORD_MIN,
  PASSWORD_SHORT_AR,
  PRIVACY_URL,
  PROOF_RENEWED_AR,
  readAttribution,
  removeSignupDraft,
  roleLabel,
  saveSignupDraft,
  SETUP_DONE_AR,
  signupApi,
  signupErrorText,
  SignupError,
  TERMS_AR,
  TERMS_URL,
  type Invitation,
  type Proof,
  type SignupConfig,
} from "./signup";

type Step = "form" | "code" | "creating" | "failed" | "done";
type Done = { kind: "setup" } | { kind: "app" } | { kind: "older"; company: string };

export function RegisterPage() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const qc = useQueryClient();
  const { status, signIn } = useAuth();
  const inviteToken = params.get("invite") ?? params.get("token");
  const fromApp = params.get("source") === "app";
  const registering = useRef(false);
  const accountMade = useRef(false);

  const [config, setConfig] = useState<SignupConfig | null>(null);
  const [invitation, setInvitation] = useState<Invitation | null>(null);
  const [inviteProblem, setInviteProblem] = useState<string | null>(null);
  const [step, setStep] = useState<Step>("form");
  const [fullName, setFullName] = useState("");
  const [company, setCompany] = useState("");
  const [email, setEmail] = useState("");
  const [dial, setDial] = useState(DEFAULT_DIAL_CODE);
  const [local, setLocal] = useState("");
  const [password, setPassword] = useState("");
  const [terms, setTerms] = useState(false);
  const [errors, setErrors] = useState<Record<string, string | null>>({});
  const [alert, setAlert] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [session, setSession] = useState("");
  const [resendAfter, setResendAfter] = useState(0);
  const [proof, setProof] = useState<Proof | null>(null);
  const [done, setDone] = useState<Done | null>(null);

  useEffect(() => {
    const ctrl = new AbortController();
    signupApi.config(ctrl.signal).then(setConfig, () => setConfig({ enabled: true }));
    if (inviteToken)
      signupApi.invitation(inviteToken, ctrl.signal).then(
        (inv) => {
          if (inv.status === "accepted") setInviteProblem("هذه الدعوة مقبولة بالفعل. سجّل الدخول للمتابعة.");
          else if (inv.status !== "pending")
            setInviteProblem("انتهت صلاحية هذه الدعوة أو أُلغيت. اطلب من مسؤول الشركة دعوة جديدة.");
          else {
            setInvitation(inv);
            setEmail(inv.email);
          }
        },
        (e) => {
          if (ctrl.signal.aborted) return;
          setInviteProblem(
            e instanceof SignupError && e.status === 404 ? "رابط الدعوة غير صالح أو لم يعد متاحاً." : signupErrorText(e),
          );
        },
      );
    return () => ctrl.abort();
  }, [inviteToken]);

  if (status === "signed_in" && !registering.current) return <Navigate to="/" replace />;
  if (config && config.enabled === false)
    return (
      <AuthCard title="التسجيل غير متاح حالياً">
        <p>إنشاء الحسابات الجديدة متوقف مؤقتاً. إن كان لديك حساب فسجّل الدخول.</p>
        <Link className="button primary" to="/signin">
          تسجيل الدخول
        </Link>
      </AuthCard>
    );
  if (inviteProblem)
    return (
      <AuthCard title="الدعوة غير متاحة">
        <p>{inviteProblem}</p>
        <Link className="button primary" to="/signin">
          تسجيل الدخول
        </Link>
      </AuthCard>
    );

  const phone = phoneIdentifier(dial, local);
  const ready = config !== null && (!inviteToken || invitation !== null);

  const create = async (p: Proof) => {
    registering.current = true;
    setStep("creating");
    setAlert(null);
    const address = email.trim().toLowerCase();
    const name = collapseSpaces(fullName);
    try {
      if (!accountMade.current) {
        await createAccount(address, password, name, p.phone);
        accountMade.current = true;
        await signIn(address, password);
      }
    } catch (e) {
      registering.current = accountMade.current;
      setStep("form");
      if (e instanceof AccountError && e.kind === "exists") setErrors({ email: e.message });
      else if (e instanceof AccountError && e.kind === "weak") setErrors({ password: e.message });
      else setAlert(signupErrorText(e));
      return;
    }
    saveSignupDraft({
      email: address,
      full_name: name,
      company_name: collapseSpaces(company),
      phone: p.phone,
      proof: p.proof,
      proofExp: p.exp,
      inviteMode: !!invitation,
    });
    try {
      const r = invitation
        ? await signupApi.acceptInvitation({ token: inviteToken!, proof: p.proof, full_name: name })
        : await signupApi.createCompany({
            proof: p.proof,
            full_name: name,
            company_name: collapseSpaces(company),
            attribution: readAttribution(typeof document === "undefined" ? "" : document.cookie),
          });
      removeSignupDraft();
      await qc.invalidateQueries({ queryKey: ["me"] });
      const next: Done =
        invitation && r.v2_enabled === false
          ? { kind: "older", company: invitation.company_name }
          : fromApp
            ? { kind: "app" }
            : { kind: "setup" };
      setDone(next);
      setStep("done");
      if (next.kind === "setup") navigate("/", { replace: true });
    } catch (e) {
      if (e instanceof SignupError && e.code === "signup_proof_invalid") {
        removeSignupDraft();
        try {
          const sent = await signupApi.sendCode(p.phone);
          setProof(null);
          setSession(sent.session);
          setResendAfter(Number(sent.resend_after_seconds) || 0);
          setNotice(PROOF_RENEWED_AR);
          setStep("code");
          return;
        } catch {
          /* falls through to the failure page */
        }
      }
      setAlert(signupErrorText(e));
      setStep("failed");
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    const errs: Record<string, string | null> = {
      full_name: fullNameError(fullName),
      company_name: invitation ? null : companyNameError(company),
      email: emailError(email),
      phone: phoneError(dial, local),
      password: password.length < PASSWORD_MIN ? PASSWORD_SHORT_AR : null,
      terms: terms ? null : TERMS_AR,
    };
    setErrors(errs);
    if (Object.values(errs).some(Boolean)) return;
    if (proof && proof.phone === phone && proof.exp > Date.now()) return void create(proof);
    setAlert(null);
    try {
      const sent = await signupApi.sendCode(phone);
      setSession(sent.session);
      setResendAfter(Number(sent.resend_after_seconds) || 0);
      setNotice("تم إرسال رمز التحقق إلى واتساب");
      setStep("code");
    } catch (err) {
      setAlert(signupErrorText(err));
    }
  };

  if (step === "done" && done)
    return done.kind === "older" ? (
      <AuthCard title="تم قبول الدعوة">
        <p>انضممت إلى {done.company}. هذه الشركة ما زالت تعمل في النظام القديم.</p>
        <a className="button primary" href={OLDER_SYSTEM_URL}>
          فتح النظام الحالي
        </a>
      </AuthCard>
    ) : done.kind === "app" ? (
      <AuthCard title="تم إنشاء حسابك بنجاح">
        <p>يمكنك الآن العودة إلى التطبيق وتسجيل الدخول بنفس البريد الإلكتروني.</p>
      </AuthCard>
    ) : (
      <AuthCard title="حساب جديد">
        <p role="status">{SETUP_DONE_AR}</p>
      </AuthCard>
    );

  if (step === "creating")
    return (
      <AuthCard title="نجهّز حسابك…">
        <p role="status" aria-busy="true">
          جارٍ إنشاء حسابك وتهيئة مساحة العمل
        </p>
      </AuthCard>
    );

  if (step === "failed")
    return (
      <AuthCard title="لم تكتمل تهيئة شركتك">
        <p>حسابك أُنشئ، ويمكنك إكمال الإعداد الآن أو لاحقاً — لن تفقد ما أدخلته.</p>
        {alert && <p className="alert">{alert}</p>}
        <button
          type="button"
          className="primary"
          onClick={() => (proof && proof.exp > Date.now() ? void create(proof) : navigate("/", { replace: true }))}
        >
          إعادة المحاولة
        </button>
        <button type="button" className="ghost" onClick={() => navigate("/", { replace: true })}>
          إكمال لاحقاً
        </button>
      </AuthCard>
    );

  if (step === "code")
    return (
      <AuthCard title="توثيق رقم الهاتف">
        <p className="step-count">الخطوة 2 من 2</p>
        {notice && <p role="status">{notice}</p>}
        <CodeStep
          phone={phone}
          session={session}
          resendAfter={resendAfter}
          intro="أدخل الرمز المكوّن من 6 أرقام لإكمال إنشاء حسابك."
          onProof={(p) => {
            setProof(p);
            void create(p);
          }}
          onResent={setSession}
          onBack={() => setStep("form")}
        />
      </AuthCard>
    );

  return (
    <AuthCard title={invitation ? "إنشاء حساب وقبول الدعوة" : "حساب جديد"}>
      {invitation && (
        <p>
          {"تمت دعوتك للانضمام إلى " + invitation.company_name + " بدور " + roleLabel(invitation.role) + ". استخدم نفس البريد الإلكتروني المدعو."}
        </p>
      )}
      {alert && (
        <p className="alert" role="alert">
          {alert}
        </p>
      )}
      <form onSubmit={submit} noValidate>
        <div className="field">
          <label htmlFor="reg-name">الاسم الكامل</label>
          <input id="reg-name" autoComplete="name" value={fullName} onChange={(e) => setFullName(e.target.value)} />
          {errors.full_name && <p className="field-error">{errors.full_name}</p>}
        </div>
        {!invitation && (
          <div className="field">
            <label htmlFor="reg-company">اسم الشركة أو النشاط التجاري</label>
            <input id="reg-company" value={company} onChange={(e) => setCompany(e.target.value)} />
            <p className="field-hint">يظهر على فواتيرك ويمكنك تعديله لاحقاً من الإعدادات</p>
            {errors.company_name && <p className="field-error">{errors.company_name}</p>}
          </div>
        )}
        <div className="field">
          <label htmlFor="reg-email">البريد الإلكتروني</label>
          <input
            id="reg-email"
            type="email"
            dir="ltr"
            autoComplete="username"
            value={email}
            readOnly={!!invitation}
            onChange={(e) => setEmail(e.target.value)}
            aria-invalid={errors.email ? true : undefined}
          />
          {errors.email && <p className="field-error">{errors.email}</p>}
        </div>
        <PhoneField
          id="reg-phone"
          dial={dial}
          local={local}
          onDial={setDial}
          onLocal={setLocal}
          error={errors.phone}
          dialCodes={config?.dial_codes}
        />
        <PasswordField
          id="reg-password"
          label="كلمة المرور"
          value={password}
          onChange={setPassword}
          autoComplete="new-password"
          error={errors.password}
        />
        <label className="check">
          <input type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} /> أوافق على{" "}
          <a href={TERMS_URL} target="_blank" rel="noreferrer">
            الشروط والأحكام
          </a>{" "}
          و
          <a href={PRIVACY_URL} target="_blank" rel="noreferrer">
            سياسة الخصوصية
          </a>
        </label>
        {errors.terms && <p className="field-error">{errors.terms}</p>}
        <button type="submit" className="primary" disabled={!ready}>
          متابعة للتأكيد
        </button>
      </form>
      <p className="auth-links">
        <Link to="/signin">لديّ حساب بالفعل</Link>
      </p>
    </AuthCard>
  );
}

export default RegisterPage;
