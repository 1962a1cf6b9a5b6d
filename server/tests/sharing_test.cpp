// Invitations, the public company page with its bookings, and shared
// documents: their rules, and what the public paths reveal (nothing beyond
// the page or the document, whichever company's ids are tried).

#include <gtest/gtest.h>

#include "auth/auth_service.h"
#include "companies/invitations.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "sharing/booking.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::kDemoPassword;
using testing::kSecondCompany;
using testing::Reply;
using testing::TestServer;

// The owner token comes from this account. PublicPage tests also use it to save the page of
// kSecondCompany, so it acts for both companies.
constexpr const char* kDemo = "demo@kestrim.local";
constexpr const char* kCashier = "cashier@kestrim.local";

// The table is read at the fixed instant 1000. status_at turns the stored status and expiry into
// the effective one, and that result, not the stored word, is what next receives. A pending row
// past its expiry is therefore refused as expired.
TEST(Invitations, StateTable) {
  using invitations::Event;
  struct Case {
    const char* stored;
    // No value means the invitation has no end: the first row stays pending at 1000.
    std::optional<std::int64_t> expires_at;
    const char* status;
    // An empty optional means the event is refused in that state. Only the pending rows have a
    // next state.
    std::optional<std::string> after_accept, after_revoke;
  };
  const Case cases[] = {
      {"pending", std::nullopt, "pending", "accepted", "revoked"},
      {"pending", 2000, "pending", "accepted", "revoked"},
      {"pending", 1000, "expired", {}, {}},  // the lifetime ends at the instant itself
      {"pending", 999, "expired", {}, {}},
      {"accepted", 2000, "accepted", {}, {}},
      {"accepted", 10, "accepted", {}, {}},  // an accepted one never turns expired
      {"revoked", 2000, "revoked", {}, {}},
  };
  for (const Case& c : cases) {
    // The -1 only labels rows without an expiry in the failure trace; status_at gets the optional
    // itself.
    SCOPED_TRACE(std::string(c.stored) + " " + std::to_string(c.expires_at.value_or(-1)));
    const std::string status = invitations::status_at(c.stored, c.expires_at, 1000);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(invitations::next(status, Event::Accept), c.after_accept);
    EXPECT_EQ(invitations::next(status, Event::Revoke), c.after_revoke);
  }
}

