// Silent printing and the drawer kick through the shell, with the shell's
// errors turned into DevicePrintError and its Arabic messages.
import { invoke } from "../bridge/bridge";
import { getDeviceSettings } from "../device/device-settings";

export const BUSY_RETRY_MS = 1000;

export const PRINT_FAILED_AR = "تعذّرت الطباعة. تحقّق من الطابعة وحاول مرة أخرى.";
export const PRINTER_NOT_FOUND_AR = "لم نجد الطابعة على هذا الجهاز. اختر الطابعة من إعدادات هذا الجهاز.";
export const NO_PRINTER_AR = "لم تُحدَّد طابعة لهذا الجهاز. اختر الطابعة من «إعدادات هذا الجهاز» ثم أعد المحاولة.";
export const NO_A4_PRINTER_AR =
  "لم تُحدَّد طابعة للمستندات. اختر «طابعة المستندات (A4)» أو طابعة الإيصالات من «إعدادات هذا الجهاز» ثم أعد المحاولة.";
export const A4_PRINTER_NOT_FOUND_AR =
  "لم نجد طابعة المستندات على هذا الجهاز. اختر «طابعة المستندات (A4)» من إعدادات هذا الجهاز.";
export const BAD_PAPER_AR = "مقاس الورق غير مناسب. راجع «عرض الورق لهذا الجهاز» في إعدادات هذا الجهاز.";
export const TOO_LARGE_AR = "المستند كبير جداً للطباعة المباشرة. ضيّق الفترة أو قلّل عدد الصفوف وأعد المحاولة.";
export const DRAWER_FAILED_AR = "تعذّر فتح الدرج. تحقّق من توصيله بالطابعة وحاول مرة أخرى.";
export const DRAWER_RAW_REFUSED_AR =
  "هذه الطابعة لا تقبل أمر فتح الدرج مباشرة. فعّل فتح الدرج من إعدادات تعريف الطابعة.";

export type DevicePrintCode = "no_printer" | "printer_not_found" | "bad_paper" | "too_large" | "busy" | "failed";

export class DevicePrintError extends Error {
  readonly code: DevicePrintCode;
  readonly needsSetup: boolean;
  constructor(code: DevicePrintCode, message: string, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = "DevicePrintError";
    this.code = code;
    this.needsSetup = code === "no_printer" || code === "printer_not_found" || code === "bad_paper";
  }
}

export function isDevicePrintError(e: unknown): e is DevicePrintError {
  return e instanceof DevicePrintError || (e instanceof Error && e.name === "DevicePrintError");
}

export type ShellError = { code: string; detail?: string };

// The shell rejects with a code string, "code: detail", a JSON text or a
// CodedError object.
export function shellErrorCode(error: unknown): ShellError {
  let e: unknown = error;
  if (typeof e === "string") {
    try {
      e = JSON.parse(e);
    } catch {
      return { code: e as string };
    }
    if (typeof e !== "object" || e === null) return { code: error as string };
  }
  if (typeof e === "object" && e !== null) {
    const o = e as Record<string, unknown>;
    if (typeof o.code === "string") {
      return typeof o.detail === "string" ? { code: o.code, detail: o.detail } : { code: o.code };
    }
    if (typeof o.message === "string") return { code: o.message };
  }
  return { code: "print_failed" };
}

export function mapPrintError(error: unknown, markedA4 = false): DevicePrintError {
  if (isDevicePrintError(error)) return error;
  const { code } = shellErrorCode(error);
  switch (code) {
    case "printer_not_found":
      return new DevicePrintError(code, markedA4 ? A4_PRINTER_NOT_FOUND_AR : PRINTER_NOT_FOUND_AR, error);
    case "bad_paper":
      return new DevicePrintError(code, BAD_PAPER_AR, error);
    case "too_large":
      return new DevicePrintError(code, TOO_LARGE_AR, error);
    case "busy":
      return new DevicePrintError(code, PRINT_FAILED_AR, error);
    default:
      return new DevicePrintError("failed", PRINT_FAILED_AR, error);
  }
}

export type PrinterSettings = { receipt_printer?: string | null; a4_printer?: string | null };
export type PrintKind = "receipt" | "a4";
export type ChosenPrinter = { printer: string; markedA4: boolean } | null;

export function printerFor(kind: PrintKind, settings: PrinterSettings | null | undefined): ChosenPrinter {
  if (kind === "a4" && settings?.a4_printer) return { printer: settings.a4_printer, markedA4: true };
  return settings?.receipt_printer ? { printer: settings.receipt_printer, markedA4: false } : null;
}

async function settingsOrNone(): Promise<PrinterSettings | null> {
  try {
    return await getDeviceSettings();
  } catch {
    return null;
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export type SilentPrintRequest = {
  html: string;
  kind?: PrintKind;
  printer?: string | null;
  paperMm: number;
  heightMm: number;
  marginMm?: number;
};

export async function printHtmlSilently(req: SilentPrintRequest): Promise<void> {
  const kind = req.kind ?? "receipt";
  const chosen: ChosenPrinter = req.printer
    ? { printer: req.printer, markedA4: false }
    : printerFor(kind, await settingsOrNone());
  if (!chosen) throw new DevicePrintError("no_printer", kind === "a4" ? NO_A4_PRINTER_AR : NO_PRINTER_AR);
  const args = {
    html: req.html,
    paper: { width_mm: req.paperMm, height_mm: req.heightMm, margin_mm: req.marginMm ?? 0 },
    printer: chosen.printer,
  };
  for (let attempt = 0; ; attempt++) {
    try {
      await invoke("print_html_driver", args);
      return;
    } catch (err) {
      const mapped = mapPrintError(err, chosen.markedA4);
      if (mapped.code === "busy" && attempt === 0) {
        await sleep(BUSY_RETRY_MS);
        continue;
      }
      throw mapped;
    }
  }
}

export async function kickDrawer(pin: string, printer?: string | null): Promise<void> {
  const target = printer || (await settingsOrNone())?.receipt_printer;
  if (!target) throw new DevicePrintError("no_printer", NO_PRINTER_AR);
  try {
    await invoke("kick_drawer", { printer: target, pin });
  } catch (err) {
    const { code } = shellErrorCode(err);
    if (code === "printer_not_found") throw new DevicePrintError(code, PRINTER_NOT_FOUND_AR, err);
    if (code.startsWith("raw_refused")) throw new DevicePrintError("failed", DRAWER_RAW_REFUSED_AR, err);
    throw new DevicePrintError("failed", DRAWER_FAILED_AR, err);
  }
}

export type PrinterEntry = { name: string; display_name: string; is_default: boolean };

export function sortPrinters(list: unknown): PrinterEntry[] {
  if (!Array.isArray(list)) return [];
  const entries = list
    .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null && typeof p.name === "string")
    .map((p) => ({
      name: p.name as string,
      display_name: typeof p.display_name === "string" && p.display_name ? p.display_name : (p.name as string),
      is_default: p.is_default === true,
    }));
  return entries.sort((a, b) => {
    if (a.is_default !== b.is_default) return a.is_default ? -1 : 1;
    return a.display_name.localeCompare(b.display_name);
  });
}

export async function listPrinters(): Promise<PrinterEntry[]> {
  return sortPrinters(await invoke("printer_list"));
}
