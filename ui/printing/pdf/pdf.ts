// PDF export without a print dialog: the document is laid out in a hidden
// frame, cut into pages, each page painted into a canvas through an SVG
// snapshot of the live layout, encoded as JPEG and written into a PDF file.
import { htmlOf, isThermalDoc, safeFileName, thermalPaperMm, thermalWidthPx, type PrintDocument } from "../document";
import { layoutFrame } from "../print-html";
import { letterheadState } from "../template";
import { cutPages, pageContentPx, TooManyPagesError, type Interval, type Layout, type Slice, type TableBand } from "./cut";
import { writePdf, type PdfPage } from "./writer";

export type PdfErrorCode = "too_large" | "canvas" | "fonts" | "render";

export const PDF_MESSAGES: Record<PdfErrorCode, string> = {
  too_large: "المستند كبير جداً لإنشاء PDF في المتصفح — ضيّق الفترة أو قلّل عدد الصفوف، أو استخدم «طباعة» ثم «حفظ كـ PDF».",
  canvas: "المتصفح لا يوفّر ذاكرة رسم كافية لإنشاء PDF (يحدث غالباً على الجوال) — جرّب من الحاسوب أو استخدم «طباعة» ثم «حفظ كـ PDF».",
  fonts: "تعذّر تحميل خطوط المستند لتضمينها في ملف PDF — تحقق من الاتصال وأعد المحاولة.",
  render: "تعذّر رسم المستند في هذا المتصفح — أعد المحاولة، أو استخدم «طباعة» ثم «حفظ كـ PDF».",
};

export class PdfError extends Error {
  readonly code: PdfErrorCode;
  constructor(code: PdfErrorCode, cause?: unknown) {
    super(PDF_MESSAGES[code], cause === undefined ? undefined : { cause });
    this.name = "PdfError";
    this.code = code;
  }
}

const PT_PER_MM = 72 / 25.4;
export const A4_PT = { width: 595.28, height: 841.89, margin: 24 };
const A4_LAYOUT_PX = 800;
const MAX_SCALE = 2;
const MIN_SCALE = 0.75;
const MAX_PIXELS = 16_000_000;
const MAX_SIDE = 8000;
const MAX_SVG_CHARS = 60_000_000;
const DECODE_WAIT_MS = 30_000;
const FONT_WAIT_MS = 4000;
const FETCH_WAIT_MS = 8000;
const PROBE_WAIT_MS = 2500;
const PROBE_STEP_MS = 40;
const JPEG_QUALITY = 0.92;
const THIN_MIN_ROWS = 30;
export const DOWNLOAD_REVOKE_MS = 30_000;
const SAMPLE = "فاتورة ضريبية Ag 0123";

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function withTimeout<T>(p: Promise<T>, ms: number, onTimeout: () => Error): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const t = setTimeout(() => reject(onTimeout()), ms);
    p.then(
      (v) => {
        clearTimeout(t);
        resolve(v);
      },
      (e) => {
        clearTimeout(t);
        reject(e);
      },
    );
  });
}

// ---------------------------------------------------------------------------
// Fonts as data

const fontData = new Map<string, Promise<string>>();

function base64(bytes: Uint8Array): string {
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

async function fetchTyped(url: string, kind: "font" | "css"): Promise<Response> {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), FETCH_WAIT_MS);
  try {
    const res = await fetch(url, { credentials: "omit", signal: ctl.signal });
    const type = (res.headers.get("content-type") ?? "").toLowerCase();
    const okType = kind === "css" ? type.includes("css") : /font|woff|octet-stream/.test(type);
    if (!res.ok || !okType) throw new Error(`bad answer for ${url}`);
    return res;
  } finally {
    clearTimeout(timer);
  }
}

function fontDataUrl(url: string): Promise<string> {
  let p = fontData.get(url);
  if (!p) {
    p = fetchTyped(url, "font").then(async (res) => "data:font/woff2;base64," + base64(new Uint8Array(await res.arrayBuffer())));
    p.catch(() => fontData.delete(url));
    fontData.set(url, p);
  }
  return p;
}

