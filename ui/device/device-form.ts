// The device settings form: what the user edits, and when saving and the
// test buttons are allowed.
import type { PrinterEntry } from "../printing/printing";
import { toAsciiDigits } from "../lib/search";

export type DeviceRecord = {
  receipt_printer: string | null;
  a4_printer: string | null;
  paper_width_mm: number | null;
  print_method: "driver" | "dialog";
  drawer_pin: "pin2" | "pin5" | null;
  drawer_kick: "cash" | "any" | "manual";
  sign_out_on_close: boolean;
};

export type PaperChoice = "template" | "58" | "80" | "custom";

export type DeviceForm = {
  receipt_printer: string | null;
  a4_printer: string | null;
  paper: PaperChoice;
  customWidth: string;
  drawer_pin: DeviceRecord["drawer_pin"];
  drawer_kick: DeviceRecord["drawer_kick"];
  sign_out_on_close: boolean;
};

export const PAPER_LABELS: Record<PaperChoice, string> = { template: "قالب الشركة", "58": "58 مم", "80": "80 مم", custom: "مخصص" };

export function paperChoiceOf(width: number | null): PaperChoice {
  if (width === null) return "template";
  if (width === 58) return "58";
  if (width === 80) return "80";
  return "custom";
}

export function formOf(saved: DeviceRecord, printers: readonly PrinterEntry[]): { form: DeviceForm; preselected: boolean } {
  const fallback = saved.receipt_printer ? null : printers.find((p) => p.is_default)?.name ?? null;
  const choice = paperChoiceOf(saved.paper_width_mm);
  return {
    form: {
      receipt_printer: saved.receipt_printer ?? fallback,
      a4_printer: saved.a4_printer,
      paper: choice,
      customWidth: choice === "custom" ? String(saved.paper_width_mm) : "72",
      drawer_pin: saved.drawer_pin,
      drawer_kick: saved.drawer_kick,
      sign_out_on_close: saved.sign_out_on_close,
    },
    preselected: fallback !== null,
  };
}

export function customWidthValue(text: string, min: number, max: number): number | null {
  const t = toAsciiDigits(text.trim()).replace("٫", ".");
  if (!/^\d+(\.\d)?$/.test(t)) return null;
  const n = Number(t);
  return n >= min && n <= max ? n : null;
}

export function widthOf(form: DeviceForm, min: number, max: number): number | null | undefined {
  if (form.paper === "template") return null;
  if (form.paper === "58") return 58;
  if (form.paper === "80") return 80;
  const w = customWidthValue(form.customWidth, min, max);
  return w === null ? undefined : w;
}

// undefined when the custom width is not valid.
export function recordOf(form: DeviceForm, min: number, max: number): DeviceRecord | undefined {
  const width = widthOf(form, min, max);
  if (width === undefined) return undefined;
  return {
    receipt_printer: form.receipt_printer,
    a4_printer: form.a4_printer,
    paper_width_mm: width,
    print_method: "driver",
    drawer_pin: form.drawer_pin,
    drawer_kick: form.drawer_kick,
    sign_out_on_close: form.sign_out_on_close,
  };
}

export function sameRecord(a: DeviceRecord, b: DeviceRecord): boolean {
  return (Object.keys(a) as Array<keyof DeviceRecord>).every((k) => a[k] === b[k]);
}

export function isDirty(form: DeviceForm, saved: DeviceRecord, min: number, max: number): boolean {
  const r = recordOf(form, min, max);
  return r === undefined || !sameRecord(r, saved);
}

export function canSave(form: DeviceForm, saved: DeviceRecord, min: number, max: number): boolean {
  const r = recordOf(form, min, max);
  return r !== undefined && !sameRecord(r, saved);
}
