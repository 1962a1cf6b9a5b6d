// The invitation page ("/invite?token="): shows the invitation and lets the
// invited address join, signing up or in first when needed.
import { useEffect, useState, type FormEvent } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { AuthCard } from "./AuthCard";
import { useAuth } from "./AuthProvider";
import { DEFAULT_DIAL_CODE, phoneError, phoneIdentifier } from "./phone";
import { CodeStep, PhoneField } from "./SignupParts";
import {
  collapseSpaces,
  fullNameError,
  OLDER_SYSTEM_URL,
  removeSignupDraft,
  roleLabel,
  signupApi,
  signupErrorText,
  SignupError,
  type Invitation,
  type Proof,
} from "./signup";

type Step = "phone" | "code" | "name" | "older" | "done";

function InvitationCard({ inv }: { inv: Invitation }) {
  return (
    <dl className="invitation-card">
      <dt>الشركة</dt>
      <dd>{inv.company_name}</dd>
      <dt>البريد الإلكتروني</dt>
      <dd>
        <bdi dir="ltr">{inv.email}</bdi>
      </dd>
      <dt>الدور</dt>
      <dd>{roleLabel(inv.role)}</dd>
    </dl>
  );
}

export function InvitePage() {
  const [params] = useSearchParams();
  const token = params.get("token") ?? "";
  const navigate = useNavigate();
  const qc = useQueryClient();
  const { status, user, signOut } = useAuth();
  const [inv, setInv] = useState<Invitation | null>(null);
  const [problem, setProblem] = useState<string | null>(token ? null : "رابط الدعوة غير صالح.");
  const [step, setStep] = useState<Step>("phone");
  const [dial, setDial] = useState(DEFAULT_DIAL_CODE);
  const [local, setLocal] = useState("");
  const [phone, setPhone] = useState("");
  const [session, setSession] = useState("");
  const [resendAfter, setResendAfter] = useState(0);
  const [proof, setProof] = useState<Proof | null>(null);
  const [fullName, setFullName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!token) return;
    const ctrl = new AbortController();
    signupApi.invitation(token, ctrl.signal).then(setInv, (e) => {
      if (ctrl.signal.aborted) return;
      setProblem(e instanceof SignupError && e.status === 404 ? "رابط الدعوة غير صالح أو لم يعد متاحاً." : signupErrorText(e));
    });
    return () => ctrl.abort();
  }, [token]);

  if (problem)
    return (
      <AuthCard title="الدعوة">
        <p className="alert">{problem}</p>
      </AuthCard>
    );
  if (!inv || status === "loading")
    return (
      <AuthCard title="الدعوة">
        <p aria-busy="true">جارٍ تحميل الدعوة…</p>
      </AuthCard>
    );
  if (inv.status === "accepted")
    return (
      <AuthCard title="تم قبول الدعوة مسبقاً">
        <InvitationCard inv={inv} />
        <Link className="button primary" to="/signin">
          تسجيل الدخول
        </Link>
      </AuthCard>
    );
  if (inv.status !== "pending")
    return (
      <AuthCard title="انتهت صلاحية الدعوة">
        <p>هذه الدعوة منتهية الصلاحية أو ملغاة. تواصل مع مسؤول الشركة لإرسال دعوة جديدة.</p>
      </AuthCard>
    );
  const here = "/invite?token=" + encodeURIComponent(token);
  if (status !== "signed_in")
    return (
      <AuthCard title={"انضم إلى " + inv.company_name}>
        <InvitationCard inv={inv} />
        <Link className="button primary" to={"/register?invite=" + encodeURIComponent(token)}>
          إنشاء حساب وقبول الدعوة
        </Link>
        <Link className="button" to={"/signin?next=" + encodeURIComponent(here)}>
          لديّ حساب بالفعل
        </Link>
      </AuthCard>
    );
  const mine = (user?.email ?? "").trim().toLowerCase();
  if (mine !== inv.email.trim().toLowerCase())
    return (
      <AuthCard title="هذه الدعوة لبريد آخر">
        <p>
          الدعوة مرسلة إلى <bdi dir="ltr">{inv.email}</bdi>، وأنت مسجّل الدخول بـ <bdi dir="ltr">{mine}</bdi>.
        </p>
        <button type="button" className="primary" onClick={() => void signOut().then(() => navigate("/signin?next=" + encodeURIComponent(here)))}>
          تسجيل الخروج واستخدام البريد المدعو
        </button>
      </AuthCard>
    );

  const send = async (e: FormEvent) => {
    e.preventDefault();
    const err = phoneError(dial, local);
    setError(err);
    if (err || busy) return;
    setBusy(true);
    try {
      const p = phoneIdentifier(dial, local);
      const r = await signupApi.sendCode(p);
      setPhone(p);
      setSession(r.session);
      setResendAfter(Number(r.resend_after_seconds) || 0);
      setStep("code");
    } catch (e2) {
      setError(signupErrorText(e2));
    } finally {
      setBusy(false);
    }
  };

  const accept = async (e: FormEvent) => {
    e.preventDefault();
    const err = fullNameError(fullName);
    setError(err);
    if (err || busy || !proof) return;
    setBusy(true);
    try {
      const r = await signupApi.acceptInvitation({ token, proof: proof.proof, full_name: collapseSpaces(fullName) });
      removeSignupDraft();
      await qc.invalidateQueries({ queryKey: ["me"] });
      if (r.v2_enabled === false) setStep("older");
      else {
        setStep("done");
        navigate("/", { replace: true });
      }
    } catch (e2) {
      if (e2 instanceof SignupError && e2.code === "signup_proof_invalid") {
        setProof(null);
        setStep("phone");
      }
      setError(signupErrorText(e2));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title={"انضم إلى " + inv.company_name}>
      <InvitationCard inv={inv} />
      {step === "older" ? (
        <>
          <p>انضممت إلى {inv.company_name}. هذه الشركة ما زالت تعمل في النظام القديم.</p>
          <a className="button primary" href={OLDER_SYSTEM_URL}>
            فتح النظام الحالي
          </a>
        </>
      ) : step === "done" ? (
        <p role="status">تم قبول الدعوة. مرحباً بك!</p>
      ) : (
        <>
          <p>وثّق رقم هاتفك لقبول الدعوة.</p>
          {step === "phone" && (
            <form onSubmit={send} noValidate>
              <PhoneField id="invite-phone" dial={dial} local={local} onDial={setDial} onLocal={setLocal} error={error} />
              <button type="submit" className="primary" aria-busy={busy}>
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
                setError(null);
                setStep("name");
              }}
              onResent={setSession}
              onBack={() => setStep("phone")}
            />
          )}
          {step === "name" && (
            <form onSubmit={accept} noValidate>
              <div className="field">
                <label htmlFor="invite-name">الاسم الكامل</label>
                <input id="invite-name" autoComplete="name" value={fullName} onChange={(e) => setFullName(e.target.value)} />
                {error && <p className="field-error">{error}</p>}
              </div>
              <button type="submit" className="primary" aria-busy={busy}>
                قبول الدعوة
              </button>
            </form>
          )}
        </>
      )}
    </AuthCard>
  );
}

export default InvitePage;