const FACE_RE = /@font-face\s*\{[^}]*\}/g;
const URL_RE = /url\(\s*['"]?([^'")]+)['"]?\s*\)/;

// The page's own faces (all but latin-ext) with their files as data URLs.
export async function embeddedFontRules(css: string, base: string): Promise<string[]> {
  const faces = (css.match(FACE_RE) ?? []).filter((r) => !/lat(in)?-ext/.test(r));
  return Promise.all(
    faces.map(async (rule) => {
      const m = rule.match(URL_RE);
      if (!m) return rule;
      const data = await fontDataUrl(new URL(m[1], base).href);
      // Only the first source is kept: the data URL stands for it.
      return rule.replace(/src\s*:[^;}]*/, `src:url(${data}) format('woff2')`);
    }),
  );
}

let uiFonts: { at: number; rules: Promise<string[]> } | null = null;

// The UI's own fonts (sheets marked data-ui-fonts), for pages without faces.
function uiFontRules(): Promise<string[]> {
  if (uiFonts && (uiFonts.at === 0 || Date.now() - uiFonts.at < 30_000)) return uiFonts.rules;
  const links = Array.from(document.querySelectorAll<HTMLLinkElement>("link[data-ui-fonts][href]"));
  const rules = Promise.all(
    links.map(async (l) => {
      const sheetUrl = new URL(l.href, location.href);
      const css = await (await fetchTyped(sheetUrl.href, "css")).text();
      const faces = (css.match(FACE_RE) ?? []).filter((r) => !/(ext|math|symbols)\.v\d/.test(r));
      return Promise.all(
        faces.map(async (rule) => {
          const m = rule.match(URL_RE);
          if (!m) return rule;
          const url = new URL(m[1], sheetUrl);
          if (url.origin !== sheetUrl.origin) throw new Error("font from another origin");
          return rule.replace(/src\s*:[^;}]*/, `src:url(${await fontDataUrl(url.href)}) format('woff2')`);
        }),
      );
    }),
  ).then((all) => all.flat());
  uiFonts = { at: 0, rules };
  rules.catch(() => {
    // A failed collection counts as none for 30 s, then is tried again.
    uiFonts = { at: Date.now(), rules: Promise.resolve([]) };
  });
  return rules;
}

type Face = { family: string; weight: string; style: string };

function facesOf(rules: readonly string[]): Face[] {
  const seen = new Set<string>();
  const out: Face[] = [];
  for (const r of rules) {
    const family = /font-family\s*:\s*['"]?([^;'"]+)['"]?/.exec(r)?.[1]?.trim();
    if (!family) continue;
    const weight = /font-weight\s*:\s*([^;]+)/.exec(r)?.[1]?.trim().split(/\s+/)[0] ?? "400";
    const style = /font-style\s*:\s*([^;]+)/.exec(r)?.[1]?.trim() ?? "normal";
    const key = `${family}|${weight}|${style}`;
    if (!seen.has(key)) {
      seen.add(key);
      out.push({ family, weight, style });
    }
  }
  return out;
}

async function waitForFaces(doc: Document, faces: readonly Face[]): Promise<void> {
  const set = (doc as Document & { fonts?: FontFaceSet }).fonts;
  if (!set) return;
  await withTimeout(set.ready.then(() => undefined), FONT_WAIT_MS, () => new PdfError("fonts")).catch(() => undefined);
  await Promise.all(
    faces.map((f) =>
      withTimeout(set.load(`${f.style} ${f.weight} 16px '${f.family}'`, SAMPLE), FONT_WAIT_MS, () => new PdfError("fonts")).catch(() => undefined),
    ),
  );
}

// ---------------------------------------------------------------------------
// Measuring the layout

function relTop(el: Element, originTop: number): Interval {
  const r = el.getBoundingClientRect();
  return [r.top - originTop, r.bottom - originTop];
}

