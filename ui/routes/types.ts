// The user record of GET /v1/me as the frame reads it.

export interface V2State {
  enabled: boolean;
  can_switch: boolean;
  enabled_via?: string | null;
}

export interface CompanyEntry {
  id: string;
  name: string;
  name_ar?: string | null;
  name_en?: string | null;
  role: string;
  permissions?: string[] | null;
  /** Module keys the company has; null means all of them. */
  modules?: string[] | null;
  logo_url?: string | null;
  city?: string | null;
  /** null when the server could not tell whether the company switched. */
  v2: V2State | null;
}

export interface MeUser {
  id?: string;
  email: string;
  full_name?: string | null;
}

export interface Me {
  user: MeUser;
  companies: CompanyEntry[];
}

export interface V2Status {
  enabled: boolean;
  can_switch?: boolean;
  self_switch_open?: boolean;
  viewer_role?: string;
  blockers?: Array<{ code: string; message_ar: string }>;
  enabled_via?: string | null;
}

const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(value: string | null | undefined): boolean {
  return UUID_RE.test(value ?? "");
}

/** The company's display name: Arabic first. */
export function companyName(c: Pick<CompanyEntry, "name" | "name_ar" | "name_en">): string {
  return (c.name_ar || c.name || c.name_en || "").trim();
}
