// The till over HTTP: amounts computed by the server, idempotent sales, the
// open-session rule and tenders in whole fils.

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "auth/auth_service.h"
#include "companies/company_store.h"
#include "core/crypto.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::Reply;
using testing::TestServer;

// Runs the till's HTTP API against one real server that every test in the suite shares.
// SetUpTestSuite starts it and signs in the demo user. A test then reads the bootstrap, maps
// product codes to ids, builds a body with sale() and sends it through get() or post(), checking
// the answer and often the database behind it. As sales, stock and settings carry over from test
// to test, counts are compared with a value taken beforehand, and a test that changes a product or
// a setting others rely on puts it back.
class Pos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    token_ = new std::string(server_->token_of("demo@kestrim.local"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete token_;
  }
  TestServer& s() { return *server_; }
  // The default token is read at each call, not when the class is defined, so token_ may still be
  // null until SetUpTestSuite has run. Tests acting as a cashier or viewer pass their own token.
  Reply get(const std::string& rest, const std::string& token = *token_) {
    return s().request("GET", company_path(kDemoCompany, rest), std::nullopt, token);
  }
  Reply post(const std::string& rest, const Json& body, const std::string& token = *token_) {
    return s().request("POST", company_path(kDemoCompany, rest), body, token);
  }
  // Lets tests name products by their stable codes while requests carry ids. Looking up a code the
  // catalogue lacks inserts an empty string in the map rather than failing, so a mistyped code
  // shows up as a refused sale.
  std::map<std::string, std::string> product_ids(const Json& boot) {
    std::map<std::string, std::string> ids;
    for (const auto& p : boot["products"]) ids[p["code"]] = p["id"];
    return ids;
  }
  // Each call draws a new id, so posting the same returned object twice is a retry, while calling
  // sale() again makes a separate sale. The session comes from the given bootstrap and must belong
  // to the user whose token posts it. Card and CliQ amounts start at zero; tests of other tenders
  // overwrite the members they need.
  Json sale(const Json& boot, Json lines, double cash) {
    return Json{{"id", uuid_v4()}, {"session_id", boot["session"]["id"]}, {"method", "cash"}, {"cash_received", cash},
                {"card_amount", 0}, {"cliq_amount", 0}, {"lines", std::move(lines)}};
  }
  // Counts the whole table, with no filter on company, cashier or type, so a row written anywhere
  // by a refused or repeated request would show.
  std::int64_t sales_count() { return s().db().scalar_int("SELECT COUNT(*) FROM pos_transactions").value(); }

  static TestServer* server_;
  static std::string* token_;
};

// Static members, because gtest builds a new Pos object for every test while the server has to
// outlive them all.
TestServer* Pos::server_ = nullptr;
std::string* Pos::token_ = nullptr;

TEST_F(Pos, BootstrapCarriesSessionProductsCategoriesAndSettings) {
  Reply boot = get("screens/pos-bootstrap");
  ASSERT_EQ(boot.status, 200);
  EXPECT_EQ(boot.body["company"]["gross_pricing"], true);
  EXPECT_EQ(boot.body["session"]["session_number"], 1);
  EXPECT_EQ(boot.body["products"].size(), 12u);
  EXPECT_EQ(boot.body["categories"][0], "حلويات");
  EXPECT_EQ(boot.body["company"]["jofotara_linked"], false);
  EXPECT_EQ(boot.body["settings"]["auto_print"], false);
  EXPECT_EQ(boot.body["settings"]["cash_account_id"], "1110");
}

// The till opens on the answer without the catalogue and reads it next: the
// same record, only the products member left out.
TEST_F(Pos, BootstrapWithoutProductsIsTheSameRecordWithoutTheCatalogue) {
  Reply full = get("screens/pos-bootstrap");
  Reply head = get("screens/pos-bootstrap?products=none");
  ASSERT_EQ(head.status, 200);
  EXPECT_FALSE(head.body.contains("products"));
  Json rest = full.body;
  rest.erase("products");
  // Comparing whole records, not chosen members, also catches a member that the shorter answer
  // adds, drops or computes differently.
  EXPECT_EQ(head.body, rest);
  const Json& p = full.body["products"][0];
  EXPECT_TRUE(p["track_stock"].is_boolean());
  EXPECT_EQ(p["warehouse_qty"], p["stock_qty"]);
  for (const char* member : {"id", "name", "name_ar", "code", "barcode", "category", "price", "price_gross", "tax_rate"})
    EXPECT_TRUE(p.contains(member)) << member;
}

