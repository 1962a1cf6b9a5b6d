import { Link, useParams } from "react-router";

/** A record address whose id is not a UUID: never loads the screen. */
export function RecordNotFound({ backTo, backLabel }: { backTo: string; backLabel: string }) {
  const { companyId } = useParams();
  return (
    <section className="page-card" aria-labelledby="record-not-found-title">
      <h1 id="record-not-found-title">المستند غير موجود</h1>
      <p>الرابط غير صحيح أو قديم. افتح المستند من القائمة.</p>
      <Link className="button primary" to={"/c/" + companyId + backTo}>
        {backLabel}
      </Link>
    </section>
  );
}
