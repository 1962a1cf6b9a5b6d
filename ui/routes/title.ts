// The window title: the page's own parts, then the product name.

export const PRODUCT_NAME_AR = "كسترم";

export interface TitleParts {
  record?: string | null;
  recordSection?: string | null;
  header?: string | null;
  navPage?: string | null;
  navGroup?: string | null;
}

export function composeTitle(p: TitleParts): string {
  let parts: Array<string | null | undefined>;
  if (p.record) parts = [p.record, p.recordSection || p.navPage];
  else if (p.header) parts = [p.header, p.navGroup || (p.header === p.navPage ? null : p.navPage)];
  else parts = [p.navPage, p.navGroup];
  const kept: string[] = [];
  for (const part of parts) {
    const t = (part ?? "").trim();
    if (t && !kept.includes(t)) kept.push(t);
  }
  kept.push(PRODUCT_NAME_AR);
  return kept.join(" · ");
}