// Times are minutes from midnight, so {600, 630} is 10:00 to 10:30. A slot is free when it starts
// on the 30-minute grid, lies within the opening hours and overlaps nothing booked. Touching ends
// do not overlap: 60 minutes from 09:00 end at 600 and fit, and a start at 10:30 fits too, while
// 09:30 runs from 570 to 630 and collides.
TEST(Booking, SlotsFollowTheHoursTheGridAndWhatIsBooked) {
  using booking::DayHours;
  // The default hours close at 18:00: 45 minutes from 17:00 end at 17:45 and fit, from 17:30 they
  // end at 18:15 and do not. 07:30 is on the grid, so its refusal comes from the opening time.
  const DayHours usual{};
  // The keys are the numbers booking::weekday returns, with 1 for Monday and 2 for Tuesday. The
  // JSON has no key 5, which separates a day left out of the given hours from having no hours at
  // all.
  const Json hours = Json::parse(R"({"1": {"open": "09:00", "close": "12:00"}, "2": {"closed": true}})");
  struct Case {
    DayHours day;
    int duration;
    std::vector<booking::Interval> busy;
    const char* start;
    bool free;
  };
  const Case cases[] = {
      {usual, 45, {}, "17:00", true},
      {usual, 45, {}, "17:30", false},  // would end after 18:00
      {usual, 30, {}, "08:15", false},  // off the 30-minute grid
      {usual, 30, {}, "07:30", false},
      {usual, 60, {{600, 630}}, "09:30", false},
      {usual, 60, {{600, 630}}, "10:00", false},
      {usual, 60, {{600, 630}}, "09:00", true},
      {usual, 60, {{600, 630}}, "10:30", true},
      {booking::hours_of(hours, 1), 30, {}, "11:30", true},
      {booking::hours_of(hours, 1), 30, {}, "12:00", false},
      {booking::hours_of(hours, 2), 30, {}, "10:00", false},
      {booking::hours_of(hours, 5), 30, {}, "10:00", true},     // hours set without Friday: an ordinary day
      {booking::hours_of(nullptr, 5), 30, {}, "10:00", false},  // no hours at all: Fridays closed
  };
  int i = 0;
  for (const Case& c : cases) {
    // The row's index from 0 identifies a failing case, since several rows share a start time.
    SCOPED_TRACE(i++);
    // The clock is dereferenced unchecked, so the start times in the table must be well-formed
    // HH:MM.
    EXPECT_EQ(booking::is_free_slot(c.day, c.duration, c.busy, *booking::parse_clock(c.start)), c.free);
  }
  // A duration of zero falls back to 30 minutes, one step of the grid.
  EXPECT_EQ(booking::duration_of(0), 30);
  EXPECT_EQ(booking::weekday(*booking::parse_date("2026-12-31")), 4);  // a Thursday
  // In order: 29 February in a common year, a month past 12, a day-and-month form without its
  // padding, and a two-digit year. 2028 below is a leap year, so the same day is accepted there.
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "26-01-01"}) EXPECT_FALSE(booking::parse_date(bad)) << bad;
  EXPECT_TRUE(booking::parse_date("2028-02-29"));
  // 24:00 is refused although it could name the end of a day: hours stop at 23, minutes at 59, and
  // both need two digits.
  for (const char* bad : {"24:00", "9:00", "09:60", "ab:cd"}) EXPECT_FALSE(booking::parse_clock(bad)) << bad;
}

// GoogleTest builds a new fixture object for each test, so the server, the owner's token and the
// invoice counter start afresh and no test relies on rows left by another.
class Sharing : public ::testing::Test {
 protected:
  TestServer s;
  // Must stay below s: members are initialised in declaration order, and this one already signs in
  // on that server.
  std::string owner = s.token_of(kDemo);

  Reply post(const std::string& company, const std::string& rest, const Json& body, const std::string& token) {
    return s.request("POST", company_path(company, rest), body, token);
  }
  // A new account that proved its phone: its token and proof.
  std::pair<std::string, std::string> new_account(const std::string& email, const std::string& phone) {
    // The session returned here ties the later verification to this phone, and last_code reads the
    // code the test server issued for it. Verifying before sending would have neither.
    Reply sent = s.request("POST", "/v1/public/signup/otp/send", Json{{"phone", phone}});
    Reply proof = s.request("POST", "/v1/public/signup/otp/verify",
                            Json{{"session", sent.body["session"]}, {"code", s.last_code(phone)}});
    // The signup does not carry the phone proof. Callers hand it over afterwards, together with
    // the access token, when they accept an invitation or create a company.
    Reply account = s.request("POST", "/auth/v1/signup", Json{{"email", email}, {"password", "Invitee-pass-1"}});
    // A missing key becomes an empty string, so a failed signup or verification shows up in the
    // caller's next request rather than here.
    return {account.body.value("access_token", ""), proof.body.value("proof", "")};
  }
  // An issued invoice of a company, written straight into the tables.
  std::string issued_invoice(const std::string& company, const std::string& status = "issued") {
    const std::string id = uuid_v4();
    // Amounts are stored in fils, 1000 to the currency unit: 10000 plus 1600 tax gives 11600,
    // which the public page shows as 11.6. The reference text is the same on all rows; only the
    // number column counts up.
    s.db().run("INSERT INTO invoices (id, company_id, uuid, type, status, invoice_number, number_year, invoice_reference, "
               "issue_date, payment_type, subtotal_fils, tax_fils, total_fils, customer_name, created_at, updated_at) "
               "VALUES (?, ?, ?, 'invoice', ?, ?, 2026, 'INV-2026-000007', '2026-12-30', 'cash', 10000, 1600, 11600, "
               "'عميل نقدي', ?, ?)",
               {id, company, uuid_v4(), status, std::int64_t{++numbered_}, iso_now(), iso_now()});
    // One line that agrees with the invoice totals: 2 × 5 is 10, stored as 10000 fils, and 16% of
    // that is 1600.
    s.db().run("INSERT INTO invoice_lines (id, invoice_id, position, description, quantity, unit_price, tax_rate, "
               "gross_fils, discount_fils, line_total_fils, tax_fils) VALUES (?, ?, 0, 'خدمة', 2, 5, 16, 10000, 0, 10000, 1600)",
               {uuid_v4(), id});
    return id;
  }
  // Incremented before use, so the first invoice of a test gets number 1 and a second one, even
  // for another company, gets 2.
  std::int64_t numbered_ = 0;
  // Every id a public answer must not show.
  void expect_no_ids(const Json& body) {
    // Searching the serialised text finds an id at any depth and under any key, which checks on
    // named fields would miss.
    const std::string text = body.dump();
    for (const char* id : {kDemoCompany, kSecondCompany}) EXPECT_EQ(text.find(id), std::string::npos) << id;
    // The users are read at the time of the call, so accounts signed up during the test are
    // covered as well.
    for (const Json& u : s.db().rows("SELECT id FROM users")) EXPECT_EQ(text.find(u["id"].get<std::string>()), std::string::npos);
  }
};

