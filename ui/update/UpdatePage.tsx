// The update screen: this shell's version and the update check on demand.
import { useQuery } from "@tanstack/react-query";
import { appInfo, isDesktop } from "../bridge/bridge";
import { checkForUpdate, installUpdate, isPackageManaged, updateErrorText } from "./update";
import { useCashierBusy, useRequiredUpdate, useUpdateState } from "./use-update";
import { CopyPackageCommand, openDownload, UPDATE_BUSY_HINT_AR } from "./UpdateOverlay";
import { DOWNLOAD_SITE } from "./version";

export default function UpdatePage() {
  const desktop = isDesktop();
  const info = useQuery({ queryKey: ["shell", "app_info"], queryFn: () => appInfo(), staleTime: Infinity, enabled: desktop });
  const s = useUpdateState();
  const busy = useCashierBusy();
  const required = useRequiredUpdate();
  if (!desktop) return <p>هذه الصفحة تعمل داخل تطبيق كسترم لسطح المكتب فقط.</p>;
  const problem = s.installError ?? s.checkFailed;
  const packaged = isPackageManaged(s);
  return (
    <section className="upd-page" aria-labelledby="upd-page-title">
      <h1 id="upd-page-title">تحديث التطبيق</h1>
      <p>
        نسختك <bdi dir="ltr">{info.data?.shell_version ?? "—"}</bdi>
        {required.minimum && (
          <>
            {" "}
            · المطلوب <bdi dir="ltr">{required.minimum}</bdi> أو أحدث
          </>
        )}
      </p>
      {s.available ? (
        <p>
          يتوفر إصدار جديد من كسترم (<bdi dir="ltr">{s.available.version}</bdi>)
        </p>
      ) : (
        s.checked && !s.checkFailed && <p>لا يتوفر تحديث تلقائي الآن.</p>
      )}
      {s.available?.notes && <pre className="upd-notes">{s.available.notes}</pre>}
      {problem && problem.code !== "unavailable" && <p className="upd-error">{updateErrorText(problem.code)}</p>}
      {busy && !s.installing && <p className="upd-muted">{UPDATE_BUSY_HINT_AR}</p>}
      <div className="upd-actions">
        <button type="button" disabled={s.checking} aria-busy={s.checking} onClick={() => void checkForUpdate().catch(() => undefined)}>
          تحقّق من التحديث
        </button>
        {packaged ? (
          <CopyPackageCommand />
        ) : (
          <>
            <button
              type="button"
              disabled={!s.available || s.installing || busy}
              aria-busy={s.installing}
              onClick={() => void installUpdate().catch(() => undefined)}
            >
              حدّث الآن
            </button>
            <button type="button" onClick={() => openDownload(required.downloadUrl)}>
              نزّل من {DOWNLOAD_SITE}
            </button>
          </>
        )}
      </div>
    </section>
  );
}