// Checks the arithmetic and the idempotency of one sale. The first line is 2 x 3.500 less 0.500 =
// 6.500 with tax; at 16% that is 5.603 net and 0.897 tax. For the whole cart, subtotal 8.534 -
// discount 0.431 + tax 1.057 = 9.160, and 20 - 9.160 leaves 10.840 change.
TEST_F(Pos, SaleIsPricedByTheServerAndRecordedOnceUnderItsId) {
  const Json boot = get("screens/pos-bootstrap").body;
  auto ids = product_ids(boot);
  // The client's own figures are not sent: only ids, quantities and discounts.
  Json body = sale(boot,
                   Json::array({Json{{"product_id", ids["P-001"]}, {"quantity", 2}, {"discount", 0.5},
                                     {"discount_includes_tax", true}},
                                Json{{"product_id", ids["P-004"]}, {"quantity", 3}},
                                Json{{"product_id", ids["P-010"]}, {"quantity", 1}}}),
                   20);
  const std::int64_t before = sales_count();
  Reply first = post("pos/sales", body);
  ASSERT_EQ(first.status, 201);
  EXPECT_DOUBLE_EQ(first.body["subtotal"].get<double>(), 8.534);
  // The discount was sent with tax included, so it is reported net: 0.500 / 1.16 = 0.431.
  EXPECT_DOUBLE_EQ(first.body["discount_amount"].get<double>(), 0.431);
  EXPECT_DOUBLE_EQ(first.body["tax_amount"].get<double>(), 1.057);
  EXPECT_DOUBLE_EQ(first.body["total"].get<double>(), 9.16);
  EXPECT_DOUBLE_EQ(first.body["change_given"].get<double>(), 10.84);
  EXPECT_EQ(first.body["jofotara"]["state"], "not_applicable");

  // The same body under the same id is answered like the first time, with 201 and the same receipt
  // number, so a till that lost the answer can simply send again.
  Reply repeat = post("pos/sales", body);
  EXPECT_EQ(repeat.status, 201);
  EXPECT_EQ(repeat.body["receipt_number"], first.body["receipt_number"]);
  body["lines"][1]["quantity"] = 4;  // the cart changed under the same id
  Reply changed = post("pos/sales", body);
  EXPECT_EQ(changed.status, 409);
  EXPECT_EQ(changed.body["code"], "idempotency_key_reused");
  // Three posts, one new row: neither the retry nor the conflicting cart was recorded.
  EXPECT_EQ(sales_count(), before + 1);

  Reply txn = get("pos/transactions/" + first.body["id"].get<std::string>());
  ASSERT_EQ(txn.status, 200);
  EXPECT_EQ(txn.body["customer_name"], "عميل نقدي");
  ASSERT_EQ(txn.body["items"].size(), 3u);
  EXPECT_EQ(txn.body["items"][0]["product_name"], "قهوة عربية 250 غ");
  EXPECT_DOUBLE_EQ(txn.body["items"][0]["line_total"].get<double>(), 5.603);
  EXPECT_DOUBLE_EQ(txn.body["items"][0]["tax_amount"].get<double>(), 0.897);
  Reply list = get("pos/transactions?limit=20&type=sale");
  // Expects the newest sale first. The type filter keeps refunds made by other tests out of the
  // top row.
  EXPECT_EQ(list.body["rows"][0]["id"], first.body["id"]);
}

