// HTTP-level tests against a running server on an ephemeral loopback port.

#include <gtest/gtest.h>

#include "auth/auth_service.h"
#include "core/crypto.h"
#include "auth/jwt.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::kLegacyCompany;
using testing::Reply;
using testing::TestServer;

// No test here creates these four accounts, so they must already exist when the server starts. The
// tests rely on their standing: kDemo belongs to three companies, kCashier and kViewer are limited
// members of the demo company, and kLonely belongs to none.
constexpr const char* kDemo = "demo@kestrim.local";
constexpr const char* kCashier = "cashier@kestrim.local";
constexpr const char* kViewer = "viewer@kestrim.local";
constexpr const char* kLonely = "nocompany@kestrim.local";

// Gives every test the same running server and database. Whatever one test writes is still there
// for the next, so tests that change an account's password or need a new company use accounts of
// their own, and checks on table size compare against a count taken just before.
class Http : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, not before each test, so the
  // server starts a single time.
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    // Clearing the pointer keeps it from dangling between the teardown and a later setup when the
    // suite is repeated in one process.
    server_ = nullptr;
  }
  TestServer& s() { return *server_; }
  // The table name is joined into the SQL because a placeholder can stand only for a value, so
  // pass nothing but a fixed name from the test code.
  std::int64_t count(const std::string& table) {
    return s().db().scalar_int("SELECT COUNT(*) FROM " + table).value();
  }
  static TestServer* server_;
};

// A static data member that is not inline needs this one definition outside the class, or the link
// fails.
TestServer* Http::server_ = nullptr;

TEST_F(Http, PasswordGrantAnswersSessionOrInvalidCredentials) {
  const Json session = s().sign_in(kDemo);
  EXPECT_EQ(session["token_type"], "bearer");
  // expires_at is a point in time and expires_in a duration. If the server put the duration in
  // both, for example 3600 and 3600, this comparison would fail.
  EXPECT_GT(session["expires_at"].get<std::int64_t>(), session["expires_in"].get<std::int64_t>());
  EXPECT_EQ(session["user"]["email"], kDemo);
  EXPECT_EQ(session["user"]["aud"], "authenticated");

  // A wrong password for a real account and an unknown address must get the same answer, so a
  // caller can't learn which addresses have accounts. Both pairs deduce to two const char
  // pointers, which the braced list needs because its elements must share one type.
  for (const auto& [email, password] : {std::pair{kDemo, "wrong-password"}, std::pair{"nobody@x.test", "whatever1"}}) {
    SCOPED_TRACE(email);
    Reply r = s().request("POST", "/auth/v1/token?grant_type=password", Json{{"email", email}, {"password", password}});
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["code"], "invalid_credentials");
    EXPECT_EQ(r.body["error_code"], "invalid_credentials");
    // Supabase's auth client looks at this header to choose between code and error_code in the
    // body, so the header and both members have to agree.
    EXPECT_EQ(r.header("X-Supabase-Api-Version"), "2024-01-01");
  }
}

TEST_F(Http, RefreshTokensRotate) {
  const std::string refresh = s().sign_in(kDemo)["refresh_token"];
  // Each refresh hands out a new refresh token, and the next refresh must use that one. The test
  // follows the chain twice and checks in between that the new access token opens a session.
  Reply first = s().request("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", refresh}});
  ASSERT_EQ(first.status, 200);
  EXPECT_NE(first.body["refresh_token"], refresh);
  EXPECT_EQ(s().request("GET", "/v1/me", std::nullopt, first.body["access_token"]).status, 200);
  Reply second = s().request("POST", "/auth/v1/token?grant_type=refresh_token",
                             Json{{"refresh_token", first.body["refresh_token"]}});
  EXPECT_EQ(second.status, 200);
}

