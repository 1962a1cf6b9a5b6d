// "معاينة الطباعة": the document's own HTML in a sandboxed, unclickable
// frame, scaled to the available width.
import { useEffect, useRef, useState } from "react";
import { htmlOf, isThermalDoc, thermalWidthPx, type PrintDocument } from "./document";

type State = { kind: "idle" } | { kind: "building" } | { kind: "ready"; html: string; thermal: boolean; widthPx: number } | { kind: "build_failed" } | { kind: "render_failed" };

export function previewScale(available: number, widthPx: number, thermal: boolean): number {
  if (!(available > 0) || !(widthPx > 0)) return 1;
  return Math.min(thermal ? 1.4 : 1, available / widthPx);
}

export function PrintPreview({ build }: { build: () => Promise<PrintDocument<any>> }) {
  const [open, setOpen] = useState(false);
  const [state, setState] = useState<State>({ kind: "idle" });
  const [height, setHeight] = useState<number | null>(null);
  const [available, setAvailable] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLIFrameElement>(null);

  const load = () => {
    setState({ kind: "building" });
    setHeight(null);
    build().then(
      (doc) => {
        try {
          const thermal = isThermalDoc(doc);
          setState({ kind: "ready", html: htmlOf(doc, undefined, { guides: true }), thermal, widthPx: thermal ? thermalWidthPx(doc) : 800 });
        } catch {
          setState({ kind: "build_failed" });
        }
      },
      () => setState({ kind: "build_failed" }),
    );
  };

  useEffect(() => {
    if (open && state.kind === "idle") load();
  });

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setAvailable(el.clientWidth));
    ro.observe(el);
    setAvailable(el.clientWidth);
    return () => ro.disconnect();
  }, [open, state.kind]);

  const measured = () => {
    try {
      const d = frame.current?.contentDocument;
      if (!d) throw new Error("no document");
      setHeight(Math.max(d.documentElement.scrollHeight, d.body?.scrollHeight ?? 0));
    } catch {
      setState({ kind: "render_failed" });
    }
  };

  return (
    <div className="print-preview">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {open ? "إخفاء المعاينة" : "معاينة الطباعة"}
      </button>
      {open && (
        <div ref={box} className="print-preview-box">
          {state.kind === "building" && <p aria-busy="true">…</p>}
          {state.kind === "build_failed" && (
            <p role="alert">
              تعذّر تجهيز المعاينة.{" "}
              <button type="button" onClick={load}>
                إعادة المحاولة
              </button>
            </p>
          )}
          {state.kind === "render_failed" && <p role="alert">تعذّر عرض المعاينة — أعد المحاولة.</p>}
          {state.kind === "ready" && (() => {
            const w = state.thermal ? state.widthPx || 302 : 800;
            const h = height ?? (state.thermal ? 640 : 1130);
            const scale = previewScale(available, w, state.thermal);
            return (
              <div style={{ width: w * scale, height: Math.max(h, state.thermal ? 0 : 1130) * scale, overflow: "hidden" }}>
                <iframe
                  ref={frame}
                  title="معاينة الطباعة"
                  sandbox="allow-same-origin"
                  srcDoc={state.html}
                  tabIndex={-1}
                  onLoad={measured}
                  style={{
                    width: w,
                    height: Math.max(h, state.thermal ? 0 : 1130),
                    border: 0,
                    pointerEvents: "none",
                    transform: `scale(${scale})`,
                    transformOrigin: "top right",
                    background: "#fff",
                  }}
                />
              </div>
            );
          })()}
        </div>
      )}
    </div>
  );
}