TEST_F(Pos, SaleIsReadBackByItsClientIdAsItWasAnswered) {
  const Json boot = get("screens/pos-bootstrap").body;
  auto ids = product_ids(boot);
  Json body = sale(boot, Json::array({Json{{"product_id", ids["P-004"]}, {"quantity", 1}}}), 5);
  const std::string id = body["id"];
  EXPECT_EQ(get("pos/sales/" + id).status, 404);  // nothing under the id yet
  Reply first = post("pos/sales", body);
  ASSERT_EQ(first.status, 201);
  body["cash_received"] = 10;  // a retry whose tender changed is refused...
  ASSERT_EQ(post("pos/sales", body).body["code"], "idempotency_key_reused");
  // ...and the sale the id recorded is found, in any letter case of the id.
  std::string upper = id;
  // The cast to unsigned char is required: toupper has undefined behaviour for negative values
  // other than EOF, and plain char may be signed.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Reply found = get("pos/sales/" + upper);
  ASSERT_EQ(found.status, 200);
  // The whole body must match, so a till that lost the answer can rebuild the receipt from this
  // read alone, change included.
  EXPECT_EQ(found.body, first.body);
  // Another company's member does not see it.
  EXPECT_EQ(s().request("GET", company_path(uuid_v4(), "pos/sales/" + id), std::nullopt, *token_).status / 100, 4);
}

// Each case spoils one thing in an otherwise acceptable sale, so the status, code and field path
// point at that one rule. The row count is compared after the loop and covers all the cases
// together.
TEST_F(Pos, RefusedSalesRecordNothing) {
  const Json boot = get("screens/pos-bootstrap").body;
  auto ids = product_ids(boot);
  const Json one_coffee = Json::array({Json{{"product_id", ids["P-001"]}, {"quantity", 1}}});
  // The cashier's own bootstrap supplies a session that is real but belongs to someone else, which
  // separates this case from an id that does not exist.
  Json cashier_boot = get("screens/pos-bootstrap", s().token_of("cashier@kestrim.local")).body;
  struct Case {
    const char* name;
    Json body;
    int status;
    const char* code;
    // Null where the refusal concerns the sale as a whole and no field path is checked.
    const char* field;
  };
  // One coffee costs 3.500 with tax, so 3.499 is short by the smallest unit, one fil. The discount
  // of 3.501 further down passes the same line by one fil in the other direction.
  Json short_cash = sale(boot, one_coffee, 3.499);
  Json other_session = sale(boot, one_coffee, 5);
  other_session["session_id"] = cashier_boot["session"]["id"];
  Json unknown = sale(boot, Json::array({Json{{"product_id", uuid_v4()}, {"quantity", 1}}}), 5);
  Json big_discount = sale(boot, Json::array({Json{{"product_id", ids["P-001"]}, {"quantity", 1}, {"discount", 3.501},
                                                   {"discount_includes_tax", true}}}),
                           5);
  // Relies on the demo data having no stock left to sell of P-008.
  Json sold_out = sale(boot, Json::array({Json{{"product_id", ids["P-008"]}, {"quantity", 1}}}), 5);
  // The cash of 10 covers 1.5 x 3.500 = 5.250, so the quantity is the only thing left to refuse.
  Json half_qty = sale(boot, Json::array({Json{{"product_id", ids["P-001"]}, {"quantity", 1.5}}}), 10);
  const Case cases[] = {
      {"cash one fil short", short_cash, 422, "validation_failed", "cash_received"},
      {"another cashier's session", other_session, 409, "session_closed", nullptr},
      {"unknown product", unknown, 422, "validation_failed", "lines[0].product_id"},
      {"discount above the line", big_discount, 422, "validation_failed", "lines[0].discount"},
      {"out of stock", sold_out, 422, "validation_failed", "lines[0].quantity"},
      {"fractional quantity", half_qty, 422, "validation_failed", "lines[0].quantity"},
  };
  const std::int64_t before = sales_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = post("pos/sales", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body["code"], c.code);
    if (c.field) EXPECT_EQ(r.body["fields"][0]["path"], c.field);
  }
  EXPECT_EQ(sales_count(), before);
}