TEST_F(Http, LocalLogoutEndsOnlyThatSession) {
  // Two sign-ins by the same user give two separate sessions, so ending a can be told apart from
  // signing the user out everywhere.
  const std::string a = s().token_of(kDemo);
  const std::string b = s().token_of(kDemo);
  EXPECT_EQ(s().request("POST", "/auth/v1/logout?scope=local", Json::object(), a).status, 204);
  Reply after = s().request("GET", "/v1/me", std::nullopt, a);
  // The token was issued moments ago, so the refusal comes from the ended session and not from the
  // token's age.
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.body["code"], "session_expired");
  // The two API families name the same ended session differently: /v1 answers session_expired,
  // while /auth/v1 answers session_not_found.
  EXPECT_EQ(s().request("GET", "/auth/v1/user", std::nullopt, a).body["code"], "session_not_found");
  EXPECT_EQ(s().request("GET", "/v1/me", std::nullopt, b).status, 200);
}

TEST_F(Http, PasswordChangeRefusesTheSameAndWeakPasswords) {
  // Both changes must be refused, which also leaves this shared account's password as it was for
  // the later tests that sign in as the viewer.
  const std::string t = s().token_of(kViewer);
  Reply same = s().request("PUT", "/auth/v1/user", Json{{"password", testing::kDemoPassword}}, t);
  EXPECT_EQ(same.status, 422);
  EXPECT_EQ(same.body["code"], "same_password");
  Reply weak = s().request("PUT", "/auth/v1/user", Json{{"password", "short"}}, t);
  EXPECT_EQ(weak.body["code"], "weak_password");
}

TEST_F(Http, ExpiredAccessTokenAnswersSessionExpired) {
  const Json session = s().sign_in(kDemo);
  // exp counts seconds since 1970, so 1000 is long past. Signing with the server's own key gets
  // the token beyond the signature check; a token signed with another key is answered with
  // unauthorized instead, as the bad request table below shows.
  Json claims = {{"sub", session["user"]["id"]}, {"exp", 1000}, {"session_id", "whatever"}};
  Reply r = s().request("GET", "/v1/me", std::nullopt, jwt_sign(claims, s().services().jwt_key));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body["code"], "session_expired");
}

TEST_F(Http, MagicLinkTokenSignsInOnce) {
  // The token is issued for a user id, not an address, so the id is looked up first. Issuing it by
  // direct call gives the test the hash without reading a message.
  auto user = s().db().row("SELECT id FROM users WHERE email = ?", {kCashier});
  const std::string hash = issue_one_time_token(s().services(), (*user)["id"], "magiclink");
  EXPECT_GE(hash.size(), 40u);
  Reply first = s().request("POST", "/auth/v1/verify", Json{{"token_hash", hash}, {"type", "magiclink"}});
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["user"]["email"], kCashier);
  // The request is identical to the first one, so the 403 can only come from the token having been
  // used up.
  Reply again = s().request("POST", "/auth/v1/verify", Json{{"token_hash", hash}, {"type", "magiclink"}});
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.body["code"], "otp_expired");
}

TEST_F(Http, InvitationIsAcceptedByTheInvitedAddressOnly) {
  Reply invitation = s().request("GET", "/v1/public/signup/invitations/e2e-invitation-0001");
  ASSERT_EQ(invitation.status, 200);
  EXPECT_EQ(invitation.body["company_name"], "شركة كسترم التجريبية");
  EXPECT_EQ(invitation.body["status"], "pending");
  // Runs the whole phone check for one number: sends a code, reads it back from the test server,
  // and trades the session and code for a proof. The auto return type yields a copy, so the proof
  // outlives the temporary reply it is taken from.
  auto proof_for = [&](const std::string& phone) {
    Reply sent = s().request("POST", "/v1/public/signup/otp/send", Json{{"phone", phone}});
    return s().request("POST", "/v1/public/signup/otp/verify",
                       Json{{"session", sent.body["session"]}, {"code", s().last_code(phone)}})
        .body["proof"];
  };
  // This account presents a valid phone proof of its own, so the 403 below is about its address
  // not being the invited one.
  const std::string other = s().token_of(kLonely);
  Reply wrong = s().request("POST", "/v1/signup/invitations/accept",
                            Json{{"token", "e2e-invitation-0001"}, {"proof", proof_for("+962795550101")}, {"full_name", "x"}},
                            other);
  EXPECT_EQ(wrong.status, 403);
  // The refused attempt must leave the invitation pending, because the invited account now accepts
  // the same token.
  ASSERT_TRUE(create_user(s().services(), "invitee@kestrim.local", "Invitee-pass-1", "", ""));
  const std::string token = s().token_of("invitee@kestrim.local", "Invitee-pass-1");
  Reply accepted = s().request("POST", "/v1/signup/invitations/accept",
                               Json{{"token", "e2e-invitation-0001"}, {"proof", proof_for("+962795550102")}, {"full_name", "محاسب"}},
                               token);
  ASSERT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.body["v2_enabled"], true);
  Json companies = s().request("GET", "/v1/me", std::nullopt, token).body["companies"];
  // The account was created just above, so its single company can only come from the invitation.
  ASSERT_EQ(companies.size(), 1u);
  EXPECT_EQ(companies[0]["role"], "accountant");
  // The invitation is now used up in the shared database, so this test can't pass a second time
  // against the same server.
  EXPECT_EQ(s().request("GET", "/v1/public/signup/invitations/e2e-invitation-0001").body["status"], "accepted");
}

