// Unit tests of the server's pure parts: tokens, passwords, money, roles,
// request bodies, problem bodies, settings and the idempotency store.

#include <gtest/gtest.h>

#include <string_view>

#include <sqlite3.h>

#include "http/body.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "store/db.h"
#include "http/http_app.h"
#include "auth/jwt.h"
#include "store/migrations.h"
#include "core/money.h"
#include "auth/password.h"
#include "http/problem.h"
#include "auth/roles.h"
#include "pos/sale_calc.h"
#include "app/settings.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::TempDir;

TEST(Jwt, SignedTokenVerifiesAndCarriesItsClaims) {
  const Json claims = {{"sub", "u1"}, {"exp", 2000}};
  auto out = jwt_verify(jwt_sign(claims, "key"), "key", 1000);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)["sub"], "u1");
}

TEST(Jwt, RefusesTamperedExpiredAndForeignTokens) {
  const std::string good = jwt_sign(Json{{"sub", "u1"}, {"exp", 2000}}, "key");
  const std::string other_payload = base64url_encode(R"({"sub":"admin","exp":2000})");
  // Splices a foreign payload between the genuine header and signature: the first piece ends with
  // the first dot, the last one starts at the last dot. The signature was made over the old
  // payload, so it no longer matches.
  const std::string swapped = good.substr(0, good.find('.') + 1) + other_payload + good.substr(good.rfind('.'));
  // An unsigned token: the header says alg none and nothing follows the last dot. It has to come
  // out as Malformed, whatever the key.
  const std::string none_alg = base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + other_payload + ".";
  struct Case {
    std::string token;
    std::string key;
    std::int64_t now;
    JwtError error;
  };
  // The third case puts now exactly at exp: 2000 counts as expired, so a token is good only while
  // now is below exp. Its key is the right one, so the signature cannot be what stops it.
  const Case cases[] = {
      {swapped, "key", 1000, JwtError::BadSignature},
      {good, "other key", 1000, JwtError::BadSignature},
      {good, "key", 2000, JwtError::Expired},
      {none_alg, "key", 1000, JwtError::Malformed},
      {"not.a.jwt.at.all", "key", 1000, JwtError::Malformed},
      {"", "key", 1000, JwtError::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto out = jwt_verify(c.token, c.key, c.now);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), c.error);
  }
}

TEST(Password, Argon2idHashVerifiesOnlyTheSamePassword) {
  auto hash = hash_password("correct horse");
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(hash->starts_with("$argon2id$"));
  EXPECT_TRUE(verify_password("correct horse", *hash));
  EXPECT_FALSE(verify_password("correct horse ", *hash));
  EXPECT_NE(*hash, hash_password("correct horse").value());  // salted
}