// Gives a product a weight unit for the length of the test, sells a fraction of it and then clears
// the unit again. The same kind of quantity is refused for P-001 in RefusedSalesRecordNothing, so
// it is the unit that decides.
TEST_F(Pos, MeasuredUnitsSellInFractionsOfThreeDecimals) {
  Json boot = get("screens/pos-bootstrap").body;
  const std::string dates = product_ids(boot)["P-006"];
  // Reads the stock straight from the table, so the check does not depend on how an endpoint
  // rounds or presents it.
  auto stock = [&] {
    return s().db().row("SELECT stock_qty FROM products WHERE id = ?", {dates}).value()["stock_qty"].get<double>();
  };
  // The spaces around the unit are deliberate: the server has to recognise a padded unit as a
  // measured one and still hand it to the till unchanged.
  s().db().run("UPDATE products SET unit = ? WHERE id = ?", {std::string(" كغ "), dates});
  // Read again, because the first bootstrap was taken before the unit changed.
  boot = get("screens/pos-bootstrap").body;
  bool carried = false;
  for (const auto& p : boot["products"])
    if (p["id"] == dates) carried = p["unit"] == " كغ ";
  EXPECT_TRUE(carried) << "the till needs the unit to allow a typed fraction";

  const double before = stock();
  Reply sold = post("pos/sales", sale(boot, Json::array({Json{{"product_id", dates}, {"quantity", 1.25}}}), 10));
  ASSERT_EQ(sold.status, 201) << sold.body.dump();
  // 1.25 x 7.000 with tax = 8.750.
  EXPECT_DOUBLE_EQ(sold.body["total"].get<double>(), 8.75);
  EXPECT_NEAR(stock(), before - 1.25, 1e-9);

  // 1.2345 has four decimals, one more than a quantity may carry. It is refused, not rounded to
  // three.
  Reply finer = post("pos/sales", sale(boot, Json::array({Json{{"product_id", dates}, {"quantity", 1.2345}}}), 10));
  EXPECT_EQ(finer.status, 422);
  EXPECT_EQ(finer.body["fields"][0]["path"], "lines[0].quantity");
  s().db().run("UPDATE products SET unit = '' WHERE id = ?", {dates});
}

