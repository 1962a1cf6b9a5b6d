// Screen styles are inlined into the screen's own chunk and written as a
// <style> element: in the shell, the lazy-chunk CSS preload of the build
// fails on the app scheme ("Unable to preload CSS"), which left the screen
// blank. Plain imports can return once the app scheme serves those loads.
export function PageStyle({ css }: { css: string }) {
  return <style>{css}</style>;
}
