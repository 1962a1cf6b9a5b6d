// The screens of the gate chain that stand in for the frame: the user record
// failing, the switch state unknown, the switch screen, and leaving for the
// older system.
import { useEffect, useRef, useState } from "react";
import { useMutation, useQueryClient, type QueryObserverResult } from "@tanstack/react-query";
import { apiSend } from "../api/client";
import { companyPath } from "../api/query-string";
import { errorText, isApiError } from "../api/errors";
import { LoadError } from "../api/ErrorDisplays";
import { lockStore } from "../api/lock-store";
import { useAuth } from "../auth/AuthProvider";
import { Splash } from "../boot/Splash";
import { LEGACY_URL } from "../boot/config";
import { follow } from "../links/follow";
import { canSwitchNow, HANDOFF_TO_LIVE_KEY } from "./gates";
import { ME_KEY } from "./me";
import { useV2Status, v2StatusKey } from "./v2-status";
import { useSupportHref } from "./support";
import { success } from "./toasts";
import { trapTab } from "./popover";
import type { CompanyEntry } from "./types";

function SignOutButton() {
  const { signOut } = useAuth();
  return (
    <button type="button" className="button" onClick={() => void signOut()}>
      تسجيل الخروج
    </button>
  );
}

function SupportLink({ text }: { text?: string }) {
  const href = useSupportHref(text);
  return (
    <a className="button" href={href} target="_blank" rel="noreferrer">
      تواصل مع الدعم
    </a>
  );
}

