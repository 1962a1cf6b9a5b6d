// The shared displays of a failed read and a failed write.
import { useEffect, useState, type ReactNode } from "react";
import { Link } from "react-router";
import {
  ApiError,
  defaultTextFor,
  errorText,
  isApiError,
  isDiscountNotReady,
  isDiscountReload,
  isServerSide,
  isUncertainWrite,
  isUnsupportedMedia,
  isWritesDisabled,
} from "./errors";

export const COPIED_AR = "تم النسخ";
export const COPY_FAILED_AR = "تعذّر النسخ. سجّل الرمز يدوياً.";

async function copyText(text: string): Promise<boolean> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // fall back to the copy command below
  }
  try {
    const ta = document.createElement("textarea");
    ta.value = text;
    ta.readOnly = true;
    ta.style.position = "fixed";
    ta.style.opacity = "0";
    document.body.appendChild(ta);
    ta.select();
    const ok = document.execCommand("copy");
    ta.remove();
    return ok;
  } catch {
    return false;
  }
}

export function SupportCode({ error }: { error: unknown }) {
  const [state, setState] = useState<string | null>(null);
  if (!isServerSide(error) || !(error as ApiError).requestId) return null;
  const id = (error as ApiError).requestId!;
  return (
    <p className="support-code">
      رمز الدعم: <bdi dir="ltr" className="num">{id.slice(0, 8)}</bdi>{" "}
      <button type="button" className="ghost" aria-label="نسخ رمز الدعم الكامل" onClick={() => void copyText(id).then((ok) => setState(ok ? COPIED_AR : COPY_FAILED_AR))}>
        نسخ
      </button>
      {state && <span role="status"> {state}</span>}
    </p>
  );
}