// Follows one invitation through its life: made by the owner, looked up publicly by token,
// accepted by a new account, then refused for revoking.
TEST_F(Sharing, InvitationIsMadeAcceptedOnceAndCannotBeRevokedAfterwards) {
  // The spaces and capitals are deliberate: the reply must hold the trimmed, lower-case address,
  // which is also the one the invitee signs up with below.
  Reply made = post(kDemoCompany, "team/invitations", Json{{"id", uuid_v4()}, {"email", " New.Cashier@Kestrim.Local "},
                                                           {"role", "cashier"}}, owner);
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["status"], "pending");
  EXPECT_EQ(made.body["email"], "new.cashier@kestrim.local");
  const std::string token = made.body["token"];
  // At 6 bits a character, 42 characters carry only 252 bits, so 256 need at least 43.
  EXPECT_GE(token.size(), 43u);  // 256 bits
  EXPECT_EQ(made.body["path"], "/invite?token=" + token);
  Reply shown = s.request("GET", "/v1/public/signup/invitations/" + token);
  EXPECT_EQ(shown.body["status"], "pending");
  EXPECT_EQ(shown.body["role"], "cashier");
  // Looking for the plain token in the hash column must find nothing; a match would mean the token
  // itself was stored.
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM invitations WHERE token_hash = ?", {token}), 0);  // only its hash is kept

  // The account uses the invited address, and its phone proof goes into the acceptance together
  // with the invitation token.
  auto [invitee, proof] = new_account("new.cashier@kestrim.local", "+962795550101");
  Reply accepted = s.request("POST", "/v1/signup/invitations/accept",
                             Json{{"token", token}, {"proof", proof}, {"full_name", "كاشير جديد"}}, invitee);
  ASSERT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.body["company_id"], kDemoCompany);
  // Membership is checked through the invitee's own view, which must list this company alone, with
  // the role from the invitation.
  const Json companies = s.request("GET", "/v1/me", std::nullopt, invitee).body["companies"];
  ASSERT_EQ(companies.size(), 1u);
  EXPECT_EQ(companies[0]["role"], "cashier");
  EXPECT_EQ(s.request("GET", "/v1/public/signup/invitations/" + token).body["status"], "accepted");
  // Accepted is a final state, so revoking it is a conflict, matching the empty after_revoke in
  // the state table.
  Reply late = post(kDemoCompany, "team/invitations/" + made.body["id"].get<std::string>() + "/revoke", Json::object(), owner);
  EXPECT_EQ(late.status, 409);
  // Inviting a member again is refused.
  Reply again = post(kDemoCompany, "team/invitations", Json{{"id", uuid_v4()}, {"email", "new.cashier@kestrim.local"},
                                                            {"role", "viewer"}}, owner);
  EXPECT_EQ(again.body["code"], "already_member");
}

