// The print buttons under a document: print, the 80 mm thermal form, PDF.
import { useRef, useState } from "react";
import { notify } from "../boot/notices";
import type { PrintDocument } from "./document";
import { isDevicePrintError } from "./printing";
import { printBuilt } from "./print-html";

type Busy = "print" | "thermal" | "pdf" | null;
type PdfSaver = (doc: PrintDocument<any>, fileName: string) => Promise<void>;

// Loaded on first use: the PDF writer and painter are not needed to print.
const savePdf: PdfSaver = (doc, fileName) => import("./pdf/pdf").then((m) => m.pdfBuilt(doc, fileName));

function ownMessage(e: unknown): string | null {
  if (isDevicePrintError(e)) return e.message;
  if (e instanceof Error && (e.name === "PdfError" || e.name === "DocumentBuildError")) return e.message;
  return null;
}

export function PrintActions({
  build,
  thermal = false,
  fileName,
  pdf = savePdf,
  disabled = false,
}: {
  build: (form: "a4" | "thermal80") => Promise<PrintDocument<any>>;
  thermal?: boolean;
  fileName: string;
  /** Saving as PDF; false leaves the button out. */
  pdf?: PdfSaver | false;
  disabled?: boolean;
}) {
  const [busy, setBusy] = useState<Busy>(null);
  const running = useRef(false);
  const act = async (which: Exclude<Busy, null>) => {
    if (running.current) return;
    running.current = true;
    setBusy(which);
    try {
      if (which === "pdf") {
        if (pdf) await pdf(await build("a4"), fileName);
        notify("نُزّل ملف PDF", "success");
      } else {
        const doc = await build(which === "thermal" ? "thermal80" : "a4");
        await printBuilt(which === "thermal" ? { ...doc, config: { ...doc.config, paper_size: "thermal80" } } : doc);
      }
    } catch (e) {
      notify(ownMessage(e) ?? (which === "pdf" ? "فشل إنشاء ملف PDF — جرّب متصفحاً آخر" : "تعذّرت الطباعة — حاول مرة أخرى"), "error");
    } finally {
      running.current = false;
      setBusy(null);
    }
  };
  const off = disabled || busy !== null;
  return (
    <div className="print-actions" role="group" aria-label="طباعة">
      <button type="button" disabled={off} aria-busy={busy === "print"} onClick={() => void act("print")}>
        طباعة
      </button>
      {thermal && (
        <button type="button" title="إيصال حراري بعرض 80 ملم" disabled={off} aria-busy={busy === "thermal"} onClick={() => void act("thermal")}>
          حراري 80 مم
        </button>
      )}
      {pdf && (
        <button type="button" disabled={off} aria-busy={busy === "pdf"} onClick={() => void act("pdf")}>
          PDF
        </button>
      )}
    </div>
  );
}
