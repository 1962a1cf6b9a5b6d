/** Where a screen's module is still loading: a title bar and a large panel. */
export function ScreenPlaceholder() {
  return (
    <div className="screen-placeholder" role="status" aria-busy="true" aria-label="جارٍ التحميل">
      <div className="placeholder-title" />
      <div className="placeholder-panel" />
    </div>
  );
}