// Three ways an invitation dies: revoked by hand, past its lifetime, or replaced by a newer one.
// The public lookup tells them apart, while accepting gives the same 409 and code for all three.
TEST_F(Sharing, RevokedAndExpiredInvitationsCannotBeAccepted) {
  auto invite = [&](const std::string& email) {
    return post(kDemoCompany, "team/invitations", Json{{"id", uuid_v4()}, {"email", email}, {"role", "viewer"}}, owner).body;
  };
  const Json revoked = invite("late1@kestrim.local");
  ASSERT_EQ(post(kDemoCompany, "team/invitations/" + revoked["id"].get<std::string>() + "/revoke", Json::object(), owner)
                .body["status"],
            "revoked");
  const Json expired = invite("late2@kestrim.local");
  // Only the expiry is moved, one second into the past. The status word is left alone, so
  // "expired" has to be worked out from the time.
  s.db().run("UPDATE invitations SET expires_at = ? WHERE id = ?", {now_seconds() - 1, expired["id"].get<std::string>()});
  // The first reply is kept because its token is the one under test; the next call, with a new id
  // but the same address, turns this invitation into a revoked one.
  const Json replaced = invite("late3@kestrim.local");
  invite("late3@kestrim.local");  // a newer invitation to the same address replaces it
  const std::pair<Json, const char*> cases[] = {{revoked, "revoked"}, {expired, "expired"}, {replaced, "revoked"}};
  int n = 0;
  for (const auto& [inv, status] : cases) {
    SCOPED_TRACE(status);
    EXPECT_EQ(s.request("GET", "/v1/public/signup/invitations/" + inv["token"].get<std::string>()).body["status"], status);
    // Each case signs up with the invited address and its own phone, ending in 0200, 0201 and
    // 0202, so the refusal comes from the invitation's state and not from a mismatched or reused
    // account.
    auto [who, proof] = new_account(inv["email"].get<std::string>(), "+96279555020" + std::to_string(n++));
    Reply r = s.request("POST", "/v1/signup/invitations/accept",
                        Json{{"token", inv["token"]}, {"proof", proof}, {"full_name", "متأخر"}}, who);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body["code"], "invitation_unavailable");
  }
}

TEST_F(Sharing, OnlyManagersInviteAndOnlyTheOwnerMakesAdmins) {
  const std::string cashier = s.token_of(kCashier);
  EXPECT_EQ(post(kDemoCompany, "team/invitations", Json{{"id", uuid_v4()}, {"email", "x@kestrim.local"}, {"role", "viewer"}},
                 cashier).status,
            403);
  // Even the owner cannot hand out the owner role by invitation. This is a 422 for the value,
  // unlike the cashier's 403 for lacking the right.
  EXPECT_EQ(post(kDemoCompany, "team/invitations", Json{{"id", uuid_v4()}, {"email", "x@kestrim.local"}, {"role", "owner"}},
                 owner).status,
            422);
  // The same body, id included, is sent twice. A repeated id is treated as a retry and gets the
  // first token back, with one row stored; a new id for the same address would replace the
  // invitation instead.
  const Json body = {{"id", uuid_v4()}, {"email", "same@kestrim.local"}, {"role", "viewer"}};
  Reply first = post(kDemoCompany, "team/invitations", body, owner);
  Reply retry = post(kDemoCompany, "team/invitations", body, owner);
  EXPECT_EQ(retry.body["token"], first.body["token"]);
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM invitations WHERE email = 'same@kestrim.local'"), 1);
}

