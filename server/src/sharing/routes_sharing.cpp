// What a company shows without sign-in: its public page and appointment
// requests under /v1/public/companies/{page}, and shared documents under
// /v1/public/invoices|quotes/{token}; and the company's side of both.
// Public answers carry only what the page or the document shows: no ids of
// the company or of other records.

#include <algorithm>
#include <regex>

#include "auth/limits.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "companies/company_store.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/routes.h"
#include "sales/pricing.h"
#include "sharing/booking.h"

namespace kestrim::server {

namespace {

constexpr int kBookingDaysAhead = 180;
// Bounds a lifetime that the request names; a link created without one has no expiry at all.
constexpr std::int64_t kMaxShareDays = 365;

// The wait goes out twice, as the problem's retry_after and as a field, so a page that reads only
// the fields still learns how long to hold back.
Problem public_limited(int wait) {
  Problem p = make_problem(429, "rate_limited", "Too many requests", "طلبات كثيرة خلال وقت قصير، حاول بعد قليل.");
  p.retry_after = wait;
  p.field("retry_after_seconds", std::to_string(wait));
  return p;
}

// --- the public page ----------------------------------------------------

// Members of the page that the company writes and the public reads as they are.
constexpr const char* kProfileTexts[] = {"description", "description_ar", "cover_image_url", "theme_color",
                                         "theme_accent", "whatsapp",      "map_address",     "instagram",
                                         "linkedin",     "facebook",      "twitter",         "tiktok",
                                         "website"};

// One character, 1 to 58 more, and one last make 3 to 60, with no hyphen at either end: "a-b"
// passes, "ab" and "-ab" do not. A name shaped like a UUID is refused too, so a page name can't be
// mistaken for an id.
bool valid_slug(const std::string& slug) {
  static const std::regex re("^[a-z0-9](?:[a-z0-9-]{1,58})[a-z0-9]$");
  return std::regex_match(slug, re) && !is_uuid(slug);
}

// The type is tested first because get<std::string> throws on another JSON type. Short forms such
// as "#fff" do not pass.
bool valid_colour(const Json& v) {
  static const std::regex re("^#[0-9a-fA-F]{6}$");
  return v.is_string() && std::regex_match(v.get<std::string>(), re);
}

// What a page name leads to. The company id serves the queries of the public handlers and is not
// copied into their answers.
struct Page {
  std::string company_id;
  Json profile;
};

// A page that is switched off is not found here, so visitors get the same answer as for a name
// nobody uses.
std::optional<Page> page_of(Services& s, const std::string& slug) {
  auto row = s.db->row("SELECT company_id, profile FROM company_pages WHERE slug = ? AND enabled = 1", {slug});
  if (!row) return std::nullopt;
  // Parsing without exceptions gives a discarded value on bad text. It is replaced by an empty
  // object because the callers use value() with defaults, which throws on anything but an object.
  Json profile = Json::parse((*row)["profile"].get<std::string>(), nullptr, false);
  if (!profile.is_object()) profile = Json::object();
  return Page{(*row)["company_id"], profile};
}

// Used by the public page and the settings screen alike, so both show the active services in the
// saved order. A service without a price keeps null, which a visitor can tell from a price of 0.
Json services_of(Services& s, const std::string& company_id) {
  Json out = Json::array();
  for (const Json& r : s.db->rows("SELECT id, name_ar, duration_minutes, price_fils, color FROM company_services "
                                  "WHERE company_id = ? AND active = 1 ORDER BY position",
                                  {company_id}))
    out.push_back(Json{{"id", r["id"]},
                       {"name_ar", r["name_ar"]},
                       {"duration_minutes", r["duration_minutes"]},
                       {"price", r["price_fils"].is_null() ? Json(nullptr) : Json(dinars(r["price_fils"]))},
                       {"color", r["color"]}});
  return out;
}

// Finds the company through its page and builds the answer member by member. A new profile member
// therefore stays private until it is added here or to the list of profile texts.
Result public_company(Ctx& c) {
  auto page = page_of(c.s, c.param(1));
  if (!page) return fail(not_found());
  auto co = c.s.db->row("SELECT name, name_ar, logo_url, phone, email, address, address_ar FROM companies WHERE id = ?",
                        {page->company_id});
  if (!co) return fail(not_found());
  const Json& p = page->profile;
  Json company = {{"name", (*co)["name"]},       {"name_ar", (*co)["name_ar"]},     {"logo_url", (*co)["logo_url"]},
                  {"phone", (*co)["phone"]},     {"email", (*co)["email"]},         {"address", (*co)["address"]},
                  {"address_ar", (*co)["address_ar"]}, {"currency", "JOD"},
                  {"working_hours", p.value("working_hours", Json(nullptr))},
                  {"latitude", p.value("latitude", Json(nullptr))}, {"longitude", p.value("longitude", Json(nullptr))},
                  {"catalog_enabled", p.value("catalog_enabled", false)},
                  {"booking_enabled", p.value("booking_enabled", false)}};
  // A text the company never saved is sent as an empty string, so the page finds all these members
  // present.
  for (const char* k : kProfileTexts) company[k] = p.value(k, "");
  // The switches decide what is sent, not only what is shown: with the catalog or booking off, its
  // list goes out empty even though it is still stored.
  const bool booking = company["booking_enabled"] == true;
  return ok(Json{{"company", company},
                 {"catalog", company["catalog_enabled"] == true ? p.value("catalog", Json::array()) : Json::array()},
                 {"services", booking ? services_of(c.s, page->company_id) : Json::array()}});
}

// The busy answer and the booking check both read this, so they agree on what is taken. A
// cancelled appointment frees its time, and a row whose clock texts do not parse is left out.
std::vector<booking::Interval> busy_of(Services& s, const std::string& company_id, const std::string& date) {
  std::vector<booking::Interval> out;
  for (const Json& r : s.db->rows("SELECT start_time, end_time FROM appointments WHERE company_id = ? AND "
                                  "appointment_date = ? AND status <> 'cancelled' ORDER BY start_time",
                                  {company_id, date})) {
    auto a = booking::parse_clock(r["start_time"]), b = booking::parse_clock(r["end_time"]);
    if (a && b) out.push_back({*a, *b});
  }
  return out;
}

// A date the page may book: a real date from today (Amman) to 180 days on.
bool bookable_date(const std::string& date) {
  auto day = booking::parse_date(date);
  auto today = booking::parse_date(amman_date(now_seconds()));
  // Compared as day numbers with both ends included: if today is day 20000, days 20000 to 20180
  // pass. An impossible date such as 02-30 has no day number and fails.
  return day && today && *day >= *today && *day <= *today + kBookingDaysAhead;
}

// Tells only the start and end of what is taken, never who booked it or which service. The date
// has to be a real one but is not held to the booking window, so a past day is answered too.
Result public_busy(Ctx& c) {
  auto page = page_of(c.s, c.param(1));
  if (!page || page->profile.value("booking_enabled", false) != true) return fail(not_found());
  const std::string date = c.query("date").value_or("");
  if (!booking::parse_date(date)) {
    Problem p = invalid_body(Json::array());
    p.field("date", kInvalidAr);
    return fail(p);
  }
  Json busy = Json::array();
  for (const auto& b : busy_of(c.s, page->company_id, date))
    busy.push_back(Json{{"start", booking::clock_text(b.start)}, {"end", booking::clock_text(b.end)}});
  return ok(Json{{"busy", busy}});
}

// Runs from the cheapest test to the most costly: the body's shape, the page, the limit per
// address, the field rules, the limit per phone, and last the slot itself inside a transaction.
// Keep the order when adding a check, because later steps dereference what earlier ones proved.
Result public_book(Ctx& c) {
  BodyReader r(c.body);
  auto service_id = r.text("service_id", true, 64);
  auto name = r.text("customer_name", true, 400);
  auto phone = r.text("customer_phone", true, 20);
  auto email = r.text("customer_email", false, 120);
  auto date = r.text("appointment_date", true, 10);
  auto time = r.text("appointment_time", true, 5);
  auto notes = r.text("notes", false, 2000);
  auto trap = r.text("website", false, 500);
  if (auto bad = r.finish()) return fail(*bad);
  auto page = page_of(c.s, c.param(1));
  if (!page || page->profile.value("booking_enabled", false) != true) return fail(not_found());
  // Comes before the hidden field is looked at, so requests that fill that field go through the
  // address limit as well.
  if (c.s.settings.rate_limits) {
    const std::int64_t now = now_ms();
    if (auto wait = c.s.limits->bookings_address.hit(c.req.remote_addr, now)) return fail(public_limited(*wait));
  }
  // The hidden field is filled only by robots: they are told it worked.
  if (trap && !trap->empty()) return created(Json{{"status", "requested"}});

  // The checks below add to this one problem instead of returning, so the form can mark all its
  // wrong fields at once.
  Problem invalid = invalid_body(Json::array());
  // Runs of spaces are collapsed before the length is measured, so a name of spaces does not pass.
  // Length is counted in characters, since an Arabic letter takes two bytes in UTF-8.
  const std::string who = collapse_spaces(*name);
  if (utf8_length(who) < 2 || utf8_length(who) > 100) invalid.field("customer_name", "أدخل اسمك (حرفان على الأقل)");
  // A plus, a digit other than 0 and 6 to 14 more: 7 to 15 digits in international form, without
  // spaces or dashes.
  static const std::regex phone_re("^\\+[1-9][0-9]{6,14}$");
  if (!std::regex_match(*phone, phone_re)) invalid.field("customer_phone", "أدخل رقماً صحيحاً مع اختيار رمز الدولة");
  static const std::regex email_re("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
  // The email is optional: absent or blank it becomes an empty string, skips the pattern and is
  // stored that way.
  const std::string mail = email ? collapse_spaces(*email) : "";
  if (!mail.empty() && !std::regex_match(mail, email_re)) invalid.field("customer_email", "البريد غير صحيح");
  const std::string note = notes ? collapse_spaces(*notes) : "";
  if (utf8_length(note) > 500) invalid.field("notes", kInvalidAr);
  if (!bookable_date(*date)) invalid.field("appointment_date", "اختر التاريخ");
  auto start = booking::parse_clock(*time);
  if (!start) invalid.field("appointment_time", "اختر الوقت المتاح");
  // The company is part of the lookup, so another company's service, or one no longer offered,
  // counts as not chosen.
  auto service = c.s.db->row("SELECT duration_minutes FROM company_services WHERE id = ? AND company_id = ? AND active = 1",
                             {*service_id, page->company_id});
  if (!service) invalid.field("service_id", "اختر الخدمة");
  // Nothing below may run before this return: the date, the start and the service row are
  // dereferenced without another test. The phone limit also comes after it, so a form with
  // mistakes does not reach that limit.
  if (!invalid.fields.empty()) return fail(invalid);
  if (c.s.settings.rate_limits)
    if (auto wait = c.s.limits->bookings_phone.hit(*phone, now_ms())) return fail(public_limited(*wait));

  const int duration = booking::duration_of(static_cast<int>((*service)["duration_minutes"].get<std::int64_t>()));
  // A profile without saved hours passes null, which hours_of reads as the default week with
  // Friday closed.
  const booking::DayHours day =
      booking::hours_of(page->profile.value("working_hours", Json(nullptr)), booking::weekday(*booking::parse_date(*date)));
  // The busy times are read inside the transaction that inserts, so the test and the insert belong
  // together. When two visitors ask for the same slot, the second finds the first one's row and
  // gets 409.
  return c.s.db->transaction([&]() -> Result {
    if (!booking::is_free_slot(day, duration, busy_of(c.s, page->company_id, *date), *start))
      return fail(make_problem(409, "slot_taken", "The time is not free",
                               "هذا الموعد لم يعد متاحاً. اختر وقتاً آخر."));
    // The start is stored as sent, since parse_clock accepted exactly that form. The end is worked
    // out here, so a later change to the service's duration leaves it alone: 10:00 for 45 minutes
    // is stored as 10:45.
    c.s.db->run("INSERT INTO appointments (id, company_id, service_id, customer_name, customer_phone, customer_email, "
                "appointment_date, start_time, end_time, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {uuid_v4(), page->company_id, *service_id, who, *phone, mail, *date, *time,
                 booking::clock_text(*start + duration), note, iso_now()});
    return created(Json{{"status", "requested"}});
  });
}

// The company's side: its page, its services, and the requests that came.
Json page_settings(Services& s, const std::string& company_id) {
  // A company that has not saved a page yet gets a null slug, enabled false and an empty profile,
  // so the settings screen needs no separate case for it.
  auto row = s.db->row("SELECT slug, enabled, profile FROM company_pages WHERE company_id = ?", {company_id});
  Json profile = row ? Json::parse((*row)["profile"].get<std::string>(), nullptr, false) : Json::object();
  if (!profile.is_object()) profile = Json::object();
  return Json{{"slug", row ? (*row)["slug"] : Json(nullptr)},
              {"enabled", row ? (*row)["enabled"] == 1 : false},
              {"profile", profile},
              {"services", services_of(s, company_id)}};
}

Result get_page_settings(Ctx& c) { return ok(page_settings(c.s, c.company_id)); }

// Saves the page as a whole: the profile replaces the stored one rather than being merged into it,
// and a service left out of the list stops being offered. Everything is checked before the
// transaction starts, so a refused body changes nothing.
Result put_page_settings(Ctx& c) {
  BodyReader r(c.body);
  auto slug = r.text("slug", true, 60);
  auto enabled = r.boolean("enabled", true);
  const Json* profile = r.object("profile", true);
  const Json* services = r.array("services", true);
  if (auto bad = r.finish()) return fail(*bad);
  Problem invalid = invalid_body(Json::array());
  const std::string page_name = normalise_email(*slug);  // trimmed, lower case
  if (!valid_slug(page_name)) invalid.field("slug", "اسم الصفحة من 3 إلى 60 حرفاً لاتينياً صغيراً أو رقماً أو شرطة");
  // Filled only with members that passed their rule, and written only when the whole body had no
  // problem.
  Json kept = Json::object();
  for (const auto& [k, v] : profile->items()) {
    const bool text = std::find_if(std::begin(kProfileTexts), std::end(kProfileTexts),
                                   [&](const char* t) { return k == t; }) != std::end(kProfileTexts);
    // Stays false for a name that no branch below knows, so a new profile member needs its own
    // branch before it can be saved.
    bool good = false;
    // The limit of 1000 is in bytes, about 500 Arabic letters. The two theme colours may be empty,
    // meaning none chosen, but otherwise must be full six-digit colours.
    if (text) good = v.is_string() && v.get<std::string>().size() <= 1000 &&
                     ((k != "theme_color" && k != "theme_accent") || v.get<std::string>().empty() || valid_colour(v));
    else if (k == "catalog_enabled" || k == "booking_enabled") good = v.is_boolean();
    else if (k == "latitude") good = v.is_null() || (v.is_number() && v.get<double>() >= -90 && v.get<double>() <= 90);
    else if (k == "longitude") good = v.is_null() || (v.is_number() && v.get<double>() >= -180 && v.get<double>() <= 180);
    else if (k == "working_hours") good = booking::valid_working_hours(v);
    else if (k == "catalog") good = v.is_array() && v.size() <= 200 && v.dump().size() <= 256 * 1024;
    // The first message is for a known member with a bad value, the second for a name the page
    // does not have. The conditions repeat the names tested above, so a new member belongs in both
    // places.
    if (!good) invalid.field("profile." + k, text || k == "catalog" || k.ends_with("_enabled") || k == "latitude" ||
                                                     k == "longitude" || k == "working_hours"
                                                 ? kInvalidAr
                                                 : kUnknownAr);
    else kept[k] = v;
  }
  if (services->size() > 50) invalid.field("services", kInvalidAr);
  // One checked entry waiting for the transaction. The price is in fils, and an absent one is kept
  // apart from zero.
  struct Service {
    std::string id, name, color;
    std::int64_t minutes;
    std::optional<std::int64_t> price;
  };
  std::vector<Service> list;
  // A list over 50 has already been refused above; the bound keeps the remaining checks, and the
  // problems they add, to the first 50 entries.
  for (std::size_t i = 0; i < services->size() && i < 50; ++i) {
    // The prefix carries the entry's index, so a problem can point at the right row of the form.
    BodyReader sr((*services)[i], "services[" + std::to_string(i) + "]");
    auto id = sr.text("id", false, 36);
    auto sname = sr.text("name_ar", true, 400);
    auto minutes = sr.number("duration_minutes", true);
    auto price = sr.number("price", false);
    auto colour = sr.text("color", false, 7);
    if (id && !is_uuid(*id)) sr.error("id", kInvalidAr);
    // The minimum is measured after collapsing spaces, the maximum on the text as it was sent.
    if (sname && (utf8_length(collapse_spaces(*sname)) < 2 || utf8_length(*sname) > 120)) sr.error("name_ar", kInvalidAr);
    // Whole minutes from 5 to 600. The cast drops a fraction, so 45.5 becomes 45, differs from the
    // value sent and is refused.
    if (minutes && (*minutes < 5 || *minutes > 600 || *minutes != static_cast<std::int64_t>(*minutes)))
      sr.error("duration_minutes", kInvalidAr);
    if (price && *price < 0) sr.error("price", kInvalidAr);
    if (colour && !colour->empty() && !valid_colour(*colour)) sr.error("color", kInvalidAr);
    // An entry's problems join the shared list and the loop goes on, so mistakes in later entries
    // are reported in the same answer.
    if (auto bad = sr.finish()) {
      for (const auto& f : bad->fields) invalid.fields.push_back(f);
      continue;
    }
    // An id that is sent back keeps its row, and with it the appointments that name it; an entry
    // without one gets a new id. The dereferences rely on finish() having refused a missing name
    // or duration.
    list.push_back(Service{id ? canonical_id(*id) : uuid_v4(), collapse_spaces(*sname), colour.value_or(""),
                           static_cast<std::int64_t>(*minutes), price ? std::optional(fils(*price)) : std::nullopt});
  }
  if (!invalid.fields.empty()) return fail(invalid);
  return c.s.db->transaction([&]() -> Result {
    // The same name on the company's own row is no conflict, so saving again without renaming
    // works.
    if (auto other = c.s.db->row("SELECT company_id FROM company_pages WHERE slug = ?", {page_name});
        other && (*other)["company_id"] != c.company_id) {
      Problem p = make_problem(409, "slug_taken", "Page name in use", "اسم الصفحة مستخدم. اختر اسماً آخر.");
      p.field("slug", "اسم الصفحة مستخدم");
      return fail(p);
    }
    // A company has one page row: the first save inserts it and later ones take the conflict
    // branch.
    c.s.db->run("INSERT INTO company_pages (company_id, slug, enabled, profile, updated_at) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (company_id) DO UPDATE SET slug = excluded.slug, enabled = excluded.enabled, "
                "profile = excluded.profile, updated_at = excluded.updated_at",
                {c.company_id, page_name, db_bool(*enabled), kept.dump(), iso_now()});
    // Services no longer listed stay for the requests that name them, inactive.
    c.s.db->run("UPDATE company_services SET active = 0 WHERE company_id = ?", {c.company_id});
    std::int64_t position = 0;
    for (const Service& sv : list) {
      // The ids come from the request, and the conflict clause below matches on id alone. Without
      // this test it would rewrite a service that belongs to another company.
      auto owner = c.s.db->row("SELECT company_id FROM company_services WHERE id = ?", {sv.id});
      if (owner && (*owner)["company_id"] != c.company_id) throw std::runtime_error("service id of another company");
      // Every service was just set inactive, so active = 1 in both branches is what keeps a listed
      // one on offer, and what brings back one dropped earlier. The list's order becomes the
      // position.
      c.s.db->run("INSERT INTO company_services (id, company_id, position, name_ar, duration_minutes, price_fils, color, "
                  "active) VALUES (?, ?, ?, ?, ?, ?, ?, 1) ON CONFLICT (id) DO UPDATE SET position = excluded.position, "
                  "name_ar = excluded.name_ar, duration_minutes = excluded.duration_minutes, "
                  "price_fils = excluded.price_fils, color = excluded.color, active = 1",
                  {sv.id, c.company_id, position++, sv.name, sv.minutes,
                   sv.price ? DbValue(*sv.price) : DbValue(nullptr), sv.color});
    }
    // Read back from the tables, so the screen gets the stored form: trimmed names, new ids and
    // prices after conversion to fils.
    return ok(page_settings(c.s, c.company_id));
  });
}

// Gives the company its requests, latest appointment first and at most 500. Cancelled ones are
// included with their status, and the join does not ask whether the service is active, so a
// request for a dropped service still shows its name.
Result list_appointments(Ctx& c) {
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows(
           "SELECT a.id, a.service_id, s.name_ar AS service_name, a.customer_name, a.customer_phone, a.customer_email, "
           "a.appointment_date, a.start_time, a.end_time, a.notes, a.status, a.created_at FROM appointments a "
           "JOIN company_services s ON s.id = a.service_id WHERE a.company_id = ? "
           "ORDER BY a.appointment_date DESC, a.start_time DESC LIMIT 500",
           {c.company_id}))
    rows.push_back(r);
  return ok(Json{{"rows", rows}});
}

// --- shared documents ---------------------------------------------------

// The token of a link is a MAC of its id under the server secret: a retried
// create gives the same token back without the token ever being stored (the
// table keeps its SHA-256 only). 256 bits, base64url.
std::string share_token(const Services& s, const std::string& company_id, const std::string& link_id) {
  // The inner MAC turns jwt_key into a key used only for links; the outer one binds the token to a
  // company and a link. Changing the label, the separator or jwt_key changes what this returns:
  // links already handed out still match their stored hashes, but paths rebuilt for them would
  // not.
  return base64url_encode(hmac_sha256(hmac_sha256(s.jwt_key, "kestrim share links"), company_id + ":" + link_id));
}

// Whatever is not a quote goes to the invoice view; create_share_link admits only these two kinds.
std::string share_path(const std::string& kind, const std::string& token) {
  return std::string("/view/") + (kind == "quote" ? "quote" : "invoice") + "/" + token;
}

// The company's view of a link, shared by create, list and revoke. The status is worked out on
// reading, so no job has to mark links as expired, and revoked wins when both apply.
Json link_entry(const Services& s, const Json& r) {
  const std::int64_t now = now_seconds();
  const bool revoked = !r["revoked_at"].is_null();
  // A link is already expired in the second it names. live_link compares the same way, so the
  // status shown agrees with what a visitor gets.
  const bool expired = !r["expires_at"].is_null() && r["expires_at"].get<std::int64_t>() <= now;
  Json out = {{"id", r["id"]},
              {"document_kind", r["document_kind"]},
              {"document_id", r["document_id"]},
              {"created_at", r["created_at"]},
              {"expires_at", r["expires_at"].is_null() ? Json(nullptr) : Json(iso_from_seconds(r["expires_at"]))},
              {"status", revoked ? "revoked" : expired ? "expired" : "active"}};
  // The path is rebuilt from the link's id, as the token itself is not stored. A link that no
  // longer opens gets none.
  if (!revoked && !expired)
    out["path"] = share_path(r["document_kind"], share_token(s, r["company_id"], r["id"]));
  return out;
}

// An invoice or note once issued, a quote once sent (a draft is the company's own).
bool document_shareable(Services& s, const std::string& company_id, const std::string& kind, const std::string& id) {
  // The company is part of both queries, so another company's document looks the same as a missing
  // one. A cancelled document passes: only draft and deleted are turned away.
  auto row = s.db->row(kind == "quote" ? "SELECT status FROM quotes WHERE id = ? AND company_id = ?"
                                       : "SELECT status FROM invoices WHERE id = ? AND company_id = ?",
                       {id, company_id});
  return row && (*row)["status"] != "draft" && (*row)["status"] != "deleted";
}

// The caller chooses the link's id, which makes the request repeatable: sending it again with the
// same document returns the first link instead of making a second.
Result create_share_link(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  auto kind = r.text("document_kind", true, 20);
  auto document_id = r.text("document_id", true, 36);
  auto days = r.number("expires_in_days", false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (kind && *kind != "invoice" && *kind != "quote") r.error("document_kind", kInvalidAr);
  // Whole days from 1 to 365; 1.5 differs from its cast value 1 and is refused. Leaving the member
  // out gives a link without expiry.
  if (days && (*days < 1 || *days > kMaxShareDays || *days != static_cast<std::int64_t>(*days)))
    r.error("expires_in_days", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  // The permission depends on the kind in the body, so it is tested here and not on the route.
  if (!has_permission(*c.member, *kind == "quote" ? "quotes.create" : "invoices.create")) return fail(forbidden());
  // Ids are brought to one form before they are compared or stored; otherwise a retry that writes
  // the same id differently would not find its link.
  const std::string link_id = canonical_id(*id);
  const std::string doc = canonical_id(*document_id);
  return c.s.db->transaction([&]() -> Result {
    // Looked up by id alone, so an id already used by another company also ends in the conflict.
    // This comes before the document is tested, so a repeat still gets its link after the document
    // has changed. The lifetime is not compared: the one from the first request stays.
    if (auto prior = c.s.db->row("SELECT * FROM share_links WHERE id = ?", {link_id})) {
      if ((*prior)["company_id"] != c.company_id || (*prior)["document_id"] != doc || (*prior)["document_kind"] != *kind)
        return fail(idempotency_conflict());
      Json out = link_entry(c.s, *prior);
      out["token"] = share_token(c.s, c.company_id, link_id);
      return created(out);
    }
    if (!document_shareable(c.s, c.company_id, *kind, doc)) {
      Problem p = make_problem(422, "document_not_shareable", "Only an issued document of this company can be shared",
                               "لا يمكن مشاركة هذا المستند. أصدره أولاً.");
      p.field("document_id", "لا يمكن مشاركة هذا المستند");
      return fail(p);
    }
    const std::string token = share_token(c.s, c.company_id, link_id);
    const std::int64_t now = now_seconds();
    // Only the token's hash goes into the table. The expiry is in seconds since 1970, so 7 days
    // add 604800, and null stands for no expiry.
    c.s.db->run("INSERT INTO share_links (id, token_hash, company_id, document_kind, document_id, created_by, created_at, "
                "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {link_id, sha256_hex(token), c.company_id, *kind, doc, c.me().user_id, iso_now(),
                 days ? DbValue(now + static_cast<std::int64_t>(*days) * 86400) : DbValue(nullptr)});
    // Read back so that a first create and a repeat go through the same link_entry and answer in
    // the same shape.
    Json out = link_entry(c.s, *c.s.db->row("SELECT * FROM share_links WHERE id = ?", {link_id}));
    out["token"] = token;
    return created(out);
  });
}

// Lists the links of one document, newest first, with revoked and expired ones included so the
// company can see what it has shared.
Result list_share_links(Ctx& c) {
  const std::string doc = canonical_id(c.query("document_id").value_or(""));
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows("SELECT * FROM share_links WHERE company_id = ? AND document_id = ? "
                                    "ORDER BY created_at DESC",
                                    {c.company_id, doc}))
    rows.push_back(link_entry(c.s, r));
  return ok(Json{{"rows", rows}});
}

Result revoke_share_link(Ctx& c) {
  const std::string link_id = canonical_id(c.param(2));
  return c.s.db->transaction([&]() -> Result {
    auto row = c.s.db->row("SELECT * FROM share_links WHERE id = ? AND company_id = ?", {link_id, c.company_id});
    if (!row) return fail(not_found());
    // The kind is known only from the stored row, so the permission can be tested only after the
    // row is found.
    if (!has_permission(*c.member, (*row)["document_kind"] == "quote" ? "quotes.create" : "invoices.create"))
      return fail(forbidden());
    // The condition keeps the time of the first revocation. Revoking again changes nothing and
    // still answers with the link.
    c.s.db->run("UPDATE share_links SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", {now_seconds(), link_id});
    return ok(link_entry(c.s, *c.s.db->row("SELECT * FROM share_links WHERE id = ?", {link_id})));
  });
}

// The live link of a token, compared in constant time; nothing for an
// unknown, revoked or expired one (all answer alike).
std::optional<Json> live_link(Services& s, const std::string& token, const std::string& kind) {
  // The token is hashed before the lookup, because the table holds only hashes.
  const std::string hash = sha256_hex(token);
  auto row = s.db->row("SELECT * FROM share_links WHERE token_hash = ?", {hash});
  if (!row || !equal_constant_time((*row)["token_hash"].get<std::string>(), hash)) return std::nullopt;
  // The kind has to match the route, so a quote's token does not open the invoice view.
  if ((*row)["document_kind"] != kind || !(*row)["revoked_at"].is_null()) return std::nullopt;
  if (!(*row)["expires_at"].is_null() && (*row)["expires_at"].get<std::int64_t>() <= now_seconds()) return std::nullopt;
  return row;
}

// The part of the company that a shared document prints, for invoices and quotes alike. The
// company row has to exist, as it is dereferenced without a test; both callers pass the company id
// of a stored link.
Json public_company_of(Services& s, const std::string& company_id) {
  auto co = s.db->row("SELECT name, name_ar, address, address_ar, phone, email, tax_number, logo_url, business_type "
                      "FROM companies WHERE id = ?",
                      {company_id});
  auto print = s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = 'print'", {company_id});
  Json settings = print ? Json::parse((*print)["value"].get<std::string>(), nullptr, false) : Json::object();
  if (!settings.is_object()) settings = Json::object();
  Json kinds = Json::object();
  // Only these three parts of the print settings are copied, so anything else kept under that key
  // stays inside the company.
  for (const char* k : {"invoice", "quote", "pos_receipt"})
    if (settings.contains(k)) kinds[k] = settings[k];
  return Json{{"name", (*co)["name"]},         {"name_ar", (*co)["name_ar"]},   {"address", (*co)["address"]},
              {"address_ar", (*co)["address_ar"]}, {"phone", (*co)["phone"]},   {"email", (*co)["email"]},
              {"tax_number", (*co)["tax_number"]}, {"logo_url", (*co)["logo_url"]},
              {"industry", (*co)["business_type"]}, {"country_code", "JO"},     {"print_settings", kinds}};
}

// Shows an issued invoice as it was stored: totals and line amounts are read, not worked out
// again, and are turned from fils into dinars only for the answer.
Result public_invoice(Ctx& c) {
  auto link = live_link(c.s, c.param(1), "invoice");
  if (!link) return fail(not_found());
  const std::string company_id = (*link)["company_id"];
  auto inv = c.s.db->row("SELECT * FROM invoices WHERE id = ? AND company_id = ?", {(*link)["document_id"].get<std::string>(), company_id});
  // Tested again although the link was made for an issued document: an invoice can go back to
  // draft after a refusal, and its link then answers not found until the status changes again.
  if (!inv || (*inv)["status"] == "draft" || (*inv)["status"] == "deleted") return fail(not_found());
  const Json& i = *inv;
  Json invoice = {{"type", i["type"]},
                  {"status", i["status"]},
                  {"invoice_reference", i["invoice_reference"]},
                  {"invoice_number", i["invoice_number"]},
                  {"issue_date", i["issue_date"]},
                  {"due_date", i["due_date"]},
                  {"currency_symbol", "د.أ"},
                  {"currency", "JOD"},
                  {"subtotal", dinars(i["subtotal_fils"])},
                  {"tax_amount", dinars(i["tax_fils"])},
                  {"total", dinars(i["total_fils"])},
                  {"notes", i["notes"]},
                  {"terms_conditions", ""},
                  {"qr_code_url", i.contains("jofotara_qr") ? i["jofotara_qr"] : Json(nullptr)}};
  Json customer = nullptr;
  // The typed name counts only when the invoice has no customer id. With an id whose row is not
  // found, the customer stays null.
  if (i["customer_id"].is_string()) {
    if (auto cu = c.s.db->row("SELECT name, phone, tax_number FROM customers WHERE id = ? AND company_id = ?",
                              {i["customer_id"].get<std::string>(), company_id}))
      customer = Json{{"name", (*cu)["name"]}, {"name_ar", (*cu)["name"]}, {"address", ""},
                      {"tax_number", (*cu)["tax_number"]}, {"phone", (*cu)["phone"]}};
  } else if (!i["customer_name"].get<std::string>().empty()) {
    customer = Json{{"name", i["customer_name"]}, {"name_ar", i["customer_name"]}, {"address", ""}, {"tax_number", ""},
                    {"phone", ""}};
  }
  Json items = Json::array();
  for (const Json& l : c.s.db->rows("SELECT description, quantity, unit, unit_price, tax_rate, discount_fils, "
                                    "line_total_fils, tax_fils FROM invoice_lines WHERE invoice_id = ? ORDER BY position",
                                    {i["id"].get<std::string>()}))
    items.push_back(Json{{"description", l["description"]}, {"description_ar", l["description"]},
                         {"quantity", l["quantity"]}, {"unit", l["unit"].is_null() ? Json("") : l["unit"]},
                         {"unit_price", l["unit_price"]}, {"tax_rate", l["tax_rate"]},
                         {"discount_amount", dinars(l["discount_fils"])}, {"line_total", dinars(l["line_total_fils"])},
                         {"tax_amount", dinars(l["tax_fils"])}});
  return ok(Json{{"invoice", invoice}, {"company", public_company_of(c.s, company_id)}, {"customer", customer},
                 {"items", items}});
}

// A missing, non-numeric, zero or negative value means no discount; written as not greater than
// zero, the test also turns away NaN. Any type other than "amount" is read as a percentage.
std::optional<Discount> discount_from(const Json& d) {
  if (!d.is_object() || !d.contains("value") || !d["value"].is_number() || !(d["value"].get<double>() > 0)) return std::nullopt;
  return Discount{d.value("type", "") == "amount" ? DiscountKind::Amount : DiscountKind::Percent, d["value"].get<double>()};
}

// Prefers the customer's record and falls back to the typed name, also when the id finds no row.
// Without either the answer has a null customer.
Json public_customer(Services& s, const std::string& company_id, const Json& customer_id, const Json& name) {
  if (customer_id.is_string())
    if (auto cu = s.db->row("SELECT name, phone, tax_number FROM customers WHERE id = ? AND company_id = ?",
                            {customer_id.get<std::string>(), company_id}))
      return Json{{"name", (*cu)["name"]}, {"name_ar", (*cu)["name"]}, {"address", ""},
                  {"tax_number", (*cu)["tax_number"]}, {"phone", (*cu)["phone"]}};
  if (name.is_string() && !name.get<std::string>().empty())
    return Json{{"name", name}, {"name_ar", name}, {"address", ""}, {"tax_number", ""}, {"phone", ""}};
  return nullptr;
}

// Unlike an invoice, a quote keeps its lines as JSON without amounts, so the line figures are
// priced on each view while the totals come from the stored columns. A change to price_document
// could therefore make the lines of old quotes disagree with their totals.
Result public_quote(Ctx& c) {
  auto link = live_link(c.s, c.param(1), "quote");
  if (!link) return fail(not_found());
  const std::string company_id = (*link)["company_id"];
  auto q = c.s.db->row("SELECT * FROM quotes WHERE id = ? AND company_id = ?",
                       {(*link)["document_id"].get<std::string>(), company_id});
  if (!q || (*q)["status"] == "draft") return fail(not_found());
  // The lines are kept as the editor sent them; their amounts are priced
  // again here with the same arithmetic as the quote's totals.
  Json lines = Json::parse((*q)["lines_json"].get<std::string>(), nullptr, false);
  if (!lines.is_array()) lines = Json::array();
  std::vector<PriceLineIn> in;
  // A missing number counts as 0, so an incomplete line still takes its place and the indexes of
  // the two lists stay in step.
  for (const Json& l : lines)
    in.push_back(PriceLineIn{l.value("quantity", 0.0), l.value("unit_price", 0.0), l.value("tax_rate", 0.0),
                             discount_from(l.value("discount", Json(nullptr)))});
  std::optional<Discount> whole;
  if ((*q)["discount_type"].is_string() && (*q)["discount_value"].is_number())
    whole = discount_from(Json{{"type", (*q)["discount_type"]}, {"value", (*q)["discount_value"]}});
  // Priced in one call, not line by line, because the discount on the whole quote is shared out
  // among the lines.
  const PricedDocument priced = price_document(in, whole);
  Json items = Json::array();
  // Line i of the stored list belongs to result i: the texts come from the first, the amounts from
  // the second. The discount shown adds the line's own and its share of the whole.
  for (std::size_t i = 0; i < lines.size() && i < priced.lines.size(); ++i) {
    const Json& l = lines[i];
    const PriceLineOut& p = priced.lines[i];
    items.push_back(Json{{"description", l.value("description", "")}, {"description_ar", l.value("description", "")},
                         {"quantity", l.value("quantity", 0.0)}, {"unit", l["unit"].is_string() ? l["unit"] : Json("")},
                         {"unit_price", l.value("unit_price", 0.0)}, {"tax_rate", l.value("tax_rate", 0.0)},
                         {"discount_amount", dinars(p.own + p.share)}, {"line_total", dinars(p.net)},
                         {"tax_amount", dinars(p.tax)}});
  }
  const Json& r = *q;
  Json quote = {{"quote_reference", r["quote_reference"]}, {"quote_number", r["quote_number"]},
                {"issue_date", r["issue_date"]},         {"expiry_date", r["expiry_date"]},
                {"currency_symbol", "د.أ"},              {"currency", "JOD"},
                {"subtotal", dinars(r["subtotal_fils"])}, {"tax_amount", dinars(r["tax_fils"])},
                {"total", dinars(r["total_fils"])},       {"notes", r["notes"].is_string() ? r["notes"] : Json("")},
                {"terms_conditions", r["terms_conditions"].is_string() ? r["terms_conditions"] : Json("")}};
  return ok(Json{{"quote", quote}, {"company", public_company_of(c.s, company_id)},
                 {"customer", public_customer(c.s, company_id, r["customer_id"], r["customer_name"])}, {"items", items}});
}

}  // namespace

