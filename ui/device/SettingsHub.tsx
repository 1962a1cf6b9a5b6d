// The landing of "الإعدادات والإدارة" and the strip of sections above every
// settings screen. A section is listed once its screen is part of the build:
// this folder's own two, and any other as its module lands (named in
// SECTION_SCREENS), so nothing here links to an empty page.
import { Link } from "react-router";
import { hasScreen } from "../routes/screens";
import { SETTINGS_SECTIONS } from "../routes/palette";

/** Screen modules of the sections other folders provide, by section key. */
export const SECTION_SCREENS: Readonly<Record<string, string>> = {
  company: "CompanySettingsPage",
  numbering: "NumberingSettingsPage",
  tax: "TaxSettingsPage",
  team: "TeamSettingsPage",
  roles: "RolesSettingsPage",
  modules: "ModulesSettingsPage",
  activity: "ActivitySettingsPage",
  notifications: "NotificationsSettingsPage",
  currencies: "CurrenciesSettingsPage",
  "expense-categories": "ExpenseCategoriesSettingsPage",
  templates: "TemplatesPage",
  profile: "ProfileSettingsPage",
  imports: "ImportsSettingsPage",
  backups: "BackupsSettingsPage",
  jofotara: "EInvoicingSettingsPage",
  "support-access": "SupportAccessSettingsPage",
  v2: "V2StatusSettingsPage",
};

/** Sections this folder shows itself. */
export const OWN_SECTIONS = ["device", "pos"] as const;

const HINTS: Readonly<Record<string, string>> = {
  device: "طابعة الإيصالات وطابعة A4 ودرج النقود وعرض الورق لهذا الجهاز وحده.",
  pos: "طرق الدفع والطباعة التلقائية للإيصال وحسابات الصندوق والبنك.",
  templates: "شكل الفواتير والإيصالات المطبوعة والشعار والورق.",
  tax: "التسجيل في ضريبة المبيعات ونسبتها الافتراضية وفترة الإقرار واستخدام المستودعات في المبيعات.",
  jofotara: "ربط الشركة بنظام الفوترة الوطني وإرسال الفواتير.",
};

// The device and cashier sections lead: they are what a till needs first.
const ORDER = ["device", "pos", "templates", "tax", "jofotara"];

export type HubSection = { key: string; label: string; hint: string | null };

/** The sections this user can open in this build, in hub order. */
export function hubSections(isOwner: boolean, available: (key: string) => boolean = sectionAvailable): HubSection[] {
  const known = SETTINGS_SECTIONS.filter((s) => (!s.ownerOnly || isOwner) && available(s.key));
  const rank = (k: string) => {
    const i = ORDER.indexOf(k);
    return i < 0 ? ORDER.length : i;
  };
  return known
    .map((s, i) => ({ s, i }))
    .sort((a, b) => rank(a.s.key) - rank(b.s.key) || a.i - b.i)
    .map(({ s }) => ({ key: s.key, label: s.label, hint: HINTS[s.key] ?? null }));
}

export function sectionAvailable(key: string): boolean {
  if ((OWN_SECTIONS as readonly string[]).includes(key)) return true;
  const name = SECTION_SCREENS[key];
  return !!name && hasScreen(name);
}

export function sectionLabel(key: string): string | null {
  return SETTINGS_SECTIONS.find((s) => s.key === key)?.label ?? null;
}

/** The strip of section links above a settings screen. */
export function SettingsNav({ sections, current, link }: { sections: readonly HubSection[]; current: string | undefined; link: (to: string) => string }) {
  return (
    <nav className="settings-nav" aria-label="أقسام الإعدادات">
      <Link to={link("/settings")} className="settings-nav-home">
        الإعدادات والإدارة
      </Link>
      {sections.map((s) => (
        <Link key={s.key} to={link("/settings/" + s.key)} aria-current={s.key === current ? "page" : undefined}>
          {s.label}
        </Link>
      ))}
    </nav>
  );
}

/** The hub itself: one card per section, with what it holds. */
export function SettingsHub({ sections, missing, link }: { sections: readonly HubSection[]; missing: string | null; link: (to: string) => string }) {
  return (
    <section className="settings-hub" aria-labelledby="settings-hub-title">
      <h1 id="settings-hub-title">الإعدادات والإدارة</h1>
      {missing && (
        <p className="settings-hub-missing" role="status">
          {"قسم «" + missing + "» غير متاح بعد في هذا الإصدار. هذه الأقسام المتاحة:"}
        </p>
      )}
      <ul className="settings-hub-list">
        {sections.map((s) => (
          <li key={s.key}>
            <Link to={link("/settings/" + s.key)}>{s.label}</Link>
            {s.hint && <p>{s.hint}</p>}
          </li>
        ))}
      </ul>
    </section>
  );
}
