import type { ReactNode } from "react";

/** A figure card: its label and its value. */
export function Card({ label, children, note }: { label: string; children: ReactNode; note?: ReactNode }) {
  return (
    <section className="acc-card" aria-label={label}>
      <h2>{label}</h2>
      <div>{children}</div>
      {note && <p className="acc-muted">{note}</p>}
    </section>
  );
}