// A freshly signed-up account creates its company with the phone proof, then reads the tax details
// back through the ordinary settings path using the same token.
TEST_F(Sharing, FirstCompanyTakesItsTaxDetailsAndTheDefaultChart) {
  auto [token, proof] = new_account("first.owner@kestrim.local", "+962795550301");
  Reply made = s.request("POST", "/v1/signup/company",
                         Json{{"proof", proof}, {"full_name", "مالك"}, {"company_name", "مخبز الندى"},
                              {"tax_number", "12345678"}, {"is_sales_tax_registered", true}, {"gross_pricing", false}},
                         token);
  ASSERT_EQ(made.status, 201);
  const std::string id = made.body["company_id"];
  Reply settings = s.request("GET", company_path(id, "settings/company"), std::nullopt, token);
  EXPECT_EQ(settings.body["tax_number"], "12345678");
  EXPECT_EQ(settings.body["is_sales_tax_registered"], true);
  EXPECT_EQ(settings.body["gross_pricing"], false);
  // Counting to exactly 1 catches both an account missing from the chart and a chart inserted
  // twice.
  for (const char* code : {"1110", "1130", "2120", "3200", "4100"})
    EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM accounts WHERE company_id = ? AND code = ?", {id, std::string(code)}), 1)
        << code;
}

// Adds a saved, enabled page with booking and one 60-minute service for the demo company. SetUp
// runs after the members are built, so it can use the owner token.
class PublicPage : public Sharing {
 protected:
  void SetUp() override {
    // The page name is sent with capitals, while book and the lookups use kestrim-demo, so they
    // work only if saving lower-cases it.
    Reply saved = s.request("PUT", company_path(kDemoCompany, "settings/public-page"),
                            Json{{"slug", "Kestrim-Demo"},
                                 {"enabled", true},
                                 {"profile", Json{{"description_ar", "متجر تجريبي"}, {"booking_enabled", true},
                                                  {"theme_color", "#18181b"}}},
                                 {"services", Json::array({Json{{"name_ar", "قص شعر"}, {"duration_minutes", 60},
                                                                {"price", 5}, {"color", "#aa3300"}}})}},
                            owner);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a page
    // that was not saved.
    ASSERT_EQ(saved.status, 200) << saved.body.dump();
    // The service was sent without an id; the server assigns one, and bookings must quote it.
    service = saved.body["services"][0]["id"];
  }
  // The next Monday at least two days ahead, as a date.
  static std::string next_monday() {
    // Days are counted from the epoch. From a Saturday, two days on is already Monday; from a
    // Sunday it is Tuesday, and the loop walks six more days. The margin keeps slots from having
    // passed already when the test runs.
    long day = *booking::parse_date(amman_date(now_seconds())) + 2;
    while (booking::weekday(day) != 1) ++day;
    // Six hours after midnight UTC is still the same calendar day in Amman, so converting back
    // does not shift the date.
    return amman_date(day * 86400 + 6 * 3600);
  }
  // A valid body apart from what a test changes. Monday is an open day when no hours are set, and
  // the padded name is accepted as it is.
  Json booking_body(const std::string& time, const std::string& phone = "+962791112233") {
    return Json{{"service_id", service}, {"customer_name", "  سارة  "}, {"customer_phone", phone},
                {"appointment_date", next_monday()}, {"appointment_time", time}};
  }
  // Sent without a token, as a visitor would; the company is known only by its page name.
  Reply book(const Json& body) { return s.request("POST", "/v1/public/companies/kestrim-demo/appointments", body); }
  std::string service;
};

