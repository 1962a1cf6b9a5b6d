// Company modules. A few navigation keys depend on a paid module; every
// other key is always on.

const ALWAYS_ON_SECTIONS = new Set(["dashboard", "sales", "cash", "reports", "settings", "help"]);
const MODULE_OF: Readonly<Record<string, string>> = {
  hr: "payroll",
  payroll: "payroll",
  booking: "booking",
  catalog: "catalog",
  batch_pos: "batch_pos",
  multi_currency: "multi_currency",
};

export function moduleOn(modules: readonly string[] | null | undefined, key: string | null | undefined): boolean {
  if (!key || ALWAYS_ON_SECTIONS.has(key)) return true;
  const mapped = MODULE_OF[key];
  if (!mapped) return true;
  return modules === null || modules === undefined || modules.includes(mapped);
}