// Follows one session from opening to its ledger. It uses a new cashier because closing the demo
// user's session would leave the other tests without an open one to sell in.
TEST_F(Pos, SessionOpensOnceSellsAndClosesWithItsCount) {
  auto& svc = s().services();
  auto user = create_user(svc, "till-two@kestrim.local", "Till-pass-22", "كاشير ثان", "");
  ASSERT_TRUE(user);
  svc.db->transaction([&] { insert_membership(svc, kDemoCompany, *user, "cashier"); });
  const std::string token = s().token_of("till-two@kestrim.local", "Till-pass-22");
  EXPECT_TRUE(get("pos/sessions/current", token).body["session"].is_null());

  // The blank terminal name is sent on purpose; the answer below shows the server filling in its
  // default.
  const Json open = {{"id", uuid_v4()}, {"opening_balance", 50}, {"terminal_name", ""}};
  Reply opened = post("pos/sessions", open, token);
  ASSERT_EQ(opened.status, 201);
  EXPECT_EQ(opened.body["terminal_name"], "الكاشير 1");
  // Opening is idempotent by id: the same id returns the session already opened, while a new id is
  // refused as long as that one is open.
  EXPECT_EQ(post("pos/sessions", open, token).body["id"], opened.body["id"]);
  Reply second = post("pos/sessions", Json{{"id", uuid_v4()}, {"opening_balance", 10}}, token);
  EXPECT_EQ(second.body["code"], "session_already_open");

  const Json boot = get("screens/pos-bootstrap", token).body;
  auto ids = product_ids(boot);
  // 2 x 7.000 = 14.000, of which 10 goes on the card and 4 is due in cash. The customer hands over
  // 5 and gets 1 back.
  Json mixed = sale(boot, Json::array({Json{{"product_id", ids["P-006"]}, {"quantity", 2}}}), 5);
  mixed["method"] = "mixed";
  mixed["card_amount"] = 10;
  ASSERT_EQ(post("pos/sales", mixed, token).status, 201);

  const std::string session_path = "pos/sessions/" + opened.body["id"].get<std::string>();
  Reply preview = get(session_path + "/close-preview", token);
  // The opening 50 plus the 4 kept from the sale. The 5 handed over does not count, as 1 of it
  // went back as change, and the card part stays out of the drawer.
  EXPECT_DOUBLE_EQ(preview.body["expected_cash"].get<double>(), 54.0);
  // Counting 53.95 against the expected 54.00 gives a difference of -0.05. Negative means cash is
  // missing, hence the shortage below.
  Reply closed = post(session_path + "/close", Json{{"actual_balance", 53.95}, {"notes", ""}, {"close_id", uuid_v4()}}, token);
  ASSERT_EQ(closed.status, 200);
  EXPECT_DOUBLE_EQ(closed.body["difference"].get<double>(), -0.05);
  EXPECT_EQ(closed.body["posting"]["over_short"]["kind"], "shortage");
  // The bootstrap still names the session that has just been closed, as a till would if it had not
  // refreshed.
  Reply late = post("pos/sales", sale(boot, Json::array({Json{{"product_id", ids["P-001"]}, {"quantity", 1}}}), 5), token);
  EXPECT_EQ(late.body["code"], "session_closed");
  EXPECT_EQ(late.body["reason"], "session_closed");
  Reply session = get(session_path, token);
  EXPECT_EQ(session.body["status"], "closed");
  Reply ledger = get(session_path + "/ledger", token);
  EXPECT_EQ(ledger.body["status"], "posted");  // the day's summary and the shortage were booked at close
  EXPECT_TRUE(ledger.body["days"].empty());
  EXPECT_EQ(ledger.body["over_short_booked"], true);
  EXPECT_DOUBLE_EQ(session.body["total_card_in"].get<double>(), 10.0);
  EXPECT_DOUBLE_EQ(session.body["total_cash_in"].get<double>(), 4.0);
}

// Sells 3 x 1.750 and 1 x 7.000, 12.250 in all, then refunds it in two steps: one P-002 for
// -1.750, then the remaining -10.500. A refund is a transaction of its own, with negative totals
// and a link to the sale.
TEST_F(Pos, RefundsReturnOnlyWhatIsLeftAndAddUpToTheSale) {
  const Json boot = get("screens/pos-bootstrap").body;
  auto ids = product_ids(boot);
  Reply sold = post("pos/sales", sale(boot, Json::array({Json{{"product_id", ids["P-002"]}, {"quantity", 3}},
                                                         Json{{"product_id", ids["P-006"]}, {"quantity", 1}}}),
                                      20));
  ASSERT_EQ(sold.status, 201);
  const std::string refund_path = "pos/transactions/" + sold.body["id"].get<std::string>() + "/refund";
  // Taken after the sale, so the single P-006 returned by the second refund must raise it by
  // exactly one.
  const double stock_before = get("products/" + ids["P-006"]).body["stock_qty"];
  const Json partial = {{"id", uuid_v4()}, {"items", Json::array({Json{{"product_id", ids["P-002"]}, {"quantity", 1}}})}};
  Reply first = post(refund_path, partial);
  ASSERT_EQ(first.status, 201);
  EXPECT_DOUBLE_EQ(first.body["total"].get<double>(), -1.75);  // one of three at 1.750 incl. tax
  // A repeated refund id returns the first refund. Without this, a retry would give back a second
  // unit.
  EXPECT_EQ(post(refund_path, partial).body["id"], first.body["id"]);
  // A refund without items takes everything not yet returned: two P-002 and one P-006.
  Reply rest = post(refund_path, Json{{"id", uuid_v4()}});
  ASSERT_EQ(rest.status, 201);
  EXPECT_NEAR(first.body["total"].get<double>() + rest.body["total"].get<double>(), -sold.body["total"].get<double>(), 1e-9);
  // A new id is needed here; an id used before would be answered as a replay instead of reaching
  // the check for what is left.
  EXPECT_EQ(post(refund_path, Json{{"id", uuid_v4()}}).body["code"], "nothing_to_refund");
  EXPECT_DOUBLE_EQ(get("products/" + ids["P-006"]).body["stock_qty"].get<double>(), stock_before + 1);
  Reply refund_txn = get("pos/transactions/" + rest.body["id"].get<std::string>());
  EXPECT_EQ(refund_txn.body["transaction_type"], "refund");
  EXPECT_EQ(refund_txn.body["original_txn_id"], sold.body["id"]);
  EXPECT_EQ(post("pos/transactions/" + rest.body["id"].get<std::string>() + "/refund", Json{{"id", uuid_v4()}}).body["code"],
            "already_refund");
}