// The public body is checked for what it shows and for what it leaves out.
TEST_F(PublicPage, ShowsThePublicFieldsOnlyAndNeverByCompanyId) {
  Reply page = s.request("GET", "/v1/public/companies/kestrim-demo");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["company"]["name_ar"], "شركة كسترم التجريبية");
  EXPECT_EQ(page.body["company"]["description_ar"], "متجر تجريبي");
  EXPECT_EQ(page.body["services"][0]["price"], 5.0);
  EXPECT_FALSE(page.body["company"].contains("tax_number"));
  expect_no_ids(page.body);
  // A real company id gets the same 404 as a name nobody uses, so the reply does not reveal that
  // the company exists.
  for (const std::string& other : {std::string(kDemoCompany), std::string(kSecondCompany), std::string("nobody-here")})
    EXPECT_EQ(s.request("GET", "/v1/public/companies/" + other).status, 404) << other;
  // Another company cannot take the page name.
  Reply taken = s.request("PUT", company_path(kSecondCompany, "settings/public-page"),
                          Json{{"slug", "kestrim-demo"}, {"enabled", true}, {"profile", Json::object()},
                               {"services", Json::array()}},
                          owner);
  // The second company's own settings are open to this owner, so the refusal is about the name,
  // which the demo company already holds.
  EXPECT_EQ(taken.body["code"], "slug_taken");
}

TEST_F(PublicPage, BookingTakesAFreeSlotOnceAndRefusesTheRest) {
  ASSERT_EQ(book(booking_body("10:00")).status, 201);
  // A different phone is used, so the refusal rests on the slot and not on the customer.
  EXPECT_EQ(book(booking_body("10:30", "+962791112234")).body["code"], "slot_taken");  // overlaps 10:00–11:00
  Reply busy = s.request("GET", "/v1/public/companies/kestrim-demo/busy?date=" + next_monday());
  ASSERT_EQ(busy.body["busy"].size(), 1u);
  // The busy list gives start and end only. The end comes from the service's 60 minutes, as the
  // booking sent no end time.
  EXPECT_EQ(busy.body["busy"][0], (Json{{"start", "10:00"}, {"end", "11:00"}}));
  expect_no_ids(busy.body);
  // 17:30 plus 60 minutes is 18:30, past the 18:00 closing.
  EXPECT_EQ(book(booking_body("17:30", "+962791112235")).status, 409);  // ends after closing

  struct Bad {
    const char* field;
    Json value;
  };
  // In order: a local number without its +962 prefix, a name of one letter once trimmed, a day
  // long past, an hour beyond 23, and an address without an @.
  const Bad bad[] = {{"customer_phone", "0791234567"},
                     {"customer_name", " س "},
                     {"appointment_date", "2020-01-01"},
                     {"appointment_time", "25:00"},
                     {"customer_email", "not-an-address"}};
  int n = 0;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.field);
    // 12:00 is free and the phone changes on each pass, so the one overwritten field is the only
    // reason left for refusing.
    Json body = booking_body("12:00", "+96279111226" + std::to_string(n++));
    body[b.field] = b.value;
    Reply r = book(body);
    EXPECT_EQ(r.status, 422);
    // Fatal on purpose: the next line indexes the first entry, which an empty list does not have.
    ASSERT_FALSE(r.body["fields"].empty());
    EXPECT_EQ(r.body["fields"][0]["path"], b.field);
  }
  // Only the 10:00 booking is stored; the refused ones left no row behind.
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM appointments"), 1);
}

