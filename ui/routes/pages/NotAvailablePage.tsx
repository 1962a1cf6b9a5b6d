// The plain page of a screen whose module is not part of this build yet.
export function NotAvailablePage({ screen }: { screen?: string }) {
  return (
    <section className="page-card" aria-labelledby="not-available-title" data-screen={screen}>
      <h1 id="not-available-title">هذه الشاشة غير متاحة بعد</h1>
      <p>لم تُضف هذه الشاشة إلى هذا الإصدار من كسترم بعد.</p>
    </section>
  );
}