function Panel({ title, children, tone = "error" }: { title: string; children: ReactNode; tone?: "error" | "info" }) {
  return (
    <section className={"panel panel-" + tone} role={tone === "error" ? "alert" : "status"}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function RetryButton({ onRetry }: { onRetry?: () => void }) {
  if (!onRetry) return null;
  return (
    <button type="button" className="primary" onClick={onRetry}>
      أعد المحاولة
    </button>
  );
}

/** One display for every failed read. */
export function LoadError({ error, onRetry }: { error: unknown; onRetry?: () => void }) {
  const status = isApiError(error) ? error.status : -1;
  if (status === 401) {
    return (
      <Panel title="انتهت الجلسة">
        <p>سجّل الدخول من جديد لمتابعة عملك. الفاتورة أو عرض السعر الذي لم يُرسَل يبقى محفوظاً كمسودة على هذا الجهاز إن عدتَ بالحساب نفسه.</p>
        <Link to="/signin">تسجيل الدخول</Link>
      </Panel>
    );
  }
  if (status === 403) {
    return (
      <Panel title="هذه الصفحة ليست ضمن صلاحياتك">
        <p>اطلب الصلاحية من مالك الحساب.</p>
      </Panel>
    );
  }
  return (
    <Panel title={status === 0 ? "لا يوجد اتصال بالخادم" : "تعذّر تحميل البيانات"}>
      <p>{errorText(error)}</p>
      <SupportCode error={error} />
      <RetryButton onRetry={onRetry} />
    </Panel>
  );
}

/** One display under every form for a failed write. */
/**
 * The Arabic field messages of a refusal, once each, for a screen that has no
 * fields of its own to mark (the till's cart, a one-button action).
 */
export function fieldMessages(error: unknown): string[] {
  if (!isApiError(error)) return [];
  const out: string[] = [];
  for (const m of Object.values(error.fields)) {
    if (typeof m === "string" && /[\u0600-\u06FF]/.test(m) && !out.includes(m)) out.push(m);
  }
  return out;
}

export function WriteError({
  error,
  title = "تعذّر الحفظ",
  onRetry,
  marksFields = true,
}: {
  error: unknown;
  title?: string;
  onRetry?: () => void;
  /** False where the screen marks no fields: their messages are listed here instead. */
  marksFields?: boolean;
}) {
  if (!error) return null;
  if (isUncertainWrite(error)) {
    const e = error as ApiError;
    return (
      <Panel title="لم نتأكد إن كان الحفظ قد تم">
        <p>
          {e.status === 0 ? "انقطع الاتصال أثناء الإرسال." : "الخادم لم يردّ في الوقت المناسب."} بياناتك باقية في النموذج.{" "}
          {e.carriesClientId
            ? "أعد المحاولة بالضغطة نفسها: الطلب يحمل المعرّف نفسه، فإن كان قد حُفظ فلن يتكرر، وإلا سيُحفظ مرة واحدة."
            : "هذا الإجراء لا يحمل معرّفاً يمنع التكرار، فقد يكون نُفّذ فعلاً: افتح السجل وتحقق من النتيجة قبل أن تعيد المحاولة."}
        </p>
        <SupportCode error={error} />
        <RetryButton onRetry={onRetry} />
      </Panel>
    );
  }
  if (isDiscountReload(error)) {
    const own = "هذا المستند عليه خصم محفوظ والصفحة التي أمامك قديمة — حدّث الصفحة ثم أعد المحاولة حتى لا يضيع الخصم.";
    const detail = (error as ApiError).detailAr;
    return (
      <Panel title="حدّث الصفحة قبل أن تحفظ">
        <p>{own}</p>
        {detail !== own && <p>{detail}</p>}
        <button type="button" className="primary" onClick={() => window.location.reload()}>
          تحديث الصفحة
        </button>
      </Panel>
    );
  }
  if (isWritesDisabled(error)) {
    const e = error as ApiError;
    const jofotara = e.code === "jofotara_disabled";
    return (
      <Panel title={jofotara ? "الربط مع نظام الفوترة الوطني متوقف مؤقتاً" : "الحفظ متوقف مؤقتاً على الخادم"}>
        <p>
          {jofotara ? "لم يُرسَل شيء ولم يصدر أي مستند." : "لم يُحفظ شيء."} بياناتك باقية في النموذج كما هي، والضغط على الزر نفسه لاحقاً لن يكرر المستند.
        </p>
        <p>{e.detailAr}</p>
      </Panel>
    );
  }
  const text = isDiscountNotReady(error)
    ? "ميزة الخصم لم تُفعَّل بعد في قاعدة البيانات — احفظ المستند بدون خصم أو تواصل مع الدعم."
    : isUnsupportedMedia(error)
      ? "تعذّر إرسال الطلب بصيغة غير مدعومة. حدّث الصفحة وأعد المحاولة، وإن تكرر فتواصل مع الدعم."
      : errorText(error);
  const hasFields = isApiError(error) && Object.keys(error.fields).length > 0;
  const listed = marksFields ? [] : fieldMessages(error);
  // A refusal that only carries field messages says nothing of its own.
  const generic = isApiError(error) && text === defaultTextFor(error.status);
  return (
    <Panel title={title}>
      {!(listed.length > 0 && generic) && <p>{text}</p>}
      {marksFields && hasFields && <p>راجع الحقول المعلّمة بالأحمر.</p>}
      {listed.length > 0 && (
        <ul>
          {listed.map((m) => (
            <li key={m}>{m}</li>
          ))}
        </ul>
      )}
      <SupportCode error={error} />
    </Panel>
  );
}

/** Above a list whose later page failed: the last rows stay, with this. */
export function ListStaleStrip({ onRetry }: { onRetry?: () => void }) {
  return (
    <div className="warning-strip" role="status">
      تعذّر تحديث القائمة. المعروض آخر ما حُمّل وقد لا يكون الأحدث. <RetryButton onRetry={onRetry} />
    </div>
  );
}

export function useOnline(): boolean {
  const [online, setOnline] = useState(() => (typeof navigator === "undefined" ? true : navigator.onLine !== false));
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener("online", up);
    window.addEventListener("offline", down);
    return () => {
      window.removeEventListener("online", up);
      window.removeEventListener("offline", down);
    };
  }, []);
  return online;
}

/** The frame's strip while the device is offline. */
export function ConnectivityStrip() {
  if (useOnline()) return null;
  return (
    <div className="warning-strip" role="status">
      <strong>لا يوجد اتصال بالإنترنت.</strong> ما تراه آخر ما حُمّل، وأي حفظ سيفشل حتى يعود الاتصال. لا تُعد تحميل الصفحة قبل أن تحفظ.
    </div>
  );
}