TEST_F(PublicPage, AnotherCompanysServiceAndRobotsRecordNothingAndFloodsAre429) {
  Reply other = s.request("PUT", company_path(kSecondCompany, "settings/public-page"),
                          Json{{"slug", "nakheel"}, {"enabled", true}, {"profile", Json{{"booking_enabled", true}}},
                               {"services", Json::array({Json{{"name_ar", "استشارة"}, {"duration_minutes", 30}}})}},
                          owner);
  // Valid except for the service, which exists but belongs to the other company. It is refused as
  // a bad value and must not be booked on either page.
  Json foreign = booking_body("09:00");
  foreign["service_id"] = other.body["services"][0]["id"];
  EXPECT_EQ(book(foreign).status, 422);
  // A filled website field marks the sender as a robot. It gets the 201 of a real booking, so the
  // reply does not give the check away, but no row is written.
  Json robot = booking_body("09:00", "+962791112240");
  robot["website"] = "http://spam.example";
  EXPECT_EQ(book(robot).status, 201);
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM appointments"), 0);
  Reply limited;
  // At most ten tries, stopping at the first 429. The phone differs each time, so the limit has to
  // hold across phone numbers; tries for a slot already taken at 13:00 count towards it too.
  for (int i = 0; i < 10 && limited.status != 429; ++i) limited = book(booking_body("13:00", "+96279111225" + std::to_string(i)));
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.header("Retry-After").empty());
}

// The link is tested through creation, retry, public reading, revocation and expiry. A dead link
// answers 404, like an unknown one.
TEST_F(Sharing, ShareLinkShowsTheDocumentUntilRevokedOrExpired) {
  const std::string invoice = issued_invoice(kDemoCompany);
  const Json body = {{"id", uuid_v4()}, {"document_kind", "invoice"}, {"document_id", invoice}};
  Reply made = post(kDemoCompany, "share-links", body, owner);
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string token = made.body["token"];
  // A token that does not decode becomes an empty string and fails the size check, instead of
  // dereferencing an empty optional.
  EXPECT_EQ(base64url_decode(token).value_or("").size(), 32u);  // 256 random-looking bits
  EXPECT_EQ(made.body["path"], "/view/invoice/" + token);
  EXPECT_EQ(post(kDemoCompany, "share-links", body, owner).body["token"], token);  // a retry, the same link
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM share_links WHERE token_hash = ?", {token}), 0);

  Reply shown = s.request("GET", "/v1/public/invoices/" + token);
  ASSERT_EQ(shown.status, 200);
  EXPECT_EQ(shown.body["invoice"]["invoice_reference"], "INV-2026-000007");
  EXPECT_EQ(shown.body["invoice"]["total"], 11.6);
  EXPECT_EQ(shown.body["company"]["name_ar"], "شركة كسترم التجريبية");
  EXPECT_EQ(shown.body["items"][0]["line_total"], 10.0);
  expect_no_ids(shown.body);
  // expect_no_ids covers companies and users only, so the invoice's own id is checked separately.
  EXPECT_EQ(shown.body.dump().find(invoice), std::string::npos);
  EXPECT_EQ(s.request("GET", "/v1/public/quotes/" + token).status, 404);  // the kind is part of the link

  Reply revoked = post(kDemoCompany, "share-links/" + made.body["id"].get<std::string>() + "/revoke", Json::object(), owner);
  EXPECT_EQ(revoked.body["status"], "revoked");
  EXPECT_EQ(s.request("GET", "/v1/public/invoices/" + token).status, 404);

  // A new id makes a second link to the same invoice: revoking the first one closed that link, not
  // the document.
  Reply expiring = post(kDemoCompany, "share-links",
                        Json{{"id", uuid_v4()}, {"document_kind", "invoice"}, {"document_id", invoice}, {"expires_in_days", 1}},
                        owner);
  // Opening the link first proves that it works, so the 404 after moving the expiry can come only
  // from the time.
  ASSERT_EQ(s.request("GET", "/v1/public/invoices/" + expiring.body["token"].get<std::string>()).status, 200);
  s.db().run("UPDATE share_links SET expires_at = ? WHERE id = ?", {now_seconds() - 1, expiring.body["id"].get<std::string>()});
  EXPECT_EQ(s.request("GET", "/v1/public/invoices/" + expiring.body["token"].get<std::string>()).status, 404);
}

