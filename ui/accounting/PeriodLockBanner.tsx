// The period-lock notice every dated form shows above its save button.
import { Link } from "react-router";
import { useOptionalCompany } from "../routes/company-context";
import { formatDate } from "../lib/dates";
import { LOCKED_DEFAULT_AR, LOCKED_TITLE_AR, type PeriodLock } from "./period-lock";

export function PeriodLockBanner({ lock }: { lock: PeriodLock }) {
  const company = useOptionalCompany();
  const to = company ? `/c/${company.companyId}/fiscal-years` : "../fiscal-years";
  if (lock.locked) {
    return (
      <div className="period-lock period-lock-locked" role="alert">
        <strong>{LOCKED_TITLE_AR}</strong> {lock.message ?? LOCKED_DEFAULT_AR} <Link to={to}>السنة المالية</Link>
      </div>
    );
  }
  if (lock.closedThrough) {
    return (
      <p className="period-lock period-lock-open" role="note">
        الدفاتر مقفلة حتى <bdi className="num">{formatDate(lock.closedThrough)}</bdi>
      </p>
    );
  }
  return null;
}
