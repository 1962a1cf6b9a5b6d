/*
 * Builds the error answers of the server and writes them as JSON. A handler takes one of the
 * ready-made problems or make_problem, may add to it with field() and with(), and returns it; one
 * of the two body functions then turns it into the shape that the path's client reads. The status
 * and retry_after are not written into either body, so the sender has to carry them over itself.
 */
#include "http/problem.h"

namespace kestrim::server {

// Returns the problem itself so that calls can be chained. `fields` has to be an array for the
// append to work.
Problem& Problem::field(std::string path, std::string message) {
  fields.push_back(Json{{"path", std::move(path)}, {"message", std::move(message)}});
  return *this;
}

Problem& Problem::with(const std::string& key, Json value) {
  extra[key] = std::move(value);
  return *this;
}

Problem make_problem(int status, std::string code, std::string title, std::string detail_ar) {
  Problem p;
  p.status = status;
  p.code = std::move(code);
  p.title = std::move(title);
  p.detail_ar = std::move(detail_ar);
  return p;
}

// The message travels in `title`, from where auth_error_body copies it into both msg and
// error_description.
Problem auth_problem(int status, std::string code, std::string msg) {
  return make_problem(status, std::move(code), std::move(msg), "");
}

Json problem_body(const Problem& p, const std::string& request_id) {
  Json body = {{"title", p.title},
               {"detail_ar", p.detail_ar},
               {"code", p.code},
               {"request_id", request_id},
               {"fields", p.fields}};
  // Extra members go in last, so one named like a standard member, for example `code`, replaces
  // it.
  for (const auto& [k, v] : p.extra.items()) body[k] = v;
  return body;
}

Json auth_error_body(const Problem& p) {
  Json body = {{"code", p.code},
               {"error_code", p.code},
               {"msg", p.title},
               {"error", p.code},
               {"error_description", p.title}};
  for (const auto& [k, v] : p.extra.items()) body[k] = v;
  return body;
}

Problem malformed_json() {
  return make_problem(400, "malformed_json", "Request body is not valid JSON",
                      "تعذّر قراءة الطلب: الصيغة غير صحيحة. حدّث الصفحة وأعد المحاولة.");
}

// The body was valid JSON but its content was not, hence 422 where malformed_json gives 400. An
// empty array may be passed and filled afterwards through field(), as list_window does.
Problem invalid_body(Json fields) {
  Problem p = make_problem(422, "validation_failed", "Request body is invalid",
                           "البيانات المرسلة غير مكتملة أو غير صحيحة.");
  p.fields = std::move(fields);
  return p;
}

Problem unauthorized() {
  return make_problem(401, "unauthorized", "Missing or invalid access token",
                      "انتهت الجلسة. سجّل الدخول من جديد.");
}

// Shows the user the same Arabic text as unauthorized(); only the code lets a client tell the two
// apart.
Problem session_expired() {
  return make_problem(401, "session_expired", "Session has ended",
                      "انتهت الجلسة. سجّل الدخول من جديد.");
}

Problem session_replaced() {
  return make_problem(401, "session_replaced", "Session replaced by a newer sign-in",
                      "سُجّل الدخول إلى حسابك من جهاز آخر، فأُنهيت الجلسة هنا. سجّل الدخول من جديد للمتابعة.");
}

Problem forbidden() {
  return make_problem(403, "forbidden", "Permission denied",
                      "لا تملك صلاحية لهذا الإجراء. اطلبها من مالك الحساب.");
}

// The text covers deleted records and those of another company alike, so the answer does not
// reveal which it was.
Problem not_found() {
  return make_problem(404, "not_found", "Not found",
                      "لم نجد ما تبحث عنه. ربما حُذف أو يتبع شركة أخرى.");
}

Problem payload_too_large(std::size_t limit) {
  return make_problem(413, "payload_too_large",
                      "Request body exceeds " + std::to_string(limit) + " bytes",
                      "الطلب أكبر من الحد المسموح به.");
}

Problem unsupported_media_type() {
  return make_problem(415, "unsupported_media_type", "Request body must be application/json",
                      "تعذّر إرسال الطلب بصيغة غير مدعومة (يجب أن يكون JSON). حدّث الصفحة وأعد المحاولة، وإن تكرر فتواصل مع الدعم.");
}

Problem internal_error() {
  return make_problem(500, "internal", "Internal server error",
                      "حدث خطأ في الخادم. أعد المحاولة بعد قليل.");
}

// The id came back with a different body or target. id_in_use is the other 409, for an id that a
// stored row already has.
Problem idempotency_conflict() {
  return make_problem(409, "idempotency_key_reused",
                      "This id was already used for a different request",
                      "هذا المعرّف سُجّل به طلب آخر من قبل، وذلك السجل محفوظ كما هو؛ لم يُنفَّذ هذا الطلب. افتح السجل وتحقّق منه قبل أن تعيد المحاولة.");
}

Problem id_in_use() {
  return make_problem(409, "conflict", "Id already in use", "هذا المعرّف مستخدم من قبل.");
}

}  // namespace kestrim::server