// The same card sale is posted twice, first while the card tender is off and then after it is back
// on. The second post succeeds under the same id, so a refused sale does not use up its id.
TEST_F(Pos, SwitchedOffTenderIsRefusedAndOnlyManagersChangeSettings) {
  const std::string path = company_path(kDemoCompany, "pos/settings");
  const std::string cashier = s().token_of("cashier@kestrim.local");
  Reply denied = s().request("PATCH", path, Json{{"payment_card", false}}, cashier);
  EXPECT_EQ(denied.status, 403);
  Reply off = s().request("PATCH", path, Json{{"payment_card", false}}, *token_);
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(off.body["payment_card"], false);
  EXPECT_EQ(off.body["payment_cash"], true);
  const Json boot = get("screens/pos-bootstrap").body;
  Json card = sale(boot, Json::array({Json{{"product_id", product_ids(boot)["P-001"]}, {"quantity", 1}}}), 0);
  card["method"] = "card";
  Reply refused = post("pos/sales", card);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["fields"][0]["path"], "method");
  // Switches the card back on for this test's second post and for the tests that follow on the
  // same server.
  EXPECT_EQ(s().request("PATCH", path, Json{{"payment_card", true}}, *token_).status, 200);
  EXPECT_EQ(post("pos/sales", card).status, 201);
  // At least one of cash, card and CliQ must stay on. The mixed tender is left out of this request
  // and does not save it, as it needs the others to pay with.
  Reply none = s().request("PATCH", path, Json{{"payment_cash", false}, {"payment_card", false}, {"payment_cliq", false}},
                           *token_);
  EXPECT_EQ(none.status, 422);
}

// Needs the second company's settings as they were first set up, so it must run before
// PutReplacesTheWholeCashierRecordAndRefusesWhatItDoesNotKnow, which leaves its own record behind.
TEST_F(Pos, NewCompanyStartsFromTheCashierDefaults) {
  const std::string path = company_path(testing::kSecondCompany, "pos/settings");
  const Json defaults = {{"auto_print", false},    {"payment_cash", true},   {"payment_card", true},
                         {"payment_cliq", true},   {"payment_mixed", true},  {"default_tax_rate", 16},
                         {"receipt_header", ""},   {"receipt_footer", ""},   {"cash_account_id", nullptr},
                         {"bank_account_id", nullptr}};
  Reply second = s().request("GET", path, std::nullopt, *token_);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(second.body, defaults);
  // Stored members of the wrong type, and names this server does not use, give way to the defaults.
  const std::string current = s().db().row("SELECT settings FROM pos_settings WHERE company_id = ?",
                                           {std::string(testing::kSecondCompany)})->at("settings");
  // Written directly to the table, since the API refuses such values. Reading has to cope with
  // each member on its own: null, a text for a boolean, an unknown name and a number for an
  // account.
  s().db().run("UPDATE pos_settings SET settings = ? WHERE company_id = ?",
               {std::string(R"({"payment_cash": null, "auto_print": "yes", "allow_card": false, "cash_account_id": 7})"),
                std::string(testing::kSecondCompany)});
  EXPECT_EQ(s().request("GET", path, std::nullopt, *token_).body, defaults);
  s().db().run("UPDATE pos_settings SET settings = ? WHERE company_id = ?", {current, std::string(testing::kSecondCompany)});
}