// Binds the visitors' routes, which need no sign-in, and the company's routes to the handlers
// above. The groups in a pattern are what the handlers read by number through param().
void register_sharing_routes(App& app) {
  const Route pub{Access::Public};
  const std::string page = R"(/v1/public/companies/([A-Za-z0-9\-]{3,60}))";
  app.get(page, pub, public_company);
  app.get(page + "/busy", pub, public_busy);
  app.post(page + "/appointments", pub, public_book);
  // Admits the base64url alphabet only. The 32 bytes of a token make 43 characters without
  // padding, well inside 20 to 100.
  const std::string token = R"(([A-Za-z0-9_\-]{20,100}))";
  app.get("/v1/public/invoices/" + token, pub, public_invoice);
  app.get("/v1/public/quotes/" + token, pub, public_quote);

  const std::string company = R"(/v1/companies/([^/]+))";
  app.get(company + "/settings/public-page", Route{Access::Company, "settings.view"}, get_page_settings);
  app.put(company + "/settings/public-page", Route{Access::Company, "settings.manage"}, put_page_settings);
  app.get(company + "/appointments", Route{Access::Company, "settings.view"}, list_appointments);
  // No permission is named here or on revoke, because it depends on whether the document is a
  // quote or an invoice; both handlers test it themselves.
  app.post(company + "/share-links", Route{Access::Company}, create_share_link);
  app.get(company + "/share-links", Route{Access::Company, "invoices.view"}, list_share_links);
  // The company is the first group, so the link's id is param(2).
  app.post(company + R"(/share-links/([0-9a-fA-F\-]{36})/revoke)", Route{Access::Company}, revoke_share_link);
}

}  // namespace kestrim::server
