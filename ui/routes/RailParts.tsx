// The company card with its switcher, and the user menu.
import { useCallback, useRef, useState } from "react";
import { Link } from "react-router";
import { Check, LogOut, User } from "lucide-react";
import { useAuth } from "../auth/AuthProvider";
import { useTheme, type ThemeChoice } from "../boot/theme";
import { useCompany } from "./company-context";
import { roleLabel } from "./roles";
import { companyName, type CompanyEntry } from "./types";
import { useDismiss } from "./popover";

function initials(name: string): string {
  const words = name.split(/\s+/).filter(Boolean);
  return words.slice(0, 2).map((w) => w[0]).join("") || "؟";
}

export function CompanyLogo({ company, size = 36 }: { company: CompanyEntry; size?: number }) {
  const url = company.logo_url ?? "";
  if (/^https:\/\//i.test(url)) return <img className="company-logo" src={url} alt="" width={size} height={size} />;
  return (
    <span className="company-logo company-initials" aria-hidden="true" style={{ width: size, height: size }}>
      {initials(companyName(company))}
    </span>
  );
}

export function CompanySwitcher({ compact = false }: { compact?: boolean }) {
  const { me, company, switchTo } = useCompany();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, ref, close);
  const meta = [roleLabel(company.role), company.city].filter(Boolean).join(" · ");
  return (
    <div className="company-switcher" ref={ref}>
      <button type="button" className="company-card" aria-haspopup="true" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <CompanyLogo company={company} />
        {!compact && (
          <span className="company-card-text">
            <span className="company-card-name">{companyName(company)}</span>
            <span className="company-card-meta">{meta}</span>
          </span>
        )}
      </button>
      {open && (
        <div className="popover company-popover" role="dialog" aria-label="شركاتك">
          <h2 className="popover-title">شركاتك</h2>
          {me.companies.length === 1 ? (
            <p className="popover-note">حسابك مرتبط بشركة واحدة.</p>
          ) : (
            <ul role="list" className="company-list">
              {me.companies.map((c) => (
                <li key={c.id}>
                  <button
                    type="button"
                    className="company-option"
                    aria-current={c.id === company.id ? "true" : undefined}
                    onClick={() => {
                      setOpen(false);
                      switchTo(c.id);
                    }}
                  >
                    <CompanyLogo company={c} size={28} />
                    <span>{companyName(c)}</span>
                    {c.id === company.id && <Check size={16} aria-hidden="true" />}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

const THEMES: ReadonlyArray<[ThemeChoice, string]> = [
  ["light", "فاتح"],
  ["dark", "داكن"],
  ["system", "النظام"],
];

export function UserMenu() {
  const { me, companyId } = useCompany();
  const { signOut } = useAuth();
  const { theme, set } = useTheme();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, ref, close);
  const name = me.user.full_name || me.user.email;
  return (
    <div className="user-menu" ref={ref}>
      <button type="button" className="user-button" aria-haspopup="true" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <User size={18} aria-hidden="true" />
        <span className="nav-label user-name">{name}</span>
      </button>
      {open && (
        <div className="popover user-popover" role="dialog" aria-label="حسابي">
          <p className="popover-note">
            <bdi dir="ltr">{me.user.email}</bdi>
          </p>
          <Link className="popover-link" to={"/c/" + companyId + "/account"} onClick={close}>
            حسابي
          </Link>
          <fieldset className="theme-choice">
            <legend>المظهر</legend>
            {THEMES.map(([value, label]) => (
              <label key={value}>
                <input type="radio" name="theme-choice" value={value} checked={theme === value} onChange={() => set(value)} />
                {label}
              </label>
            ))}
          </fieldset>
          <button type="button" className="popover-link danger" onClick={() => void signOut()}>
            <LogOut size={16} aria-hidden="true" />
            تسجيل الخروج
          </button>
        </div>
      )}
    </div>
  );
}
