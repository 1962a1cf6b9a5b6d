// Leaves the app without loading the links module up front.
export function follow(url: string, how: "assign" | "replace" = "assign"): Promise<void> {
  return import("./links").then((m) => m.followUrl(url, how));
}