export function measureLayout(doc: Document): Layout {
  const originTop = doc.documentElement.getBoundingClientRect().top;
  const forbidden: Interval[] = [];
  const add = (iv: Interval) => {
    if (iv[1] - iv[0] > 0.5) forbidden.push(iv);
  };
  for (const el of Array.from(doc.querySelectorAll("tr, img, svg, canvas, [data-keep]"))) add(relTop(el, originTop));
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  const range = doc.createRange();
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.nodeValue?.trim()) continue;
    if ((n.parentElement as Element | null)?.closest("tr, style, script, title")) continue;
    range.selectNodeContents(n);
    for (const r of Array.from(range.getClientRects())) add([r.top - originTop, r.bottom - originTop]);
  }
  const tables: TableBand[] = [];
  for (const t of Array.from(doc.querySelectorAll("table"))) {
    const head = t.tHead;
    const body = t.tBodies[0];
    if (!head || !body) continue;
    const [headTop, headBottom] = relTop(head, originTop);
    const [, bodyBottom] = relTop(body, originTop);
    tables.push({ headTop, headBottom, bodyBottom });
  }
  const end = Math.max(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0);
  return { end, forbidden, tables };
}

// ---------------------------------------------------------------------------
// Snapshots

const XHTML = "http://www.w3.org/1999/xhtml";

function pageCss(doc: Document): string {
  return Array.from(doc.querySelectorAll("style"))
    .map((s) => (s.textContent ?? "").replace(FACE_RE, ""))
    .join("\n");
}

// Big uniform tables keep only the rows near the region; each run of dropped
// rows becomes spacer rows of the same height (two when the run is even, so
// alternating row colours keep their parity), and fixed column widths keep
// the columns where they were.
function thinTables(clone: Element, live: Element, from: number, to: number, originTop: number): void {
  const liveTables = Array.from(live.querySelectorAll("table"));
  const cloneTables = Array.from(clone.querySelectorAll("table"));
  liveTables.forEach((lt, ti) => {
    const ct = cloneTables[ti];
    const body = lt.tBodies[0];
    if (!ct || !body || body.rows.length < THIN_MIN_ROWS) return;
    const rows = Array.from(body.rows);
    const cells = rows[0].cells.length;
    const simple = rows.every((r) => r.cells.length === cells && Array.from(r.cells).every((c) => c.colSpan === 1 && c.rowSpan === 1 && !c.querySelector("table")));
    if (!simple) return;
    const widths = Array.from(rows[0].cells).map((c) => c.getBoundingClientRect().width);
    const colgroup = ct.ownerDocument.createElementNS(XHTML, "colgroup");
    for (const w of widths) {
      const col = ct.ownerDocument.createElementNS(XHTML, "col");
      col.setAttribute("style", `width:${w}px`);
      colgroup.appendChild(col);
    }
    ct.insertBefore(colgroup, ct.firstChild);
    ct.setAttribute("style", `${ct.getAttribute("style") ?? ""};table-layout:fixed;width:${lt.getBoundingClientRect().width}px`);
    const cloneRows = Array.from((ct as HTMLTableElement).tBodies[0].rows);
    let run: HTMLTableRowElement[] = [];
    let runHeight = 0;
    const flush = () => {
      if (!run.length) return;
      const parts = run.length % 2 === 0 ? [runHeight / 2, runHeight / 2] : [runHeight];
      for (const h of parts) {
        const tr = ct.ownerDocument.createElementNS(XHTML, "tr");
        tr.setAttribute("style", `height:${h}px`);
        const td = ct.ownerDocument.createElementNS(XHTML, "td");
        td.setAttribute("colspan", String(cells));
        td.setAttribute("style", "padding:0;border:0;height:" + h + "px");
        tr.appendChild(td);
        run[0].parentNode!.insertBefore(tr, run[0]);
      }
      for (const r of run) r.remove();
      run = [];
      runHeight = 0;
    };
    rows.forEach((r, i) => {
      const rect = r.getBoundingClientRect();
      const top = rect.top - originTop;
      const bottom = rect.bottom - originTop;
      if (bottom < from - 1 || top > to + 1) {
        run.push(cloneRows[i]);
        runHeight += rect.height;
      } else flush();
    });
    flush();
  });
}

