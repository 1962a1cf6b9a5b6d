// The per-device record kept by the shell in device.json: printers, receipt
// paper, print method, cash drawer and sign-out-on-close. Every value that
// reaches the rest of the UI goes through normalizeDeviceSettings, so a
// missing or odd member never leaks out as anything but its default.
import { invoke } from "../bridge/bridge";

export type PrintMethod = "driver" | "dialog";
export type DrawerPin = "pin2" | "pin5";
export type DrawerKick = "cash" | "any" | "manual";

export interface DeviceSettings {
  receipt_printer: string | null;
  a4_printer: string | null;
  paper_width_mm: number | null;
  print_method: PrintMethod;
  drawer_pin: DrawerPin | null;
  drawer_kick: DrawerKick;
  sign_out_on_close: boolean;
}

export const PAPER_MM_MIN = 30;
export const PAPER_MM_MAX = 110;

export const DEFAULT_DEVICE_SETTINGS: Readonly<DeviceSettings> = Object.freeze({
  receipt_printer: null,
  a4_printer: null,
  paper_width_mm: null,
  print_method: "driver",
  drawer_pin: null,
  drawer_kick: "cash",
  sign_out_on_close: false,
});

function printerOf(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function paperOf(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= PAPER_MM_MIN && value <= PAPER_MM_MAX
    ? value
    : null;
}

/** A complete record from anything; each member that is not exactly right takes its default. */
export function normalizeDeviceSettings(value: unknown): DeviceSettings {
  const raw = (value !== null && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return {
    receipt_printer: printerOf(raw.receipt_printer),
    a4_printer: printerOf(raw.a4_printer),
    paper_width_mm: paperOf(raw.paper_width_mm),
    print_method: raw.print_method === "dialog" ? "dialog" : "driver",
    drawer_pin: raw.drawer_pin === "pin2" || raw.drawer_pin === "pin5" ? raw.drawer_pin : null,
    drawer_kick: raw.drawer_kick === "any" || raw.drawer_kick === "manual" ? raw.drawer_kick : "cash",
    sign_out_on_close: raw.sign_out_on_close === true,
  };
}

let cached: Promise<DeviceSettings> | null = null;

/** The shell's settings, read once and shared; a failed read is not kept, so the next call asks again. */
export function getDeviceSettings(): Promise<DeviceSettings> {
  if (cached) return cached;
  const pending: Promise<DeviceSettings> = invoke("device_settings_get").then(normalizeDeviceSettings, (err: unknown) => {
    if (cached === pending) cached = null;
    throw err;
  });
  cached = pending;
  return pending;
}

/**
 * Saves the normalised record and resolves with it. The cache is dropped
 * before the call (nobody reads the old record while the save runs) and again
 * after it, whatever the outcome, so the next read comes from the shell.
 */
export async function saveDeviceSettings(value: unknown): Promise<DeviceSettings> {
  const settings = normalizeDeviceSettings(value);
  cached = null;
  try {
    await invoke("device_settings_set", { settings });
  } finally {
    cached = null;
  }
  return settings;
}

export function resetDeviceCache(): void {
  cached = null;
}

/** SHA-256 of the device identity, 64 lowercase hexadecimal digits. */
export function getDeviceIdHash(): Promise<string> {
  return invoke<string>("device_id_hash");
}

/** The short code shown to users for support. */
export function supportCodeOf(hash: string): string {
  return hash.slice(0, 8);
}