TEST_F(Http, MeListsCompaniesWithRoleAndSwitchState) {
  Reply me = s().request("GET", "/v1/me", std::nullopt, s().token_of(kDemo));
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["user"]["email"], kDemo);
  // The checks below pick companies by position, so the list's order matters as well as its
  // length.
  ASSERT_EQ(me.body["companies"].size(), 3u);
  const Json& demo = me.body["companies"][0];
  EXPECT_EQ(demo["id"], kDemoCompany);
  EXPECT_EQ(demo["name_ar"], "شركة كسترم التجريبية");
  EXPECT_EQ(demo["role"], "owner");
  EXPECT_TRUE(demo["modules"].is_null());
  EXPECT_EQ(demo["v2"]["enabled"], true);
  // A later test switches one of this account's companies for good. GoogleTest runs tests in the
  // order they are defined unless told to shuffle, and this check should stay ahead of that
  // switch.
  EXPECT_EQ(me.body["companies"][2]["v2"]["enabled"], false);

  Reply cashier = s().request("GET", "/v1/me", std::nullopt, s().token_of(kCashier));
  EXPECT_EQ(cashier.body["companies"][0]["role"], "cashier");
  EXPECT_TRUE(s().request("GET", "/v1/me", std::nullopt, s().token_of(kLonely)).body["companies"].empty());
}

TEST_F(Http, ChartOfAccountsHoldsTheFixedCodes) {
  for (const char* code : {"1110", "1120", "1130", "1140", "1160", "1170", "2110", "2120", "2130", "3200", "3300",
                           "5000", "5100"}) {
    SCOPED_TRACE(code);
    // Reads the database directly. The query returns a row only if the code exists for the demo
    // company, so the presence of a row is the whole check.
    EXPECT_TRUE(s().db().row("SELECT 1 FROM accounts WHERE company_id = ? AND code = ?", {kDemoCompany, code}));
  }
}