// PUT takes the full record or nothing. Each case starts from a fresh copy of the accepted record
// and changes or removes one member, so the first reported path must be that member.
TEST_F(Pos, PutReplacesTheWholeCashierRecordAndRefusesWhatItDoesNotKnow) {
  const std::string path = company_path(testing::kSecondCompany, "pos/settings");
  const Json full = {{"auto_print", true},       {"payment_cash", true},       {"payment_card", false},
                     {"payment_cliq", true},     {"payment_mixed", false},     {"default_tax_rate", 8},
                     {"receipt_header", "فرع الجبيهة"}, {"receipt_footer", "الاستبدال خلال 7 أيام"},
                     {"cash_account_id", "1110"}, {"bank_account_id", "1120"}};
  Reply saved = s().request("PUT", path, full, *token_);
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body, full);
  EXPECT_EQ(s().request("GET", path, std::nullopt, *token_).body, full);

  struct Case {
    const char* member;
    Json value;  // null with erase: the member is left out
    bool erase;
  };
  const Case cases[] = {
      {"allow_card", true, false},            // an unknown member
      {"default_tax_rate", 15, false},        // not one of 0, 1, 4, 5, 8, 10, 16
      {"default_tax_rate", "16", false},      // a text, not a number
      {"auto_print", 1, false},               // not a boolean
      {"cash_account_id", "1120", false},     // the bank, not a cash box
      {"bank_account_id", "4100", false},     // sales, not a treasury account
      {"receipt_footer", std::string(501, 'x'), false},
      {"payment_mixed", nullptr, true},       // PUT needs every member
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.value.dump());
    Json body = full;
    if (c.erase) body.erase(c.member);
    else body[c.member] = c.value;
    Reply bad = s().request("PUT", path, body, *token_);
    EXPECT_EQ(bad.status, 422);
    ASSERT_FALSE(bad.body["fields"].empty());
    EXPECT_EQ(bad.body["fields"][0]["path"], c.member);
  }
  // None of the refused bodies was partly stored, although all their other members were valid.
  EXPECT_EQ(s().request("GET", path, std::nullopt, *token_).body, full);
  Json cleared = full;
  // Null clears an account and an empty text clears a header; both count as present, unlike a
  // member that is left out.
  cleared["cash_account_id"] = nullptr;
  cleared["receipt_header"] = "";
  EXPECT_EQ(s().request("PUT", path, cleared, *token_).body, cleared);
}

TEST_F(Pos, SessionPostingReportsModeAndPendingReceipts) {
  Reply posting = get("pos/session-posting");
  ASSERT_EQ(posting.status, 200);
  EXPECT_EQ(posting.body["new_sessions_mode"], "session");
  EXPECT_EQ(posting.body["reason"], "session");
  EXPECT_EQ(posting.body["installed"], true);
  // Counted from the table at this moment, because other tests may have opened or closed sessions
  // on the shared server.
  EXPECT_EQ(posting.body["open_sessions"],
            s().db().scalar_int("SELECT COUNT(*) FROM pos_sessions WHERE company_id = ? AND status = 'open'",
                                {std::string(kDemoCompany)}).value());
  EXPECT_EQ(posting.body["pending_receipts"], sales_count());
  EXPECT_EQ(posting.body["blocked_sessions"], 0);
  const std::string viewer = s().token_of("viewer@kestrim.local");
  EXPECT_EQ(get("pos/session-posting", viewer).status, 403);
}