TEST_F(Sharing, ASentQuoteIsSharedWithItsPricedLines) {
  const std::string customer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";
  Reply made = post(kDemoCompany, "quotes",
                    Json{{"id", uuid_v4()}, {"customer_id", customer}, {"issue_date", "2026-12-30"}, {"expiry_date", "2027-01-30"},
                         {"terms_conditions", "صالح شهراً"},
                         {"lines", Json::array({Json{{"description", "تركيب"}, {"quantity", 2}, {"unit_price", 5}, {"tax_rate", 16},
                                                     {"discount", Json{{"type", "amount"}, {"value", 1}}}}})}},
                    owner);
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string quote = made.body["id"];
  const Json link = {{"id", uuid_v4()}, {"document_kind", "quote"}, {"document_id", quote}};
  // The refused attempt must not use up the id: the same body, sent again once the quote is sent,
  // gets 201.
  EXPECT_EQ(post(kDemoCompany, "share-links", link, owner).status, 422);  // still a draft
  ASSERT_EQ(post(kDemoCompany, "quotes/" + quote + "/send", Json::object(), owner).status, 200);
  Reply shared = post(kDemoCompany, "share-links", link, owner);
  ASSERT_EQ(shared.status, 201);
  EXPECT_EQ(shared.body["path"], "/view/quote/" + shared.body["token"].get<std::string>());
  Reply shown = s.request("GET", "/v1/public/quotes/" + shared.body["token"].get<std::string>());
  ASSERT_EQ(shown.status, 200);
  EXPECT_EQ(shown.body["quote"]["terms_conditions"], "صالح شهراً");
  EXPECT_EQ(shown.body["customer"]["name"], "مؤسسة الريان للتجارة");
  // Worked through: 2 × 5 is 10, less the discount of 1 leaves 9, and 16% tax on 9 is 1.44, for a
  // total of 10.44. Tax is taken after the discount; before it, the tax would be 1.6.
  const Json item = shown.body["items"][0];
  EXPECT_EQ(item["discount_amount"], 1.0);
  EXPECT_EQ(item["line_total"], 9.0);
  EXPECT_EQ(item["tax_amount"], 1.44);
  EXPECT_EQ(shown.body["quote"]["total"], 10.44);
  expect_no_ids(shown.body);
  // The customer's name is shown but the id is not, and expect_no_ids does not look for customers.
  EXPECT_EQ(shown.body.dump().find(customer), std::string::npos);
  EXPECT_EQ(s.request("GET", "/v1/public/invoices/" + shared.body["token"].get<std::string>()).status, 404);
}

TEST_F(Sharing, OnlyAnIssuedDocumentOfTheCompanyCanBeShared) {
  const std::string theirs = issued_invoice(kSecondCompany);
  const std::string draft = issued_invoice(kDemoCompany, "draft");
  // Another company's invoice, a draft and an id that does not exist all get 422, so the status
  // does not tell a foreign invoice from a missing one.
  for (const std::string& doc : {theirs, draft, uuid_v4()}) {
    Reply r = post(kDemoCompany, "share-links", Json{{"id", uuid_v4()}, {"document_kind", "invoice"}, {"document_id", doc}},
                   owner);
    EXPECT_EQ(r.status, 422) << doc;
  }
  // A viewer may read but not share; a made-up token is unknown.
  const std::string viewer = s.token_of("viewer@kestrim.local");
  // The invoice is issued and belongs to this company, so the viewer's role is the only ground for
  // the 403.
  EXPECT_EQ(post(kDemoCompany, "share-links",
                 Json{{"id", uuid_v4()}, {"document_kind", "invoice"}, {"document_id", issued_invoice(kDemoCompany)}}, viewer)
                .status,
            403);
  // 32 random bytes have the length of a real token, so the 404 comes from the lookup rather than
  // from a malformed token.
  EXPECT_EQ(s.request("GET", "/v1/public/invoices/" + base64url_encode(random_bytes(32))).status, 404);
}

}  // namespace
}  // namespace kestrim::server