function svgOf(doc: Document, css: string, fontCss: string, width: number, from: number, to: number, scale: number): string {
  const originTop = doc.documentElement.getBoundingClientRect().top;
  const clone = doc.body.cloneNode(true) as HTMLElement;
  thinTables(clone, doc.body, from, to, originTop);
  for (const el of Array.from(clone.querySelectorAll("script, .lh-guide"))) el.remove();
  const html = doc.documentElement;
  const dir = html.getAttribute("dir") === "ltr" ? "ltr" : "rtl";
  // A right-to-left body sits at the right edge of the wider foreignObject.
  const origin = dir === "rtl" ? "100% 0" : "0 0";
  clone.setAttribute("style", `margin:0;width:${width}px;transform-origin:${origin};transform:scale(${scale}) translateY(${-from}px)`);
  const body = new XMLSerializer().serializeToString(clone);
  const height = to - from;
  const content =
    `<html xmlns="${XHTML}" dir="${dir}" lang="${html.getAttribute("lang") ?? "ar"}">` +
    `<head><style>${escapeXmlText(fontCss + "\n" + css)}</style></head>` +
    body +
    `</html>`;
  // The scale is a CSS transform of the content, not a viewBox: WebKitGTK
  // paints a foreignObject at its own size and ignores the viewBox scaling.
  const w = Math.round(width * scale);
  const h = Math.round(height * scale);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}">` +
    `<foreignObject x="0" y="0" width="${w}" height="${h}">${content}</foreignObject></svg>`
  );
}

function escapeXmlText(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function decode(svg: string): Promise<HTMLImageElement> {
  if (svg.length > MAX_SVG_CHARS) return Promise.reject(new PdfError("too_large"));
  // A data URL, not an object URL: Chromium taints a canvas that draws a
  // foreignObject SVG from a blob, and a tainted canvas cannot be encoded.
  const url = "data:image/svg+xml;base64," + base64(new TextEncoder().encode(svg));
  const img = new Image();
  const done = new Promise<HTMLImageElement>((resolve, reject) => {
    img.onload = () => resolve(img);
    img.onerror = () => reject(new PdfError("render"));
  });
  img.src = url;
  return withTimeout(
    done.then((i) => (i.decode ? i.decode().then(() => i, () => i) : i)),
    DECODE_WAIT_MS,
    () => new PdfError("render"),
  );
}

function toJpeg(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise<Uint8Array>((resolve, reject) => {
    try {
      canvas.toBlob(
        (blob) => {
          if (!blob || blob.type !== "image/jpeg") return reject(new PdfError("canvas"));
          blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), (e) => reject(new PdfError("canvas", e)));
        },
        "image/jpeg",
        JPEG_QUALITY,
      );
    } catch (e) {
      reject(new PdfError("canvas", e));
    }
  });
}

export function sliceScale(width: number, height: number): number {
  return Math.min(MAX_SCALE, Math.sqrt(MAX_PIXELS / (width * height)), MAX_SIDE / width, MAX_SIDE / height);
}

// Paints one page: the repeated header (if any) at the top, the body below.
// Paints one page and starts its JPEG encoding; the canvas is released once
// the encoding is done, so the next page can be painted meanwhile.
async function paint(
  doc: Document,
  css: string,
  fontCss: string,
  width: number,
  slice: Slice,
  headers: Map<string, Promise<HTMLImageElement>>,
): Promise<{ encoded: Promise<Uint8Array>; w: number; h: number; cssHeight: number }> {
  const g = slice.header ? slice.header.bottom - slice.header.top : 0;
  const bodyH = slice.to - slice.from;
  const cssHeight = g + bodyH;
  const scale = sliceScale(width, cssHeight);
  if (scale < MIN_SCALE) throw new PdfError("too_large");
  const canvas = document.createElement("canvas");
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(cssHeight * scale);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new PdfError("canvas");
  const release = () => {
    // Released at once: twenty pages at 2× would otherwise hold hundreds of MB.
    canvas.width = 0;
    canvas.height = 0;
  };
  try {
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (slice.header) {
      // A repeated header is the same picture on every page of its table: made once.
      const { top, bottom } = slice.header;
      const key = `${top}:${bottom}:${scale}`;
      let head = headers.get(key);
      if (!head) {
        const svg = await timed("snapshot", () => svgOf(doc, css, fontCss, width, top, bottom, scale));
        head = timed("decode", () => decode(svg));
        headers.set(key, head);
      }
      ctx.drawImage(await head, 0, 0, canvas.width, Math.round(g * scale));
    }
    const svg = await timed("snapshot", () => svgOf(doc, css, fontCss, width, slice.from, slice.to, scale));
    const body = await timed("decode", () => decode(svg));
    ctx.drawImage(body, 0, Math.round(g * scale), canvas.width, canvas.height - Math.round(g * scale));
    const w = canvas.width;
    const h = canvas.height;
    const encoded = toJpeg(canvas).finally(release);
    return { encoded, w, h, cssHeight };
  } catch (e) {
    release();
    throw e;
  }
}