// Ties move away from zero on both signs, so -1.0005 gives -1.001 and not -1.0. 1.0004999 lies
// just below the tie and drops to 1.0.
TEST(Money, Round3IsHalfAwayFromZeroWithoutBinaryNoise) {
  struct Case {
    double in, out;
  };
  constexpr Case cases[] = {{1.0005, 1.001}, {-1.0005, -1.001}, {2.675, 2.675}, {0.1 + 0.2, 0.3},
                            {1.0004999, 1.0}, {12.3456, 12.346}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_DOUBLE_EQ(round3(c.in), c.out);
  }
  EXPECT_EQ(round3(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(fils(1.0005), 1001);
  EXPECT_DOUBLE_EQ(net_from_gross(1.16, 16), 1.0);
  EXPECT_DOUBLE_EQ(gross_from_net(1, 16), 1.16);
}

// Prices go in as decimal amounts, results come out in whole fils. A line holds net unit price,
// optional gross unit price, tax percent, quantity, discount and whether that discount includes
// tax; the mode holds tax registration and the use of gross prices.
TEST(SaleCalc, LinesMatchTheCashierArithmetic) {
  struct Case {
    const char* name;
    SaleLineIn in;
    PricingMode mode;
    std::int64_t gross, discount, line_total, tax;
  };
  // The second case shows where rounding happens: 3 x 0.35 is 1.05 gross, which divided by 1.16
  // gives 0.905 net and leaves 0.145 tax. Multiplying the rounded net price instead, 3 x 0.302,
  // would give 0.906.
  const Case cases[] = {
      // 3.5 incl. 16% x2 minus 0.5 incl.: gross 6.5 -> net 5.603, tax 0.897, net discount 0.431
      {"gross line with inclusive discount", {3.017, 3.5, 16, 2, 0.5, true}, {true, true}, 6034, 431, 5603, 897},
      {"gross line without discount", {0.302, 0.35, 16, 3, 0, false}, {true, true}, 905, 0, 905, 145},
      {"net price line, tax per line in fils", {1.0, std::nullopt, 16, 3, 0.25, false}, {true, true}, 3000, 250, 2750, 440},
      {"not registered: no tax even on a gross price", {3.017, 3.5, 16, 1, 0, false}, {false, true}, 3017, 0, 3017, 0},
      {"gross pricing off uses the net price", {3.017, 3.5, 16, 1, 0, false}, {true, false}, 3017, 0, 3017, 483},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = compute_line(c.in, c.mode);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->gross, c.gross);
    EXPECT_EQ(out->discount, c.discount);
    EXPECT_EQ(out->line_total, c.line_total);
    EXPECT_EQ(out->tax, c.tax);
  }
}

// The limit is the line value itself: 2 x 1.0 allows a discount of exactly 2.0, and 2.001, one fil
// more, is refused.
TEST(SaleCalc, DiscountAboveTheLineValueIsRefusedWithinHalfAFil) {
  EXPECT_TRUE(compute_line({1.0, std::nullopt, 16, 2, 2.0, false}, {}).has_value());
  EXPECT_FALSE(compute_line({1.0, std::nullopt, 16, 2, 2.001, false}, {}).has_value());
  EXPECT_FALSE(compute_line({0.862, 1.0, 16, 1, 1.001, true}, {}).has_value());
}

// A tender lists cash, then the card and cliq parts, in fils. Change comes out of the cash: in the
// last case 9000 of 10000 is covered without it, so 1000 of the 2000 cash is due and 1000 goes
// back.
TEST(SaleCalc, TendersCompareInWholeFils) {
  struct Case {
    const char* name;
    TenderIn in;
    std::int64_t total;
    std::optional<TenderError> error;
    std::int64_t change;
  };
  const Case cases[] = {
      {"cash exact", {TenderMethod::Cash, 12350, 0, 0}, 12350, std::nullopt, 0},
      {"cash one fil short", {TenderMethod::Cash, 12349, 0, 0}, 12350, TenderError::CashShort, 0},
      {"cash with change", {TenderMethod::Cash, 20000, 0, 0}, 12350, std::nullopt, 7650},
      {"card ignores cash", {TenderMethod::Card, 0, 0, 0}, 5000, std::nullopt, 0},
      {"mixed covered by card and cliq", {TenderMethod::Mixed, 0, 4000, 6000}, 10000, std::nullopt, 0},
      {"mixed half a fil over is noise", {TenderMethod::Mixed, 0, 4000, 6001}, 10000, std::nullopt, 0},
      {"mixed over the total", {TenderMethod::Mixed, 0, 7000, 4000}, 10000, TenderError::CardAndCliqOverTotal, 0},
      {"mixed cash short", {TenderMethod::Mixed, 900, 9000, 0}, 10000, TenderError::CashShort, 0},
      {"mixed cash change", {TenderMethod::Mixed, 2000, 9000, 0}, 10000, std::nullopt, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TenderOut out;
    EXPECT_EQ(check_tender(c.in, c.total, &out), c.error);
    if (!c.error) EXPECT_EQ(out.change, c.change);
  }
}

// Refunding one unit at a time has to return the sold amounts to the fil. Rounding each third on
// its own would miss them: net 3 x 3333 is 9999, tax 3 x 533 is 1599, discount 3 x 167 is 501. The
// third argument is the number of units refunded before, which lets a later part make up the
// difference.
TEST(SaleCalc, PartialRefundsAddUpToTheSoldLine) {
  const SoldLine line{3, 10000, 1600, 500};  // 3 units, 10.000 net, 1.600 tax
  RefundPart sum;
  for (int i = 0; i < 3; ++i) {
    const RefundPart part = refund_split(line, 1, i);
    sum.net += part.net;
    sum.tax += part.tax;
    sum.discount += part.discount;
    if (i == 0) {
      EXPECT_EQ(part.gross, 3867);  // round3(11.6 / 3)
      EXPECT_EQ(part.net, 3333);
    }
  }
  EXPECT_EQ(sum.net, 10000);
  EXPECT_EQ(sum.tax, 1600);
  EXPECT_EQ(sum.discount, 500);
  EXPECT_EQ(refund_split(line, 5, 2).net, 3333);  // capped at what is left: 10.000 - 6.667
}

TEST(Roles, PermissionsFollowTheRoleTable) {
  struct Case {
    const char* role;
    const char* permission;
    bool allowed;
  };
  constexpr Case cases[] = {
      {"owner", "team.remove", true},         {"admin", "team.remove", false},
      {"admin", "invoices.create", true},     {"accountant", "expenses.create", true},
      {"accountant", "products.create", false}, {"cashier", "pos.view", true},
      {"cashier", "customers.create", false}, {"viewer", "reports.view", true},
      {"viewer", "pos.view", false},          {"no-such-role", "invoices.view", true},
      {"no-such-role", "pos.view", false},    {"auditor", "accounting.view", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + c.permission);
    EXPECT_EQ(role_has_permission(c.role, c.permission), c.allowed);
  }
  // A membership's own list replaces the role's permissions and is not added to them. It grants
  // team.remove, which admin lacks in the table above, and invoices.view is refused because the
  // list does not name it.
  Membership tailored{"c", "admin", std::vector<std::string>{"team.remove"}};
  EXPECT_TRUE(has_permission(tailored, "team.remove"));
  EXPECT_FALSE(has_permission(tailored, "invoices.view"));
}

TEST(BodyReader, ReportsMissingWrongTypeAndUnknownMembers) {
  const Json body = {{"name", 5}, {"extra", true}, {"ok", "x"}};
  BodyReader r(body);
  r.text("ok", true);
  r.text("name", true);
  r.number("amount", true);
  // finish() comes after the last read, because a member counts as unknown when no read has asked
  // for it. That puts extra last in the paths, behind name (wrong type) and amount (missing),
  // which follow the order of the reads.
  auto problem = r.finish();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->status, 422);
  Json paths = Json::array();
  for (const auto& f : problem->fields) paths.push_back(f["path"]);
  EXPECT_EQ(paths, Json::array({"name", "amount", "extra"}));
}

TEST(Problem, BodyCarriesTheFieldsTheUiReads) {
  Problem p = make_problem(409, "v2_not_enabled", "t", "تفصيل");
  p.field("lines[0].qty", "خطأ").with("can_switch", true);
  const Json body = problem_body(p, "req-12345678");
  EXPECT_EQ(body["title"], "t");
  EXPECT_EQ(body["detail_ar"], "تفصيل");
  EXPECT_EQ(body["code"], "v2_not_enabled");
  EXPECT_EQ(body["request_id"], "req-12345678");
  EXPECT_EQ(body["fields"][0]["path"], "lines[0].qty");
  EXPECT_EQ(body["can_switch"], true);
  const Json auth = auth_error_body(make_problem(400, "invalid_credentials", "Invalid login credentials", ""));
  EXPECT_EQ(auth["code"], "invalid_credentials");
  EXPECT_EQ(auth["error_code"], "invalid_credentials");
  EXPECT_EQ(auth["msg"], "Invalid login credentials");
}

// Stands in for the process environment, so the machine's real variables cannot change the
// outcome. The origins carry outer spaces, a trailing slash and an empty last item, which parsing
// has to remove.
std::optional<std::string> fake_env(const char* name) {
  const std::string_view n = name;
  if (n == "XDG_DATA_HOME") return "/xdg";
  if (n == "KESTRIM_SERVER_LISTEN") return "0.0.0.0:9000";
  if (n == "KESTRIM_CORS_ORIGINS") return " kestrim://localhost , http://a.test/ ,";
  return std::nullopt;
}

std::optional<std::string> no_env(const char*) { return std::nullopt; }

TEST(Settings, CommandLineWinsOverEnvironmentOverDefaults) {
  auto d = parse_settings({}, no_env);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->host, "127.0.0.1");
  EXPECT_EQ(d->port, 8787);
  EXPECT_EQ(d->cors_origins.size(), 3u);

  // fake_env offers port 9000, so port 0 shows that --listen won. XDG_DATA_HOME still takes effect
  // because no option here names a data path.
  auto e = parse_settings({"seed", "--listen", "127.0.0.1:0"}, fake_env);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->command, "seed");
  EXPECT_EQ(e->port, 0);
  EXPECT_EQ(e->data_path, "/xdg/com.norvex.kestrim.desktop/server.sqlite3");
  EXPECT_EQ(e->outbox_path, "/xdg/com.norvex.kestrim.desktop/outbox.jsonl");
  EXPECT_EQ(e->cors_origins, (std::vector<std::string>{"kestrim://localhost", "http://a.test"}));

  EXPECT_FALSE(parse_settings({"--listen", "nope"}, no_env).has_value());
  EXPECT_FALSE(parse_settings({"--bogus"}, no_env).has_value());
  EXPECT_FALSE(parse_settings({"seed", "--fixture", "other"}, no_env).has_value());
}

class IdempotencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings settings = testing::test_settings(dir_);
    services_ = std::move(open_services(settings).value());
    db().run("CREATE TABLE things (id TEXT PRIMARY KEY)");
  }
  Db& db() { return *services_->db; }
  // Uses id both as idempotency key and as row key. The insert comes before the refusal, so a
  // refused create shows whether idempotent() undoes what the work has written. As id is a primary
  // key, running the work twice for one id fails instead of passing unnoticed.
  Result create(const std::string& id, const Json& body, bool refuse = false) {
    return idempotent(*services_, "things", id, body, [&]() -> Result {
      db().run("INSERT INTO things (id) VALUES (?)", {id});
      if (refuse) return fail(make_problem(422, "no", "no", "لا"));
      return created(Json{{"id", id}, {"n", db().scalar_int("SELECT COUNT(*) FROM things").value()}});
    });
  }
  std::int64_t count() { return db().scalar_int("SELECT COUNT(*) FROM things").value(); }

  // Declared before services_ and so destroyed after it: the services are gone before the
  // directory they were opened in.
  TempDir dir_;
  std::unique_ptr<Services> services_;
};

TEST_F(IdempotencyTest, RepeatReturnsTheFirstAnswerAndRecordsOnce) {
  const Json body = {{"id", "a"}, {"x", 1}};
  auto first = create("a", body);
  auto again = create("a", Json{{"x", 1}, {"id", "a"}});  // member order does not matter
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(again->body, first->body);
  EXPECT_EQ(count(), 1);
}

