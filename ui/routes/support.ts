// The support link: WhatsApp to the number of the application configuration.
import { useAppConfig } from "../api/hooks";

/** Used when the application configuration names no support number. */
export const SUPPORT_WHATSAPP_FALLBACK = "962790000000";

export function supportHref(number: string | null | undefined, text?: string): string {
  const digits = (number ?? "").replace(/\D/g, "") || SUPPORT_WHATSAPP_FALLBACK;
  return "https://wa.me/" + digits + (text ? "?text=" + encodeURIComponent(text) : "");
}

export function useSupportHref(text?: string): string {
  const { data } = useAppConfig<{ support_whatsapp?: string | null }>();
  return supportHref(data?.support_whatsapp, text);
}
