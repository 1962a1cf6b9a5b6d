// Printing a document: silently through the shell, or through a hidden
// frame and the web view's own print dialog.
import { isDesktop } from "../bridge/bridge";
import { getDeviceSettings } from "../device/device-settings";
import { htmlOf, isThermalDoc, thermalPaperMm, type PrintDocument } from "./document";
import { PAPER_TYPES_WITH_DEVICE_OVERRIDE, thermalHeightMm, withDevicePaper } from "./paper";
import { printHtmlSilently } from "./printing";
import { selfContained } from "./self-contained";

export const A4_SHELL_MARGIN_MM = 0;
export const PRINT_FRAME_SANDBOX = "allow-same-origin allow-modals";
const FRAME_FONT_WAIT_MS = 4000;
const FRAME_IMAGE_WAIT_MS = 2500;
const FRAME_REMOVE_AFTER_MS = 120_000;

type DeviceLike = { paper_width_mm?: number | null; print_method?: string } | null;

async function deviceSettingsOrNone(): Promise<DeviceLike> {
  try {
    return (await getDeviceSettings()) as DeviceLike;
  } catch {
    return null;
  }
}

function timeout(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Loads the HTML into an off-screen sandboxed frame of the given CSS width
// and waits (bounded) for its fonts and images.
export async function layoutFrame(html: string, width: string, height = "1200px"): Promise<HTMLIFrameElement> {
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", PRINT_FRAME_SANDBOX);
  frame.setAttribute("aria-hidden", "true");
  frame.tabIndex = -1;
  Object.assign(frame.style, { position: "fixed", left: "-99999px", top: "0", width, height, border: "0" });
  const loaded = new Promise<void>((resolve) => frame.addEventListener("load", () => resolve(), { once: true }));
  frame.srcdoc = html;
  document.body.appendChild(frame);
  await loaded;
  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    throw new Error("print frame unavailable");
  }
  const fonts = (doc as Document & { fonts?: FontFaceSet }).fonts;
  if (fonts?.ready) await Promise.race([fonts.ready.then(() => undefined), timeout(FRAME_FONT_WAIT_MS)]);
  const pending = Array.from(doc.images).filter((img) => !img.complete);
  if (pending.length) {
    const all = Promise.all(
      pending.map(
        (img) =>
          new Promise<void>((resolve) => {
            img.addEventListener("load", () => resolve(), { once: true });
            img.addEventListener("error", () => resolve(), { once: true });
          }),
      ),
    );
    await Promise.race([all, timeout(FRAME_IMAGE_WAIT_MS)]);
  }
  return frame;
}

export async function measureThermalHeightMm(html: string, widthMm: number): Promise<number> {
  const frame = await layoutFrame(html, `${widthMm}mm`, "10px");
  try {
    const doc = frame.contentDocument!;
    const px = Math.max(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0);
    return thermalHeightMm(px);
  } finally {
    frame.remove();
  }
}

export async function printThroughFrame(html: string, width: string): Promise<void> {
  const frame = await layoutFrame(html, width);
  const win = frame.contentWindow;
  if (!win) {
    frame.remove();
    throw new Error("print frame unavailable");
  }
  let removed = false;
  const remove = () => {
    if (removed) return;
    removed = true;
    frame.remove();
  };
  win.addEventListener("afterprint", remove, { once: true });
  setTimeout(remove, FRAME_REMOVE_AFTER_MS);
  win.focus();
  win.print();
}

function declaresLandscape(html: string): boolean {
  return /@page\s*\{[^}]*size\s*:\s*A4\s+landscape/i.test(html);
}

async function usesDialog(): Promise<boolean> {
  if (!isDesktop()) return true;
  return (await deviceSettingsOrNone())?.print_method === "dialog";
}

export async function printThermalHtml(html: string, widthMm: number): Promise<void> {
  if (await usesDialog()) return printThroughFrame(html, `${widthMm}mm`);
  // Measured on the very page the shell will print, fonts and images inlined.
  const page = await selfContained(html);
  const heightMm = await measureThermalHeightMm(page, widthMm);
  await printHtmlSilently({ html: page, kind: "receipt", paperMm: widthMm, heightMm, marginMm: 0 });
}

export async function printA4Html(html: string): Promise<void> {
  if (await usesDialog()) return printThroughFrame(html, "210mm");
  await printHtmlSilently({ html: await selfContained(html), kind: "a4", paperMm: 210, heightMm: 297, marginMm: 0 });
}

export async function printBuilt(doc: PrintDocument<any>): Promise<void> {
  let d = doc;
  if (isDesktop() && PAPER_TYPES_WITH_DEVICE_OVERRIDE.has(doc.type)) {
    const device = await deviceSettingsOrNone();
    d = { ...doc, config: withDevicePaper(doc.config, device?.paper_width_mm) };
  }
  const html = htmlOf(d);
  const thermal = isThermalDoc(d);
  if (thermal) return printThermalHtml(html, thermalPaperMm(d));
  if (await usesDialog()) return printThroughFrame(html, "210mm");
  const landscape = declaresLandscape(html);
  await printHtmlSilently({
    html: await selfContained(html),
    kind: "a4",
    paperMm: landscape ? 297 : 210,
    heightMm: landscape ? 210 : 297,
    marginMm: A4_SHELL_MARGIN_MM,
  });
}