TEST_F(IdempotencyTest, SameKeyWithAnotherBodyIsRefused) {
  ASSERT_TRUE(create("a", Json{{"x", 1}}));
  auto other = create("a", Json{{"x", 2}});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().code, "idempotency_key_reused");
  EXPECT_EQ(count(), 1);
}

// A refusal takes back the inserted row and does not use up the key. If it were kept like a
// success, the second call would get the 422 again and the count would stay 0.
TEST_F(IdempotencyTest, RefusedCreateWritesNothingAndCanBeRetried) {
  auto refused = create("a", Json{{"x", 1}}, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(create("a", Json{{"x", 1}}));
  EXPECT_EQ(count(), 1);
}

// The inner scope destroys the first Db before the file is opened again, so the second open meets
// migrations that are already recorded.
TEST(Db, MigrationsApplyOnceAndForeignKeysHold) {
  TempDir dir;
  {
    auto db = Db::open(dir.file("a.sqlite3"));
    ASSERT_TRUE(db.has_value());
    EXPECT_GE((*db)->schema_version(), 2);
    // Company x and user y do not exist. SQLite by default does not enforce foreign keys on a new
    // connection, so the error shows that Db::open turned them on.
    EXPECT_THROW((*db)->run("INSERT INTO memberships (company_id, user_id, role, created_at) VALUES ('x', 'y', 'owner', 'now')"),
                 DbError);
  }
  auto again = Db::open(dir.file("a.sqlite3"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->scalar_int("SELECT COUNT(*) FROM schema_migrations"), (*again)->schema_version());
  // Text that looks like SQL stays a value.
  (*again)->run("CREATE TABLE t (v TEXT)");
  (*again)->run("INSERT INTO t (v) VALUES (?)", {std::string("x'); DROP TABLE t; --")});
  EXPECT_EQ((*again)->row("SELECT v FROM t")->at("v"), "x'); DROP TABLE t; --");
}

TEST(Db, CashierSettingsOfTheFirstTillServerTakeTheirNewNames) {
  TempDir dir;
  {
    // A data file as it stood after the first three migrations.
    sqlite3* raw = nullptr;
    // Opens the file with plain SQLite, because Db::open would run the later migrations at once,
    // before the old rows are in place.
    ASSERT_EQ(sqlite3_open(dir.file("a.sqlite3").c_str(), &raw), SQLITE_OK);
    std::string script = "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);";
    // Versions start at 1 and the list at index 0, so version v is migrations()[v - 1]. Recording
    // versions 1 to 3 makes the later Db::open start with the fourth.
    for (int v = 1; v <= 3; ++v)
      script += std::string(migrations()[v - 1]) + "INSERT INTO schema_migrations VALUES (" + std::to_string(v) + ", 'then');";
    script +=
        "INSERT INTO companies (id, name, created_at) VALUES ('old', 'Old', 'now'), ('both', 'Both', 'now');"
        "INSERT INTO pos_settings (company_id, settings) VALUES "
        "('old', '{\"auto_print\":true,\"allow_card\":false,\"allow_cliq\":true,\"allow_mixed\":false}'), "
        "('both', '{\"allow_card\":false,\"payment_card\":true}');";
    // EXPECT instead of ASSERT, so the handle is closed even when the script fails.
    EXPECT_EQ(sqlite3_exec(raw, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
  }
  auto db = Db::open(dir.file("a.sqlite3"));
  ASSERT_TRUE(db.has_value());
  auto settings = [&](const char* company) {
    return Json::parse((*db)->row("SELECT settings FROM pos_settings WHERE company_id = ?", {std::string(company)})
                           ->at("settings")
                           .get<std::string>());
  };
  EXPECT_EQ(settings("old"), (Json{{"auto_print", true}, {"payment_card", false}, {"payment_cliq", true},
                                   {"payment_mixed", false}}));
  // The payment_card already there stays true; the old allow_card false is dropped and does not
  // overwrite it.
  EXPECT_EQ(settings("both"), (Json{{"payment_card", true}}));
}

TEST(Secret, MadeOnceWithOwnerOnlyMode) {
  TempDir dir;
  auto first = load_or_create_secret(dir.file("server.secret"));
  auto second = load_or_create_secret(dir.file("server.secret"));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_GE(first->size(), 32u);
  // Masking with perms::all leaves the nine rwx bits, which must be exactly read and write for the
  // owner (0600).
  EXPECT_EQ(std::filesystem::status(dir.file("server.secret")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace kestrim::server
