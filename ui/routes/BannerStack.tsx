// Above the page: the offline strip, then the banners collapsed into one
// warning line that reveals them.
import { useEffect, useState, type ComponentType } from "react";
import { Link, useLocation } from "react-router";
import { AlertTriangle, ChevronDown, X } from "lucide-react";
import { useAuth } from "../auth/AuthProvider";
import { ConnectivityStrip } from "../api/ErrorDisplays";
import { useCompany } from "./company-context";
import { collapsedLine, useBannerSummaries, useBannerSummary } from "./banners";
import { showWelcome } from "./gates";

export const WELCOME_TITLE_AR = "أهلاً بك في النظام الجديد من كسترم";

const WELCOME_KEY_PREFIX = "kestrim.v2welcome.";

function readDismissed(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function WelcomeCard() {
  const { company, companyId } = useCompany();
  const { user } = useAuth();
  const location = useLocation();
  const key = WELCOME_KEY_PREFIX + (user?.id ?? "");
  const [dismissedAt, setDismissedAt] = useState(() => readDismissed(key));
  const onHelpPage = /\/help\/new-system\/?$/.test(location.pathname);
  const showing = showWelcome({ status: company.v2 ?? undefined, dismissedAt, onHelpPage });
  useBannerSummary("welcome", "أهلاً بك في النظام الجديد", showing);
  if (!showing) return null;
  const dismiss = () => {
    const now = String(Date.now());
    try {
      localStorage.setItem(key, now);
    } catch {
      // Storage blocked: the card shows again next visit.
    }
    setDismissedAt(now);
  };
  return (
    <section className="banner welcome-card" aria-labelledby="welcome-title">
      <h2 id="welcome-title">{WELCOME_TITLE_AR}</h2>
      <p>انتقلت شركتك إلى النظام الجديد. بياناتك كما هي، والقوائم والمستندات في أماكنها المعتادة.</p>
      <div className="banner-actions">
        <button type="button" className="button primary" onClick={dismiss}>
          فهمت
        </button>
        <Link to={"/c/" + companyId + "/help/new-system"} onClick={dismiss}>
          ما الذي تغيّر؟
        </Link>
      </div>
      <button type="button" className="icon-button banner-close" aria-label="إغلاق" onClick={dismiss}>
        <X size={16} aria-hidden="true" />
      </button>
    </section>
  );
}

// Banners of other parts of the UI (e-mail verification, ...) join the stack
// by a module named "*Banner.tsx" in their folder exporting a component.
const BANNER_MODULES = import.meta.glob<Record<string, unknown>>("../{auth,update,device}/*Banner.tsx", { eager: true });
function bannersOf(filter: (path: string) => boolean): ComponentType[] {
  return Object.entries(BANNER_MODULES)
    .filter(([path]) => filter(path))
    .sort(([a], [b]) => (a < b ? -1 : 1))
    .map(([path, m]) => {
      const name = path.slice(path.lastIndexOf("/") + 1).replace(/\.tsx$/, "");
      return (m[name] ?? m.default) as ComponentType | undefined;
    })
    .filter((c): c is ComponentType => typeof c === "function");
}
// The e-mail banner of sign-in comes before the welcome card, the others after it.
const BANNERS_BEFORE = bannersOf((p) => p.startsWith("../auth/"));
const BANNERS_AFTER = bannersOf((p) => !p.startsWith("../auth/"));

export function BannerStack() {
  const summaries = useBannerSummaries();
  const [expanded, setExpanded] = useState(false);
  const line = collapsedLine(summaries.map((s) => s.summary));
  const none = line === null;
  useEffect(() => {
    if (none) setExpanded(false);
  }, [none]);
  return (
    <div className="banner-stack">
      <ConnectivityStrip />
      {line && (
        <div className="banner-line" role="status">
          <AlertTriangle size={16} aria-hidden="true" />
          <span className="banner-line-text">{line.text}</span>
          {line.count !== null && <span className="chip" aria-label={line.count + " تنبيهات"}>{line.count}</span>}
          <button type="button" className="link-button" aria-expanded={expanded} aria-controls="banner-list" onClick={() => setExpanded((e) => !e)}>
            {expanded ? "إخفاء" : "عرض"}
            <ChevronDown size={14} aria-hidden="true" className={expanded ? "flip" : undefined} />
          </button>
        </div>
      )}
      <div id="banner-list" className="banner-list" hidden={!expanded}>
        {BANNERS_BEFORE.map((B, i) => (
          <B key={"b" + i} />
        ))}
        <WelcomeCard />
        {BANNERS_AFTER.map((B, i) => (
          <B key={"a" + i} />
        ))}
      </div>
    </div>
  );
}