TEST_F(Http, BadRequestsAnswerTheirProblemAndWriteNothing) {
  const std::string token = s().token_of(kDemo);
  const std::string lonely = s().token_of(kLonely);
  const std::string customers = company_path(kDemoCompany, "customers");
  const std::string id = uuid_v4();
  // The expiry lies far in the future, so the wrong signing key is what gets this token refused.
  const std::string forged = jwt_sign(Json{{"sub", "x"}, {"exp", 4102444800}, {"session_id", "y"}}, "not the key");
  // One bad request and the answer it must get. body and token own their text because many are
  // built from temporaries such as dump(), while name and code point at literals. name only labels
  // a failure.
  struct Case {
    const char* name;
    std::string body;
    std::string token;
    std::string type;
    int status;
    const char* code;
  };
  // The nested row is well-formed JSON, 40 arrays inside an object, so it fails validation with
  // 422 and not parsing with 400. The oversized row carries 70 * 1024 = 71680 letters. The last
  // three rows send the same body and differ only in the token. A signed-in user who isn't a
  // member gets 404, which doesn't confirm that the company exists.
  const Case cases[] = {
      {"malformed JSON", "{\"id\":", token, "application/json", 400, "malformed_json"},
      {"not an object", "[1,2]", token, "application/json", 422, "validation_failed"},
      {"nested too deep", "{\"name\":" + std::string(40, '[') + std::string(40, ']') + "}", token, "application/json", 422,
       "validation_failed"},
      {"wrong type", Json{{"id", id}, {"name", 42}}.dump(), token, "application/json", 422, "validation_failed"},
      {"unknown member", Json{{"id", id}, {"name", "x"}, {"admin", true}}.dump(), token, "application/json", 422,
       "validation_failed"},
      {"missing member", Json{{"id", id}}.dump(), token, "application/json", 422, "validation_failed"},
      {"not JSON content", "id=1", token, "application/x-www-form-urlencoded", 415, "unsupported_media_type"},
      {"oversized", "{\"name\":\"" + std::string(70 * 1024, 'a') + "\"}", token, "application/json", 413,
       "payload_too_large"},
      {"no token", Json{{"id", id}, {"name", "x"}}.dump(), "", "application/json", 401, "unauthorized"},
      {"forged token", Json{{"id", id}, {"name", "x"}}.dump(), forged, "application/json", 401, "unauthorized"},
      {"not a member", Json{{"id", id}, {"name", "x"}}.dump(), lonely, "application/json", 404, "not_found"},
  };
  // Other tests share this table, so the starting count is measured here and not assumed.
  const std::int64_t before = count("customers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // raw sends the body as plain text with a chosen content type, which broken JSON and form data
    // need.
    Reply r = s().raw("POST", customers, c.body, c.token, {}, c.type);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body["code"], c.code);
    // The default makes a missing member count as empty, so it fails the check instead of
    // throwing.
    EXPECT_FALSE(r.body.value("detail_ar", "").empty());
    EXPECT_EQ(r.body["request_id"], r.header("x-request-id"));
    // fields must be an array even when no single field is at fault, as with malformed JSON or a
    // missing token.
    EXPECT_TRUE(r.body["fields"].is_array());
  }
  EXPECT_EQ(count("customers"), before);
  // Index 4 is the "unknown member" row, counting from zero. Adding or moving a row above it would
  // change which body is sent here.
  Reply fields = s().raw("POST", customers, cases[4].body, token);
  EXPECT_EQ(fields.body["fields"][0]["path"], "admin");
}

TEST_F(Http, AnotherCompanysDataStaysHidden) {
  const std::string other = s().token_of(kViewer);  // member of the demo company only
  // A real-looking id the viewer has no part in and an id that isn't a UUID must both answer 404,
  // so the reply doesn't tell the two apart.
  for (const std::string& path : {company_path("5d0c0a1e-4b1d-4c3a-9a10-000000000002", "products"),
                                  company_path("not-a-uuid", "products")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(s().request("GET", path, std::nullopt, other).status, 404);
  }
}

TEST_F(Http, RolesLimitWhatMembersMayDo) {
  const std::string cashier = s().token_of(kCashier);
  const std::string viewer = s().token_of(kViewer);
  Reply add = s().request("POST", company_path(kDemoCompany, "customers"), Json{{"id", uuid_v4()}, {"name", "x"}}, cashier);
  // The cashier is a member, so the refusal is an open 403 and not the 404 given to outsiders.
  EXPECT_EQ(add.status, 403);
  EXPECT_EQ(add.body["code"], "forbidden");
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "screens/pos-bootstrap"), std::nullopt, viewer).status, 403);
  // The same screen opens for the cashier, which shows that the viewer's 403 above depends on the
  // role and not on the route.
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "screens/pos-bootstrap"), std::nullopt, cashier).status, 200);
}

TEST_F(Http, RequestIdIsKeptOrMade) {
  Reply mine = s().request("GET", "/v1/meta/app-config", std::nullopt, "", {{"x-request-id", "my-request-0001"}});
  EXPECT_EQ(mine.header("x-request-id"), "my-request-0001");
  // The space and the exclamation mark make this id unacceptable, so the server replaces it with a
  // fresh UUID and does not echo it.
  Reply made = s().request("GET", "/v1/meta/app-config", std::nullopt, "", {{"x-request-id", "bad id!"}});
  EXPECT_TRUE(is_uuid(made.header("x-request-id")));
  Reply missing = s().request("GET", "/v1/nothing-here");
  EXPECT_EQ(missing.status, 404);
  // An unknown route still gets an id, and the body and header must carry the same one.
  EXPECT_EQ(missing.body["request_id"], missing.header("x-request-id"));
}

