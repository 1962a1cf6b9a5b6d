// Screens register their title parts; the frame composes the window title.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

export interface RegisteredTitle {
  record?: string | null;
  section?: string | null;
  header?: string | null;
}

const SetTitleContext = createContext<((t: RegisteredTitle | null) => void) | null>(null);
const TitleContext = createContext<RegisteredTitle | null>(null);

export function PageTitleProvider({ children }: { children: ReactNode }) {
  const [title, setTitle] = useState<RegisteredTitle | null>(null);
  return (
    <SetTitleContext.Provider value={setTitle}>
      <TitleContext.Provider value={title}>{children}</TitleContext.Provider>
    </SetTitleContext.Provider>
  );
}

/** Registers a record text (with an optional section) or a header text while the screen shows. */
export function usePageTitle(title: RegisteredTitle): void {
  const set = useContext(SetTitleContext);
  const { record, section, header } = title;
  useEffect(() => {
    if (!set) return;
    set({ record, section, header });
    return () => set(null);
  }, [set, record, section, header]);
}

export function useRegisteredTitle(): RegisteredTitle | null {
  return useContext(TitleContext);
}
