// The appearance choice: stored, applied as the `dark` class, shared live.
import { useSyncExternalStore } from "react";

export type ThemeChoice = "light" | "dark" | "system";
export const THEME_KEY = "kestrim.theme";

type Listener = () => void;

function readChoice(): ThemeChoice {
  try {
    const t = localStorage.getItem(THEME_KEY);
    return t === "light" || t === "dark" ? t : "system";
  } catch {
    return "system";
  }
}

function systemDark(): boolean {
  try {
    return window.matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}

export function effectiveDark(choice: ThemeChoice, systemIsDark: boolean): boolean {
  return choice === "dark" || (choice === "system" && systemIsDark);
}

function createThemeStore() {
  let theme = readChoice();
  let isDark = effectiveDark(theme, systemDark());
  let snap = { theme, isDark };
  const listeners = new Set<Listener>();

  const apply = () => {
    isDark = effectiveDark(theme, systemDark());
    document.documentElement.classList.toggle("dark", isDark);
    snap = { theme, isDark };
    for (const l of listeners) l();
  };

  try {
    window.matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
      if (theme === "system") apply();
    });
  } catch {
    // No media queries: the system choice stays light.
  }

  const store = {
    get: () => snap,
    subscribe(l: Listener): () => void {
      listeners.add(l);
      return () => {
        listeners.delete(l);
      };
    },
    set(choice: ThemeChoice): void {
      theme = choice;
      try {
        localStorage.setItem(THEME_KEY, choice);
      } catch {
        // Storage blocked: the choice lasts for this page only.
      }
      apply();
    },
    toggle(): void {
      store.set(isDark ? "light" : "dark");
    },
  };
  return store;
}

export const themeStore = createThemeStore();

export function useTheme() {
  const s = useSyncExternalStore(themeStore.subscribe, themeStore.get);
  return { ...s, set: themeStore.set, toggle: themeStore.toggle };
}
