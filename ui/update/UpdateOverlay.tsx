// The update notice, the blocking required-update screen, and the strip the
// cashier shows instead while a sale is in progress.
import { useEffect, useRef, useState } from "react";
import { Wordmark } from "../boot/Wordmark";
import { trapTab } from "../routes/popover";
import { invoke } from "../bridge/bridge";
import { checkUnlessInstalling, dismissUpdate, installUpdate, isPackageManaged, startUpdatePolling } from "./update";
import { PACKAGE_UPDATE_COMMAND, updateErrorText } from "./update";
import { useCashierBusy, useRequiredUpdate, useUpdateState } from "./use-update";
import { DOWNLOAD_PAGE, DOWNLOAD_SITE } from "./version";
import "./update.css";

export const UPDATE_BUSY_HINT_AR = "أنهِ العملية الحالية أولاً";
export const REQUIRED_TITLE_AR = "يلزم تحديث كسترم للمتابعة";
export const REQUIRED_BODY_AR =
  "هذه النسخة لم تعد مدعومة. التحديث قصير وبياناتك محفوظة في حسابك ولا يتأثر منها شيء، وسيُغلق التطبيق مؤقتاً أثناء التثبيت.";
export const REQUIRED_STRIP_AR = "يلزم تحديث بعد إنهاء هذه العملية";

export function openDownload(url: string = DOWNLOAD_PAGE): void {
  invoke("open_external", { url }).catch(() => {
    window.open(url, "_blank", "noopener");
  });
}

// A packaged program's download alternative: the package manager's command,
// ready to paste into a terminal.
export function CopyPackageCommand({ primary = false }: { primary?: boolean }) {
  const [copied, setCopied] = useState<boolean | null>(null);
  const copy = () => {
    const done = navigator.clipboard?.writeText(PACKAGE_UPDATE_COMMAND);
    if (!done) return setCopied(false);
    done.then(
      () => setCopied(true),
      () => setCopied(false),
    );
  };
  return (
    <>
      <button type="button" className={primary ? "upd-primary" : ""} data-primary={primary ? true : undefined} onClick={copy}>
        نسخ الأمر <bdi dir="ltr">{PACKAGE_UPDATE_COMMAND}</bdi>
      </button>
      {copied !== null && <span role="status">{copied ? "نُسخ الأمر." : "تعذّر النسخ. اكتب الأمر يدوياً."}</span>}
    </>
  );
}

export function UpdateNotice() {
  const s = useUpdateState();
  const busy = useCashierBusy();
  if (!s.available || s.dismissedVersion === s.available.version) return null;
  const blocked = busy && !s.installing;
  return (
    <div role="status" className="banner upd-notice" aria-label="يتوفر إصدار جديد من كسترم">
      <span>
        يتوفر إصدار جديد من كسترم (<bdi dir="ltr">{s.available.version}</bdi>)
      </span>
      {blocked && <span className="upd-muted">{UPDATE_BUSY_HINT_AR}</span>}
      <button type="button" disabled={blocked || s.installing} aria-busy={s.installing} onClick={() => void installUpdate().catch(() => undefined)}>
        حدّث الآن
      </button>
      {s.installError && (
        <>
          <span className="upd-error">{updateErrorText(s.installError.code)}</span>
          <button type="button" onClick={() => openDownload()}>
            نزّل من {DOWNLOAD_SITE}
          </button>
        </>
      )}
      <button type="button" title="إخفاء حتى تشغيل التطبيق مرة أخرى" onClick={dismissUpdate}>
        إخفاء التذكير
      </button>
    </div>
  );
}

export function UpdateRequired() {
  const required = useRequiredUpdate();
  const busy = useCashierBusy();
  const s = useUpdateState();
  const dialogRef = useRef<HTMLDivElement>(null);
  const show = required.required && !busy;

  useEffect(() => {
    if (show) checkUnlessInstalling().catch(() => undefined);
  }, [show]);

  useEffect(() => {
    if (!show) return;
    const el = dialogRef.current;
    el?.querySelector<HTMLElement>("[data-primary]")?.focus();
    const trap = (e: KeyboardEvent) => trapTab(el, e);
    document.addEventListener("keydown", trap, true);
    return () => document.removeEventListener("keydown", trap, true);
  }, [show, s.installError, s.checkFailed, s.checked]);

  if (!show) return null;
  // Installed by the package manager: its update is the only way, nothing to install here.
  const packaged = isPackageManaged(s);
  const noAutomatic = s.checked && !s.checking && !s.available && !s.installing;
  const problem = packaged
    ? { code: "package_managed" as const }
    : (s.installError ?? (noAutomatic ? { code: "no_update" as const } : null));
  const downloadFirst = problem !== null;
  const install = (
    <button
      key="install"
      type="button"
      className={downloadFirst ? "" : "upd-primary"}
      data-primary={downloadFirst ? undefined : true}
      disabled={s.installing}
      aria-busy={s.installing}
      onClick={() => void installUpdate().catch(() => undefined)}
    >
      حدّث الآن
    </button>
  );
  const download = (
    <button
      key="download"
      type="button"
      className={downloadFirst ? "upd-primary" : ""}
      data-primary={downloadFirst ? true : undefined}
      onClick={() => openDownload(required.downloadUrl)}
    >
      نزّل النسخة الجديدة
    </button>
  );
  return (
    <div className="upd-backdrop">
      <div ref={dialogRef} role="alertdialog" aria-modal="true" aria-labelledby="upd-title" aria-describedby="upd-body" className="upd-dialog">
        <Wordmark size={48} />
        <h1 id="upd-title">{REQUIRED_TITLE_AR}</h1>
        <p id="upd-body">{REQUIRED_BODY_AR}</p>
        <p className="upd-muted">
          نسختك <bdi dir="ltr">{required.current ?? "—"}</bdi> · المطلوب <bdi dir="ltr">{required.minimum}</bdi> أو أحدث
        </p>
        {problem && <p className="upd-error">{updateErrorText(problem.code)}</p>}
        <div className="upd-actions">
          {packaged ? <CopyPackageCommand primary /> : downloadFirst ? [download, install] : [install, download]}
        </div>
      </div>
    </div>
  );
}

export function RequiredUpdateStrip() {
  const required = useRequiredUpdate();
  const busy = useCashierBusy();
  if (!required.required || !busy) return null;
  return (
    <span role="status" className="upd-strip">
      {REQUIRED_STRIP_AR}
    </span>
  );
}

// Mounted beside the router: starts the polling and shows the blocking
// screen; the notice itself sits in the frame's banner stack (UpdateBanner).
export function UpdateOverlay() {
  useEffect(() => startUpdatePolling(), []);
  return <UpdateRequired />;
}

export default UpdateOverlay;
