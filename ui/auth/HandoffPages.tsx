import { useEffect, useState } from "react";
import { Link, Navigate, useNavigate, useSearchParams } from "react-router";
import { forceSignOut } from "../api/client";
import { Splash } from "../boot/Splash";
import { useAuth } from "./AuthProvider";
import { AuthCard } from "./AuthCard";
import { beginForward, runHandoff, runToLive, type HandoffResult, type ToLiveResult } from "./handoff";

export function HandoffBeginPage() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  useEffect(() => {
    beginForward(params.get("next"), () => navigate("/signin", { replace: true }));
  }, [params, navigate]);
  return <Splash />;
}

export function HandoffPage() {
  const { status } = useAuth();
  const [result, setResult] = useState<HandoffResult | null>(null);
  useEffect(() => {
    let live = true;
    void runHandoff().then((r) => live && setResult(r));
    return () => {
      live = false;
    };
  }, []);

  if (!result || (result.kind === "ok" && status !== "signed_in")) {
    return (
      <Splash>
        <p>جارٍ تسجيل دخولك إلى النظام الجديد…</p>
      </Splash>
    );
  }
  if (result.kind === "ok") return <Navigate to={result.next} replace />;
  if (result.kind === "other_user") {
    return (
      <AuthCard title="أنت مسجّل الدخول بحساب آخر">
        <p>
          هذا المتصفح مسجّل الدخول بحساب <bdi dir="ltr">{result.email}</bdi>، لذلك لم نغيّر شيئاً. لتدخل بالحساب الآخر، سجّل الخروج من هذا الحساب أولاً ثم سجّل الدخول من جديد.
        </p>
        <Link className="button primary" to="/" replace>
          المتابعة بالحساب الحالي
        </Link>
      </AuthCard>
    );
  }
  return (
    <AuthCard title="تعذّر الدخول التلقائي">
      <p role="alert">{result.message}</p>
      <Link className="button primary" to="/signin" replace>
        تسجيل الدخول
      </Link>
    </AuthCard>
  );
}

export function HandoffToLivePage() {
  const [result, setResult] = useState<ToLiveResult | null>(null);
  useEffect(() => {
    let live = true;
    void runToLive(forceSignOut).then((r) => live && setResult(r));
    return () => {
      live = false;
    };
  }, []);
  if (!result || result.kind === "left") return <Splash />;
  if (result.kind === "failed") return <Navigate to="/" replace />;
  return (
    <AuthCard title="لا يعمل هذا الرابط وحده">
      <p>افتح كسترم من صفحته الرئيسية، وسننقلك إلى النظام المناسب لشركتك تلقائياً.</p>
      <Link className="button primary" to="/" replace>
        فتح كسترم
      </Link>
    </AuthCard>
  );
}
