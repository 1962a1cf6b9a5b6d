import { Link, useParams } from "react-router";

export function NotFound() {
  const { companyId } = useParams();
  return (
    <section className="page-card" aria-labelledby="not-found-title">
      <h1 id="not-found-title">الصفحة غير موجودة</h1>
      <p>لا توجد صفحة بهذا العنوان. تأكد من الرابط أو عد إلى الرئيسية.</p>
      <Link className="button primary" to={companyId ? "/c/" + companyId + "/dashboard" : "/"}>
        الرئيسية
      </Link>
    </section>
  );
}

export default NotFound;