// Makes sure the SVG painter really draws with the embedded faces before the
// first page: each face is drawn with a name that does not exist and with its
// own family until the two differ (or the wait runs out).
const probed = new Set<string>();

async function probeFonts(fontCss: string, faces: readonly Face[]): Promise<void> {
  const key = faces.map((f) => `${f.family}|${f.weight}`).join(",");
  if (!faces.length || probed.has(key)) return;
  const draw = async (familyOf: (f: Face) => string) => {
    const body = faces
      .map((f) => {
        const fam = familyOf(f);
        return `<div style="font-family:'${fam}';font-weight:${f.weight};font-size:20px;height:28px;white-space:nowrap">فاتورة ضريبية</div><div style="font-family:'${fam}';font-weight:${f.weight};font-size:20px;height:28px;white-space:nowrap">Ag 0123 Qy</div>`;
      })
      .join("");
    const h = faces.length * 56;
    const svg =
      `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="${h}"><foreignObject width="300" height="${h}">` +
      `<div xmlns="${XHTML}" dir="rtl"><style>${escapeXmlText(fontCss)}</style>${body}</div></foreignObject></svg>`;
    const img = await decode(svg);
    const c = document.createElement("canvas");
    c.width = 300;
    c.height = h;
    const ctx = c.getContext("2d", { willReadFrequently: true })!;
    ctx.drawImage(img, 0, 0);
    const data = ctx.getImageData(0, 0, 300, h).data;
    c.width = c.height = 0;
    return data;
  };
  const fallback = await draw(() => "kestrim-no-such-font");
  const deadline = Date.now() + PROBE_WAIT_MS;
  for (;;) {
    const real = await draw((f) => f.family);
    const rowBytes = 300 * 28 * 4;
    let all = true;
    for (let r = 0; r < faces.length * 2 && all; r++) {
      let differs = false;
      for (let i = r * rowBytes; i < (r + 1) * rowBytes; i += 4) {
        if (real[i] !== fallback[i] || real[i + 3] !== fallback[i + 3]) {
          differs = true;
          break;
        }
      }
      all = differs;
    }
    if (all) {
      probed.add(key);
      return;
    }
    if (Date.now() > deadline) return;
    await sleep(PROBE_STEP_MS);
  }
}

// ---------------------------------------------------------------------------
// The PDF

export type PdfTimings = { prepare: number; snapshot: number; decode: number; encode: number };
export type PdfMetrics = { pages: number; slices: Slice[]; pageSizes: Array<{ w: number; h: number }>; ms: PdfTimings };
// Where the time of the PDF being made goes (read by the benchmark).
let timings: PdfTimings = { prepare: 0, snapshot: 0, decode: 0, encode: 0 };
const timed = async <T>(key: keyof PdfTimings, work: () => Promise<T> | T): Promise<T> => {
  const t0 = performance.now();
  try {
    return await work();
  } finally {
    timings[key] += performance.now() - t0;
  }
};
let lastMetrics: PdfMetrics | null = null;

/** Page facts of the last PDF made (for tests and the benchmark). */
export function lastPdfMetrics(): PdfMetrics | null {
  return lastMetrics;
}

