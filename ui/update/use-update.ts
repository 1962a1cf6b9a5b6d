import { useSyncExternalStore } from "react";
import { useQuery } from "@tanstack/react-query";
import { apiGet } from "../api/client";
import { queryKeys } from "../api/query-client";
import { appInfo, isDesktop } from "../bridge/bridge";
import { isBusy, subscribeBusy } from "./busy";
import { getUpdateState, subscribeUpdate } from "./update";
import { requiredUpdate, type AppConfig, type RequiredUpdate } from "./version";

export function useUpdateState() {
  return useSyncExternalStore(subscribeUpdate, getUpdateState);
}

export function useCashierBusy(): boolean {
  return useSyncExternalStore(subscribeBusy, isBusy);
}

export function useRequiredUpdate(): RequiredUpdate {
  const desktop = isDesktop();
  const config = useQuery({
    queryKey: queryKeys.appConfig(),
    queryFn: ({ signal }) => apiGet<AppConfig>("/v1/meta/app-config", { signal }),
    refetchInterval: 30 * 60_000,
    staleTime: 30 * 60_000,
    enabled: desktop,
  });
  const info = useQuery({
    queryKey: ["shell", "app_info"],
    queryFn: () => appInfo(),
    staleTime: Infinity,
    enabled: desktop,
  });
  return requiredUpdate(config.data, info.data);
}