// PATCH merges inside each document kind: members not named stay, and null removes one. After
// show_logo is set and then nulled, only receipt_auto_close is left.
TEST_F(Pos, PrintSettingsMergePerDocumentKind) {
  const std::string path = company_path(kDemoCompany, "settings/print");
  EXPECT_EQ(s().request("PATCH", path, Json{{"pos_receipt", Json{{"receipt_auto_close", false}, {"show_logo", true}}}}, *token_).status, 200);
  Reply merged = s().request("PATCH", path, Json{{"pos_receipt", Json{{"show_logo", nullptr}}}}, *token_);
  // The extra parentheses keep the preprocessor from splitting the braced value at its comma into
  // further macro arguments.
  EXPECT_EQ(merged.body, (Json{{"pos_receipt", Json{{"receipt_auto_close", false}}}}));
  const Json refused[] = {
      {{"unknown_kind", Json::object()}},
      {{"pos_receipt", Json{{"receipt_auto_close", "no"}}}},
      {{"pos_receipt", Json{{"receipt_paper", "76"}}}},
      {{"pos_receipt", Json{{"receipt_font_scale", 2}}}},
      {{"pos_receipt", Json{{"paper_size", "a4"}}}},  // a till receipt is always thermal
      {{"invoice", Json{{"language", "fr"}}}},
      {{"invoice", Json{{"receipt_auto_close", true}}}},
  };
  // Every body fails for one reason: an unknown kind, a wrong type, a value outside the choices,
  // or a member that belongs to another kind, such as receipt_auto_close on an invoice.
  for (const Json& body : refused) {
    SCOPED_TRACE(body.dump());
    Reply bad = s().request("PATCH", path, body, *token_);
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.body["code"], "validation_failed");
  }
  EXPECT_EQ(s().request("GET", path, std::nullopt, *token_).body, merged.body);
  // The modern-layouts switch sits beside the kinds, a boolean only.
  EXPECT_EQ(s().request("PATCH", path, Json{{"modern_enabled", "yes"}}, *token_).status, 422);
  Reply modern = s().request("PATCH", path, Json{{"modern_enabled", true}}, *token_);
  EXPECT_EQ(modern.body["modern_enabled"], true);
  // Null removes the switch altogether, which brings the record back to exactly what it was
  // before.
  EXPECT_EQ(s().request("PATCH", path, Json{{"modern_enabled", nullptr}}, *token_).body, merged.body);
  Reply context = get("settings/print-context");
  EXPECT_EQ(context.body["company"]["name_ar"], "شركة كسترم التجريبية");
  EXPECT_EQ(context.body["company"]["address_ar"], "عمّان، شارع وصفي التل 12");
  EXPECT_EQ(context.body["company"]["email"], "info@kestrim.local");
  EXPECT_EQ(context.body["print_settings"]["pos_receipt"]["receipt_auto_close"], false);
}

TEST_F(Pos, CompanyContactLinesReachThePrintContext) {
  const std::string path = company_path(testing::kSecondCompany, "settings/company");
  Reply saved = s().request("PATCH", path, Json{{"address_ar", "إربد، شارع الجامعة"}, {"phone", "+96227000000"}}, *token_);
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body["phone"], "+96227000000");
  EXPECT_EQ(s().request("PATCH", path, Json{{"email", "not an address"}}, *token_).body["fields"][0]["path"], "email");
  Reply context = s().request("GET", company_path(testing::kSecondCompany, "settings/print-context"), std::nullopt, *token_);
  EXPECT_EQ(context.body["company"]["address_ar"], "إربد، شارع الجامعة");
  // Still empty: the refused address was not stored.
  EXPECT_EQ(context.body["company"]["email"], "");
}

// The search must find exactly one row, which also proves that the repeated post did not create a
// second customer. The search text is percent-encoded because it travels in the URL.
TEST_F(Pos, CustomersAreCreatedOnceAndFoundBySearch) {
  const Json body = {{"id", uuid_v4()}, {"name", "مطعم السنابل"}, {"phone", "+962795550009"}, {"is_company", false}};
  Reply first = post("customers", body);
  ASSERT_EQ(first.status, 201);
  EXPECT_EQ(post("customers", body).body["id"], first.body["id"]);
  Reply found = get("customers?limit=20&q=%D8%A7%D9%84%D8%B3%D9%86%D8%A7%D8%A8%D9%84");
  ASSERT_EQ(found.body["rows"].size(), 1u);
  EXPECT_EQ(found.body["rows"][0]["name"], "مطعم السنابل");
}

}  // namespace
}  // namespace kestrim::server
