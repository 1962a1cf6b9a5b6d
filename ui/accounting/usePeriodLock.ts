// usePeriodLock(dates, closedThrough?): whether a dated form's dates fall in
// the closed books. With a known closed-through date the answer is local;
// otherwise the server is asked 300 ms after the last change, the previous
// answer staying on screen while a new one loads.
import { useEffect, useMemo, useState } from "react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";
import { apiGet } from "../api/client";
import { companyPath } from "../api/query-string";
import { useOptionalCompany } from "../routes/company-context";
import { LOCK_DEBOUNCE_MS, LOCK_REFRESH_MS, OPEN_LOCK, localLock, lockDates, lockFromAnswer, type PeriodLock } from "./period-lock";

export const periodLockKey = (companyId: string, dates: string) => ["period-lock", companyId, dates] as const;

function useDebounced<T>(value: T, ms: number): T {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export function usePeriodLock(dates: ReadonlyArray<string | null | undefined>, closedThrough?: string | null): PeriodLock & { checking: boolean } {
  const company = useOptionalCompany();
  const params = useParams();
  const companyId = company?.companyId ?? params.companyId ?? "";
  const joined = lockDates(dates).sort().join(",");
  const known = closedThrough !== undefined;
  const asked = useDebounced(joined, LOCK_DEBOUNCE_MS);
  const query = useQuery({
    queryKey: periodLockKey(companyId, asked),
    queryFn: ({ signal }) => apiGet(companyPath(companyId, "period-lock"), { query: { dates: asked }, signal }).then(lockFromAnswer),
    enabled: !known && !!companyId && asked !== "",
    staleTime: LOCK_REFRESH_MS,
    placeholderData: keepPreviousData,
  });
  return useMemo(() => {
    if (known) return { ...localLock(joined.split(","), closedThrough ?? null), checking: false };
    if (!joined) return { ...OPEN_LOCK, checking: false };
    const answer = query.data ?? OPEN_LOCK;
    const current = asked === joined;
    // A closed-through date from any answer decides the dates now on the form
    // at once; the server's own wording is kept for the dates it was asked.
    let lock: PeriodLock = answer;
    if (answer.closedThrough) {
      const local = localLock(joined.split(","), answer.closedThrough);
      lock = current && local.locked && answer.message ? { ...local, message: answer.message } : local;
    }
    return { ...lock, checking: query.isFetching || !current };
  }, [known, joined, closedThrough, query.data, query.isFetching, asked]);
}