export function LoadErrorSplash({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  return (
    <Splash>
      <LoadError error={error} onRetry={onRetry} />
      <SignOutButton />
    </Splash>
  );
}

export const VERIFY_RETRY_MS = [1500, 4000, 9000] as const;

export function VerifyFailedScreen({ refetchMe }: { refetchMe: () => Promise<unknown>; }) {
  const running = useRef(false);
  const retry = () => {
    if (running.current) return;
    running.current = true;
    refetchMe().finally(() => {
      running.current = false;
    });
  };
  useEffect(() => {
    const timers = VERIFY_RETRY_MS.map((ms) => setTimeout(retry, ms));
    return () => timers.forEach(clearTimeout);
    // Scheduled once when the screen shows.
  }, []);
  return (
    <main className="gate-screen" aria-labelledby="verify-title">
      <h1 id="verify-title">تعذّر التحقق من حالة شركتك</h1>
      <p>تعذّر التحقق من حالة التحويل إلى النظام الجديد. نعيد المحاولة تلقائياً؛ بياناتك سليمة ولم يتغيّر فيها شيء.</p>
      <div className="actions">
        <button type="button" className="button primary" onClick={retry}>
          أعد المحاولة
        </button>
        <SupportLink />
        <SignOutButton />
      </div>
    </main>
  );
}

/** Records the hand-back and leaves for the older system. */
export function LeaveScreen() {
  useEffect(() => {
    try {
      sessionStorage.setItem(HANDOFF_TO_LIVE_KEY, String(Date.now()));
    } catch {
      // Storage blocked: the older system starts its own sign-in.
    }
    void follow(LEGACY_URL + "/auth/handoff/begin", "replace");
  }, []);
  return (
    <Splash>
      <p>جارٍ فتح حسابك…</p>
    </Splash>
  );
}

export function SwitchScreen({ company, refetchMe }: { company: CompanyEntry; refetchMe: () => Promise<QueryObserverResult<unknown>> | Promise<unknown> }) {
  const qc = useQueryClient();
  const status = useV2Status(company.id, { poll: true });
  const lock = lockStore.lockOf(company.id);
  const [confirming, setConfirming] = useState(false);
  const [sure, setSure] = useState(false);
  const [failure, setFailure] = useState<{ text: string; reason?: string } | null>(null);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!status.data?.enabled) return;
    lockStore.clear(company.id);
    void refetchMe();
  }, [status.data?.enabled, company.id, refetchMe]);

  const sw = useMutation({
    mutationFn: () => apiSend("POST", companyPath(company.id, "v2-switch"), { enabled: true }),
    onSuccess: async () => {
      lockStore.markSwitched();
      lockStore.clear(company.id);
      setConfirming(false);
      await Promise.all([qc.invalidateQueries({ queryKey: ME_KEY }), qc.invalidateQueries({ queryKey: v2StatusKey(company.id) })]);
      success("تم تحويل شركتك إلى النظام الجديد");
    },
    onError: (e) => {
      const reason = isApiError(e) ? e.reason ?? "" : "";
      if (reason === "blocked") {
        setConfirming(false);
        void status.refetch();
        return;
      }
      const needsSupport = reason.startsWith("snapshot_") || (isApiError(e) && e.code === "v2_optin_unavailable");
      setFailure({ text: errorText(e), reason: needsSupport ? reason || (isApiError(e) ? e.code : undefined) : undefined });
    },
  });

  const s = status.data;
  const blockers = s?.blockers ?? [];
  const possible = canSwitchNow(s, lock, company);

  if (!possible) {
    const ownerNotOpen = s?.self_switch_open === false && (s?.viewer_role ?? company.role) === "owner";
    return (
      <main className="gate-screen" aria-labelledby="switch-title">
        <h1 id="switch-title">شركتك على النظام الحالي</h1>
        <p>{ownerNotOpen ? "لم يُفتح التحويل الذاتي لشركتك بعد. سنخبرك حين يصبح متاحاً." : "وحده مالك الشركة يستطيع تحويلها إلى النظام الجديد."}</p>
        <div className="actions">
          <button type="button" className="button primary" onClick={() => void status.refetch()}>
            تحقّق من جديد
          </button>
          <a className="button" href={LEGACY_URL} onClick={(e) => { e.preventDefault(); void follow(LEGACY_URL); }}>
            افتح النظام الحالي
          </a>
          <SupportLink />
          <SignOutButton />
        </div>
      </main>
    );
  }

  return (
    <main className="gate-screen" aria-labelledby="switch-title">
      <h1 id="switch-title">التحويل إلى النظام الجديد</h1>
      <p>يبقى كل شيء في مكانه: لا تُنقل بياناتك ولا تُحذف، وتعمل شركتك بعد التحويل على النظام الجديد مباشرة.</p>
      {blockers.length > 0 && (
        <section className="blockers" aria-labelledby="blockers-title">
          <h2 id="blockers-title">لا يمكن التحويل الآن</h2>
          <ul>
            {blockers.map((b) => (
              <li key={b.code}>{b.message_ar}</li>
            ))}
          </ul>
          {blockers.some((b) => b.code === "pos_shift_open") && <p>عالج ما سبق ثم حدّث الحالة.</p>}
          <button type="button" className="button" onClick={() => void status.refetch()}>
            تحديث الحالة
          </button>
        </section>
      )}
      {failure && (
        <div className="form-error" role="alert">
          <p>{failure.text}</p>
          {failure.reason !== undefined && <SupportLink text={"v2 switch: " + failure.reason} />}
        </div>
      )}
      <div className="actions">
        <button type="button" className="button primary" disabled={!s || blockers.length > 0} onClick={() => { setSure(false); setConfirming(true); }}>
          حوّل شركتي الآن
        </button>
        <SignOutButton />
      </div>
      {confirming && (
        <div className="modal-backdrop">
          <div ref={dialog} className="modal" role="dialog" aria-modal="true" aria-labelledby="confirm-switch-title" onKeyDown={(e) => { if (e.key === "Escape") setConfirming(false); trapTab(dialog.current, e); }}>
            <h2 id="confirm-switch-title">تأكيد التحويل النهائي</h2>
            <label className="check">
              <input type="checkbox" checked={sure} onChange={(e) => setSure(e.target.checked)} autoFocus />
              أفهم أن التحويل نهائي ولا رجوع منه
            </label>
            <div className="modal-actions">
              <button type="button" className="button primary" disabled={!sure || sw.isPending} onClick={() => sw.mutate()}>
                نعم، حوّل شركتي
              </button>
              <button type="button" className="button" onClick={() => setConfirming(false)}>
                إلغاء
              </button>
            </div>
          </div>
        </div>
      )}
    </main>
  );
}
