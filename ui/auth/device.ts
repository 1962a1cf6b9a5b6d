// How this installation names itself to the API server.
import { newId } from "../api/ids";

export const DEVICE_ID_KEY = "kestrim.deviceId";

export function deviceId(): string {
  try {
    let id = localStorage.getItem(DEVICE_ID_KEY);
    if (!id) {
      id = newId();
      localStorage.setItem(DEVICE_ID_KEY, id);
    }
    return id;
  } catch {
    return "web-unknown";
  }
}

function browserOf(ua: string): string {
  if (ua.includes("Edg/")) return "Edge";
  if (ua.includes("OPR/") || ua.includes("Opera")) return "Opera";
  if (ua.includes("Firefox/")) return "Firefox";
  if (ua.includes("Chrome/")) return "Chrome";
  if (ua.includes("Safari/")) return "Safari";
  return "متصفح";
}

function systemOf(ua: string): string | null {
  if (ua.includes("Windows")) return "Windows";
  if (ua.includes("Android")) return "Android";
  if (ua.includes("iPhone") || ua.includes("iPad")) return "iOS";
  if (ua.includes("Mac OS X") || ua.includes("Macintosh")) return "macOS";
  if (ua.includes("Linux")) return "Linux";
  return null;
}

export function deviceName(ua: string = typeof navigator !== "undefined" ? navigator.userAgent : ""): string {
  const browser = browserOf(ua);
  const os = systemOf(ua);
  return os ? browser + " على " + os : browser;
}
