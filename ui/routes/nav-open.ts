// Which navigation groups are open, remembered across visits.
export const NAV_OPEN_KEY = "kestrim.nav.open";

export function readOpenGroups(): string[] {
  try {
    const v = JSON.parse(localStorage.getItem(NAV_OPEN_KEY) ?? "[]");
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

export function writeOpenGroups(ids: readonly string[]): void {
  try {
    localStorage.setItem(NAV_OPEN_KEY, JSON.stringify(ids));
  } catch {
    // Storage blocked: groups start closed next time.
  }
}