TEST_F(Http, CorsAnswersOnlyTheAllowedOrigins) {
  // A browser sends this preflight without credentials, so it must succeed with no token even
  // though /v1/me itself needs one.
  Reply pre = s().request("OPTIONS", "/v1/me", std::nullopt, "",
                          {{"Origin", "kestrim://localhost"}, {"Access-Control-Request-Method", "GET"},
                           {"Access-Control-Request-Headers", "authorization, x-client"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), "kestrim://localhost");
  // The requested header names come back in the answer; a browser blocks the real call if one it
  // asked for isn't allowed.
  EXPECT_EQ(pre.header("Access-Control-Allow-Headers"), "authorization, x-client");
  Reply dev = s().request("GET", "/v1/meta/app-config", std::nullopt, "", {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(dev.header("Access-Control-Allow-Origin"), "http://localhost:5173");
  Reply evil = s().request("OPTIONS", "/v1/me", std::nullopt, "", {{"Origin", "https://evil.test"}});
  // Without an allowed origin in the answer, a browser won't let the calling page read the
  // response.
  EXPECT_EQ(evil.header("Access-Control-Allow-Origin"), "");
  EXPECT_EQ(evil.header("Access-Control-Allow-Methods"), "");
}

TEST_F(Http, NewerClaimOnAnotherDeviceReplacesTheOlderSession) {
  // Signing in twice ends nothing by itself: the first token still works below, until the second
  // session claims a different device.
  const std::string first = s().token_of(kViewer);
  const std::string second = s().token_of(kViewer);
  const std::string claim = "/v1/me/session/claim";
  EXPECT_EQ(s().request("POST", claim, Json{{"device_id", "device-a"}, {"platform", "web"}, {"device_name", "Chrome"}}, first).status, 200);
  // The same device claiming again ends nothing.
  EXPECT_EQ(s().request("POST", claim, Json{{"device_id", "device-a"}, {"platform", "web"}}, first).status, 200);
  EXPECT_EQ(s().request("GET", "/v1/me", std::nullopt, first).status, 200);
  // device-b differs from the device held by the first session, so this claim is the one that ends
  // it.
  EXPECT_EQ(s().request("POST", claim, Json{{"device_id", "device-b"}, {"platform", "web"}}, second).status, 200);
  Reply old = s().request("GET", "/v1/me", std::nullopt, first);
  EXPECT_EQ(old.status, 401);
  // The code differs from the session_expired of a logout, so a client can tell the user that
  // another device took over.
  EXPECT_EQ(old.body["code"], "session_replaced");
  EXPECT_EQ(s().request("GET", "/v1/me", std::nullopt, second).status, 200);
}

TEST_F(Http, CompanyStillOnTheOlderSystemAnswersV2NotEnabledUntilSwitched) {
  const std::string token = s().token_of(kDemo);
  Reply gated = s().request("GET", company_path(kLegacyCompany, "products"), std::nullopt, token);
  // The caller is this company's owner, so the block is a state the owner can change: 409 with
  // can_switch, not 403 or 404.
  EXPECT_EQ(gated.status, 409);
  EXPECT_EQ(gated.body["code"], "v2_not_enabled");
  EXPECT_EQ(gated.body["can_switch"], true);
  Reply status = s().request("GET", company_path(kLegacyCompany, "v2-status"), std::nullopt, token);
  EXPECT_EQ(status.body["enabled"], false);
  EXPECT_EQ(status.body["can_switch"], true);
  EXPECT_EQ(status.body["viewer_role"], "owner");
  // The switch lasts for the rest of the suite, so a test that needs this company unswitched must
  // run before this one.
  EXPECT_EQ(s().request("POST", company_path(kLegacyCompany, "v2-switch"), Json{{"enabled", true}}, token).status, 200);
  // The same path and token that got 409 at the start now get 200, so only the switch made the
  // difference.
  EXPECT_EQ(s().request("GET", company_path(kLegacyCompany, "products"), std::nullopt, token).status, 200);
}

TEST_F(Http, PasswordResetByCodeFromTheOutbox) {
  // The test has its own account because it replaces the password, which would lock other tests
  // out of a shared one.
  const std::string email = "reset-me@kestrim.local";
  ASSERT_TRUE(create_user(s().services(), email, "Old-password-1", "", ""));
  // This session is opened before the reset so that the test can check that the reset ends it.
  const std::string old_session = s().token_of(email, "Old-password-1");
  Reply req = s().request("POST", "/v1/public/password-reset/request", Json{{"channel", "email"}, {"identifier", email}});
  ASSERT_EQ(req.status, 200);
  EXPECT_EQ(req.body["resend_after_seconds"], 60);
  const std::string token = req.body["token"];
  const std::string code = s().last_code(email);
  ASSERT_EQ(code.size(), 6u);
  // The wrong code must never match the real one by chance: if the real code is 000000 the test
  // sends 111111, otherwise it sends 000000.
  const Json wrong = {{"token", token}, {"code", code == "000000" ? "111111" : "000000"}, {"new_password", "New-password-2"}, {"hint", email}};
  Reply bad = s().request("POST", "/v1/public/password-reset/verify", wrong);
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body["reason"], "wrong_code");
  // One wrong guess must not use up the request, since the same token and the right code have to
  // work here.
  Reply done = s().request("POST", "/v1/public/password-reset/verify",
                           Json{{"token", token}, {"code", code}, {"new_password", "New-password-2"}, {"hint", email}});
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body["sessions_revoked"], true);
  EXPECT_EQ(s().request("GET", "/v1/me", std::nullopt, old_session).status, 401);
  // The checks read an empty token as a refused sign-in, so the old password must stop working and
  // the new one must work.
  EXPECT_TRUE(s().token_of(email, "Old-password-1").empty());
  EXPECT_FALSE(s().token_of(email, "New-password-2").empty());
  // A second request inside the minute is throttled with a retry time.
  Reply again = s().request("POST", "/v1/public/password-reset/request", Json{{"channel", "email"}, {"identifier", email}});
  // The limit holds even though the first request was completed. It relies on the steps above
  // taking less than the 60 seconds announced in resend_after_seconds.
  EXPECT_EQ(again.status, 429);
  EXPECT_FALSE(again.header("Retry-After").empty());
}

TEST_F(Http, PasswordResetDoesNotRevealUnknownAccounts) {
  // The answer for an unknown number looks like a normal one, with 200 and a token; what differs
  // is that no code goes out. The number must stay unused by other tests, or last_code could find
  // a code sent for them.
  Reply r = s().request("POST", "/v1/public/password-reset/request",
                        Json{{"channel", "whatsapp"}, {"identifier", "+962790000001"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.body.value("token", "").empty());
  EXPECT_TRUE(s().last_code("+962790000001").empty());
}

TEST_F(Http, SignUpMakesTheFirstCompanyOncePerProof) {
  const std::string phone = "+962795550001";
  // Sign-up goes in a fixed order: the phone code gives a proof, signing up gives an access token,
  // and creating the company needs both.
  Reply sent = s().request("POST", "/v1/public/signup/otp/send", Json{{"phone", phone}});
  ASSERT_EQ(sent.status, 200);
  Reply verified = s().request("POST", "/v1/public/signup/otp/verify",
                               Json{{"session", sent.body["session"]}, {"code", s().last_code(phone)}});
  ASSERT_EQ(verified.status, 200);
  EXPECT_EQ(verified.body["phone"], phone);
  Reply account = s().request("POST", "/auth/v1/signup",
                              Json{{"email", "new-owner@kestrim.local"}, {"password", "Owner-pass-1"},
                                   {"data", Json{{"full_name", "مالك جديد"}, {"phone", phone}, {"email_verified", false}}}});
  ASSERT_EQ(account.status, 200);
  // The address is now taken, so a second sign-up with the same details must be refused.
  EXPECT_EQ(s().request("POST", "/auth/v1/signup", Json{{"email", "new-owner@kestrim.local"}, {"password", "Owner-pass-1"}})
                .body["code"],
            "user_already_exists");
  const std::string token = account.body["access_token"];
  // The name has stray spaces on purpose: the outer ones must be trimmed and the inner run of
  // three reduced to one before it is stored, as the name_ar check below expects.
  const Json body = {{"proof", verified.body["proof"]}, {"full_name", "مالك جديد"}, {"company_name", "  مخبز   الياسمين "}};
  Reply first = s().request("POST", "/v1/signup/company", body, token);
  // Sending the same proof again, as a client does after a lost reply, must return the company
  // already made. The list of one company below confirms that no second one was added.
  Reply again = s().request("POST", "/v1/signup/company", body, token);
  ASSERT_EQ(first.status, 201);
  EXPECT_EQ(again.body["company_id"], first.body["company_id"]);
  Json companies = s().request("GET", "/v1/me", std::nullopt, token).body["companies"];
  ASSERT_EQ(companies.size(), 1u);
  EXPECT_EQ(companies[0]["name_ar"], "مخبز الياسمين");
  EXPECT_EQ(companies[0]["role"], "owner");
  Reply placeholder = s().request("POST", "/v1/signup/company",
                                  Json{{"proof", "nope"}, {"full_name", "x"}, {"company_name", " My   Company "}}, token);
  EXPECT_EQ(placeholder.status, 422);
  // This call repeats the bad proof and changes only the company name, so the name is accepted and
  // the proof is what gets refused.
  Reply stale = s().request("POST", "/v1/signup/company",
                            Json{{"proof", "nope"}, {"full_name", "x"}, {"company_name", "شركة حقيقية"}}, token);
  EXPECT_EQ(stale.body["code"], "signup_proof_invalid");
}

TEST_F(Http, ListsPageAndCursor) {
  const std::string token = s().token_of(kDemo);
  // Page mode: 12 products at 5 a page make 3 pages, and page 2 holds the full rows 6 to 10. The
  // totals hold only while no test adds products to the demo company.
  Reply page = s().request("GET", company_path(kDemoCompany, "products?page=2&page_size=5"), std::nullopt, token);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["rows"].size(), 5u);
  EXPECT_EQ(page.body["total"], 12);
  EXPECT_EQ(page.body["total_pages"], 3);
  Reply first = s().request("GET", company_path(kDemoCompany, "products?limit=10"), std::nullopt, token);
  // Cursor mode: a limit of 10 leaves 2 of the 12 rows, so a cursor must be present. The test
  // stops here if it isn't, because reading a null as a string below would throw.
  ASSERT_TRUE(first.body["next_cursor"].is_string());
  Reply rest = s().request("GET", company_path(kDemoCompany, "products?limit=10&cursor=" + first.body["next_cursor"].get<std::string>()),
                           std::nullopt, token);
  EXPECT_EQ(rest.body["rows"].size(), 2u);
  // A null cursor marks the end of the list, so a client knows to stop without asking for an empty
  // page.
  EXPECT_TRUE(rest.body["next_cursor"].is_null());
  // The search text doesn't occur in the code P-007, so the match must come from another field of
  // the product.
  Reply search = s().request("GET", company_path(kDemoCompany, "products?limit=5&q=6291000000075"), std::nullopt, token);
  ASSERT_EQ(search.body["rows"].size(), 1u);
  EXPECT_EQ(search.body["rows"][0]["code"], "P-007");
  // A page size that is too large is refused, not quietly cut down to the limit.
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "products?page_size=500"), std::nullopt, token).status, 422);
  // %25 decodes to a single percent sign, which is a wildcard in SQL LIKE. Used unescaped it would
  // match every product and fill the limit of 5; taken literally it matches none.
  EXPECT_EQ(s().request("GET", company_path(kDemoCompany, "products?limit=5&q=%25"), std::nullopt, token).body["rows"].size(), 0u);
}

}  // namespace
}  // namespace kestrim::server
