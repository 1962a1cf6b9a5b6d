// The failure of a write: an uncertain one says the retry is safe because
// the request carries the same id.
import { isApiError, errorText, isUncertainWrite, supportCode } from "../api/errors";

export function WriteError({ error }: { error: unknown }) {
  if (!error) return null;
  const code = supportCode(error);
  if (isUncertainWrite(error)) {
    const status0 = isApiError(error) && error.status === 0;
    return (
      <div role="alert" className="pos-alert pos-alert-warn">
        <strong>لم نتأكد إن كان الحفظ قد تم</strong>
        <p>
          {status0 ? "انقطع الاتصال أثناء الإرسال." : "الخادم لم يردّ في الوقت المناسب."} بياناتك باقية في النموذج.{" "}
          أعد المحاولة بالضغطة نفسها: الطلب يحمل المعرّف نفسه، فإن كان قد حُفظ فلن يتكرر، وإلا سيُحفظ مرة واحدة.
        </p>
        {code && <p className="pos-muted">رمز الدعم: <bdi dir="ltr">{code}</bdi></p>}
      </div>
    );
  }
  return (
    <div role="alert" className="pos-alert pos-alert-danger">
      <p>{errorText(error)}</p>
      {code && <p className="pos-muted">رمز الدعم: <bdi dir="ltr">{code}</bdi></p>}
    </div>
  );
}
