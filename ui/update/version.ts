// Shell versions: "v" (optional) + three dot-separated groups of 1 to 9
// digits, with any "-" or "+" suffix ignored. Anything else cannot be
// compared and counts as equal.
const VERSION_RE = /^v?(\d{1,9})\.(\d{1,9})\.(\d{1,9})(?:[-+].*)?$/;

export function parseVersion(text: unknown): [number, number, number] | null {
  if (typeof text !== "string") return null;
  const m = text.trim().match(VERSION_RE);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

export function compareVersions(a: unknown, b: unknown): number {
  const x = parseVersion(a);
  const y = parseVersion(b);
  if (!x || !y) return 0;
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

export const DOWNLOAD_PAGE = "https://kestrim.jo/download";
export const DOWNLOAD_SITE = "kestrim.jo";

export type AppConfig = { desktop?: Record<string, { min_shell_version?: unknown; download_url?: unknown } | undefined> };

export type RequiredUpdate = { required: boolean; minimum: string | null; current: string | null; downloadUrl: string };

export function requiredUpdate(config: AppConfig | null | undefined, info: { os?: string; shell_version?: string } | null | undefined): RequiredUpdate {
  const none: RequiredUpdate = { required: false, minimum: null, current: info?.shell_version ?? null, downloadUrl: DOWNLOAD_PAGE };
  const os = info?.os;
  if (!info || (os !== "windows" && os !== "macos" && os !== "linux")) return none;
  const entry = config?.desktop?.[os];
  if (!entry) return none;
  const minimum = typeof entry.min_shell_version === "string" ? entry.min_shell_version : null;
  const url = typeof entry.download_url === "string" && /^https:\/\//i.test(entry.download_url) ? entry.download_url : DOWNLOAD_PAGE;
  return {
    required: minimum !== null && compareVersions(minimum, info.shell_version) > 0,
    minimum,
    current: info.shell_version ?? null,
    downloadUrl: url,
  };
}