export async function pdfBlobOf(doc: PrintDocument<any>, title: string): Promise<Blob> {
  const thermal = isThermalDoc(doc);
  let frame: HTMLIFrameElement | null = null;
  timings = { prepare: 0, snapshot: 0, decode: 0, encode: 0 };
  const started = performance.now();
  try {
    const html = htmlOf(doc);
    const widthPx = thermal ? thermalWidthPx(doc) : A4_LAYOUT_PX;
    frame = await layoutFrame(html, `${widthPx}px`);
    const fdoc = frame.contentDocument!;
    const styles = Array.from(fdoc.querySelectorAll("style")).map((s) => s.textContent ?? "").join("\n");
    let fontRules: string[];
    try {
      fontRules = /@font-face/.test(styles) ? await embeddedFontRules(styles, location.href) : await uiFontRules();
    } catch (e) {
      throw new PdfError("fonts", e);
    }
    const faces = facesOf(fontRules);
    await waitForFaces(fdoc, faces);
    const fontCss = fontRules.join("\n");
    const css = pageCss(fdoc);
    await probeFonts(fontCss, faces);

    const width = fdoc.documentElement.clientWidth || widthPx;
    const layout = measureLayout(fdoc);
    let slices: Slice[];
    let b: number;
    let top: number;
    let left: number;
    let pageW: number;
    let pageH: number | null;
    if (thermal) {
      pageW = thermalPaperMm(doc) * PT_PER_MM;
      b = pageW / width;
      top = 0;
      left = 0;
      pageH = null;
      slices = [{ from: 0, to: layout.end }];
    } else {
      const lh = letterheadState(doc.type, doc.config);
      top = lh.on ? lh.topMm * PT_PER_MM : A4_PT.margin;
      const bottom = lh.on ? lh.bottomMm * PT_PER_MM : A4_PT.margin;
      left = A4_PT.margin;
      pageW = A4_PT.width;
      pageH = A4_PT.height;
      b = (A4_PT.width - 2 * A4_PT.margin) / width;
      try {
        slices = cutPages(layout, pageContentPx(A4_PT.height, top, bottom, b));
      } catch (e) {
        if (e instanceof TooManyPagesError) throw new PdfError("too_large");
        throw e;
      }
    }
    timings.prepare = performance.now() - started;
    const pages: PdfPage[] = [];
    // One page is encoded while the next is painted: at most two canvases at a time.
    let pending: Promise<void> | null = null;
    const headers = new Map<string, Promise<HTMLImageElement>>();
    const settle = async () => {
      if (pending) await timed("encode", () => pending!);
      pending = null;
    };
    for (const s of slices) {
      if (s.to - s.from <= 0.5) continue;
      let p: Awaited<ReturnType<typeof paint>>;
      try {
        p = await paint(fdoc, css, fontCss, width, s, headers);
      } catch (e) {
        await pending?.catch(() => undefined);
        throw e;
      }
      await settle();
      const drawHeight = p.cssHeight * b;
      const index = pages.length;
      pending = p.encoded.then((jpeg) => {
        pages[index].jpeg = jpeg;
      });
      pending.catch(() => undefined);
      pages.push({
        jpeg: new Uint8Array(0),
        pixelWidth: p.w,
        pixelHeight: p.h,
        pageWidth: pageW,
        pageHeight: pageH ?? drawHeight,
        drawWidth: width * b,
        drawHeight,
        left,
        top,
      });
    }
    await settle();
    const ms = Object.fromEntries(Object.entries(timings).map(([k, v]) => [k, Math.round(v)])) as PdfTimings;
    lastMetrics = { pages: pages.length, slices, pageSizes: pages.map((p) => ({ w: p.pixelWidth, h: p.pixelHeight })), ms };
    return writePdf(pages, title);
  } catch (e) {
    if (e instanceof PdfError) throw e;
    throw new PdfError("render", e);
  } finally {
    frame?.remove();
  }
}

export function pdfFileName(name: string): string {
  return safeFileName(name).replace(/\.pdf$/i, "") + ".pdf";
}

export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_REVOKE_MS);
}

export async function pdfBuilt(doc: PrintDocument<any>, fileName: string): Promise<void> {
  const name = pdfFileName(fileName);
  downloadBlob(await pdfBlobOf(doc, name.replace(/\.pdf$/, "")), name);
}
