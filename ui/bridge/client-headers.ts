// The X-Client header that names this client on every API request.
import { config } from "../boot/config";
import { recordedAppInfo, type AppInfo } from "./bridge";

export function cleanClientField(value: unknown, fallback: string): string {
  if (typeof value !== "string") return fallback;
  const cleaned = value.replace(/[^A-Za-z0-9._-]/g, "").slice(0, 40);
  return cleaned || fallback;
}

export function clientHeaderValue(info: Partial<AppInfo> | null, uiVersion: string): string {
  const ui = cleanClientField(uiVersion, "dev");
  if (!info) return "desktop/unknown+ui." + ui + " (unknown-unknown)";
  const shell = cleanClientField(info.shell_version, "unknown");
  const os = cleanClientField(info.os, "unknown");
  const arch = cleanClientField(info.arch, "unknown");
  return "desktop/" + shell + "+ui." + ui + " (" + os + "-" + arch + ")";
}

export function clientHeaders(): { "X-Client": string } {
  return { "X-Client": clientHeaderValue(recordedAppInfo(), config.uiVersion) };
}
