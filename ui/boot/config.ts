// The UI's build configuration, fixed when the UI is built, as one immutable record.

export interface AppConfig {
  readonly apiUrl: string;
  readonly mock: boolean;
  readonly newReports: boolean;
  readonly desktop: boolean;
  readonly uiVersion: string;
  readonly supabaseUrl: string;
  readonly supabaseAnonKey: string;
  readonly testLogin: null;
}

export interface BuildEnv {
  MODE?: string;
  VITE_API_MOCK?: string;
  VITE_API_URL?: string;
  VITE_SUPABASE_URL?: string;
  VITE_SUPABASE_ANON_KEY?: string;
  VITE_UI_VERSION?: string;
  VITE_LEGACY_URL?: string;
}

export const DEV_API_URL = "http://127.0.0.1:8787";
export const UI_VERSION = "20261128.1.0";

export function trimSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

export function buildConfig(env: BuildEnv): AppConfig {
  return Object.freeze({
    apiUrl: trimSlashes(env.VITE_API_URL ?? "") || DEV_API_URL,
    mock: env.VITE_API_MOCK === "true",
    newReports: env.MODE === "test",
    desktop: true,
    uiVersion: env.VITE_UI_VERSION || UI_VERSION,
    supabaseUrl: env.VITE_SUPABASE_URL ?? "",
    supabaseAnonKey: env.VITE_SUPABASE_ANON_KEY ?? "",
    testLogin: null,
  });
}

const env = import.meta.env as unknown as BuildEnv;

export const config: AppConfig = buildConfig(env);

/** Base address of the older web system that hands sessions over (a build constant). */
export const LEGACY_URL: string = trimSlashes(env.VITE_LEGACY_URL || "https://app.kestrim.jo");
