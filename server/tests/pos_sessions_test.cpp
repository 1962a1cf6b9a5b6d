// Till sessions and the books: expected cash and the count difference, both
// posting modes across an Amman midnight, locked periods, recounts, refund
// limits across sessions, and a property over random shifts.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "auth/auth_service.h"
#include "companies/company_store.h"
#include "core/crypto.h"
#include "ledger/fiscal.h"
#include "pos/sessions.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::Reply;
using testing::TestServer;

// Fixture for the session tests. SetUp builds a server for each test, and the helpers drive the
// POS endpoints through it as one till user. They write to the database directly for what the
// requests here do not set: posting mode and business date. The ledger checks read journal rows,
// so they test what was booked and not only what a reply claims.
class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>();
    owner_ = server_->token_of("demo@kestrim.local");
    // Each test gets its own cashier with no open session.
    auto& svc = server_->services();
    const std::string email = "till-" + uuid_v4().substr(0, 8) + "@kestrim.local";
    auto user = create_user(svc, email, "Till-pass-22", "كاشير الاختبار", "");
    // The role is admin because the tests refund and recount, and a plain cashier gets 403 for
    // both.
    svc.db->transaction([&] { insert_membership(svc, kDemoCompany, *user, "admin"); });
    token_ = server_->token_of(email, "Till-pass-22");
    Reply boot = get("screens/pos-bootstrap");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
    // product map.
    ASSERT_EQ(boot.status, 200) << boot.body.dump();
    for (const auto& p : boot.body["products"]) ids_[p["code"]] = p["id"];
  }
  Db& db() { return server_->db(); }
  // An empty token stands for the fixture's own till user, so this helper cannot send a request
  // without a token.
  Reply get(const std::string& rest, const std::string& token = "") {
    return server_->request("GET", company_path(kDemoCompany, rest), std::nullopt, token.empty() ? token_ : token);
  }
  Reply post(const std::string& rest, const Json& body, const std::string& token = "") {
    return server_->request("POST", company_path(kDemoCompany, rest), body, token.empty() ? token_ : token);
  }
  // Opens a session for the fixture's user and returns its id. A mode other than "session" is
  // written straight to the row before any sale exists, so the whole shift runs under it. The
  // check is EXPECT because gtest's ASSERT macros need a function returning void.
  std::string open(double opening, const std::string& mode = "session") {
    Reply r = post("pos/sessions", Json{{"id", uuid_v4()}, {"opening_balance", opening}});
    EXPECT_EQ(r.status, 201);
    const std::string id = r.body["id"];
    if (mode != "session") db().run("UPDATE pos_sessions SET posting_mode = ? WHERE id = ?", {mode, id});
    return id;
  }
  // P-002 sells at 1.750 incl. 16 % tax; the method splits the tender.
  Reply sell(const std::string& session, int qty, const std::string& method = "cash", const std::string& code = "P-002") {
    Json body = {{"id", uuid_v4()}, {"session_id", session}, {"method", method}, {"cash_received", 0},
                 {"card_amount", 0}, {"cliq_amount", 0},
                 {"lines", Json::array({Json{{"product_id", ids_[code]}, {"quantity", qty}}})}};
    // The tender is worked out at 1.75 a piece whatever code is passed, so it only fits a product
    // with that price.
    const double total = 1.75 * qty;
    if (method == "cash") body["cash_received"] = total;
    if (method == "card") body["card_amount"] = total;
    if (method == "cliq") body["cliq_amount"] = total;
    if (method == "mixed") {
      body["card_amount"] = total / 2;
      // The cash part is the remainder and not a second half, so both parts add up to the total.
      // Four pieces give 7.00: 3.50 by card and 3.50 in cash.
      body["cash_received"] = total - total / 2;
    }
    Reply r = post("pos/sales", body);
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r;
  }
  // Returns the reply unchecked, because some tests expect a refusal. No payment method is sent:
  // the server has to take it from the sale.
  Reply refund(const std::string& sale, int qty, const std::string& code = "P-002") {
    return post("pos/transactions/" + sale + "/refund",
                Json{{"id", uuid_v4()}, {"items", Json::array({Json{{"product_id", ids_[code]}, {"quantity", qty}}})}});
  }
  // The default argument is evaluated on each call, so a plain close carries a new close_id. Pass
  // the same id twice to test a repeated request.
  Reply close(const std::string& session, double counted, const std::string& close_id = uuid_v4()) {
    return post("pos/sessions/" + session + "/close", Json{{"actual_balance", counted}, {"notes", ""}, {"close_id", close_id}});
  }
  // Balance of an account over the session's entries, debit positive, fils.
  std::int64_t booked(const std::string& code) {
    // The sum covers the POS entries of every session in the company, so a test with several
    // sessions must compare before and after. Income shows as negative, and an account without
    // lines gives 0.
    return db().scalar_int("SELECT COALESCE(SUM(l.debit_fils - l.credit_fils), 0) FROM journal_lines l "
                           "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
                           "JOIN journal_entries e ON e.id = l.entry_id "
                           "WHERE l.company_id = ? AND a.code = ? AND e.source_type LIKE 'pos%'",
                           {kDemoCompany, code}).value();
  }
  std::int64_t entries_of(const std::string& source_type) {
    return db().scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = ?",
                           {kDemoCompany, source_type}).value();
  }
  // Changes only the receipt's business date. In summary mode it must run before that receipt's
  // day is posted, since the posting groups receipts by this date.
  void move_to_day(const std::string& txn_id, const std::string& day) {
    db().run("UPDATE pos_transactions SET business_date = ? WHERE id = ?", {day, txn_id});
  }

  std::unique_ptr<TestServer> server_;
  std::string owner_, token_;
  // Maps product code to id. Indexing with an unlisted code adds an empty id, which would then go
  // out in the request.
  std::map<std::string, std::string> ids_;
};

TEST_F(Sessions, ExpectedCashAndCountDifferenceByTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> sales;  // method, quantity
    int cash_refund_qty;                              // refunded from the first sale
    double counted;
    double expected;
    const char* kind;
  };
  // Only cash moves the expected amount. In the third row five cash pieces bring 8.75 and two
  // refunded ones take 3.50, so 50 + 5.25 = 55.25. The cliq sale adds nothing, and the count of
  // 55.75 is 0.500 over.
  const std::vector<Case> cases = {
      {"matching", {{"cash", 3}}, 0, 55.25, 55.25, "none"},
      {"one fil short", {{"cash", 2}, {"card", 4}}, 0, 53.499, 53.5, "shortage"},
      {"over after a cash refund", {{"cash", 5}, {"cliq", 1}}, 2, 55.75, 55.25, "overage"},
      {"card refund leaves the drawer alone", {{"card", 3}, {"cash", 1}}, 1, 51.75, 51.75, "none"},
      {"mixed sale puts half in the drawer", {{"mixed", 4}}, 0, 53.5, 53.5, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sid = open(50);
    std::string first;
    for (const auto& [method, qty] : c.sales) {
      Reply r = sell(sid, qty, method);
      // Keeps the first sale only, since the refund column refers to that one and its method
      // decides whether the drawer is touched.
      if (first.empty()) first = r.body["id"];
    }
    if (c.cash_refund_qty) ASSERT_EQ(refund(first, c.cash_refund_qty).status, 201);
    Reply preview = get("pos/sessions/" + sid + "/close-preview");
    EXPECT_NEAR(preview.body["expected_cash"].get<double>(), c.expected, 1e-9);
    // Taken just before the close, because earlier rows have already booked to the same two
    // accounts.
    const std::int64_t shortage = booked("5300"), overage = booked("4300");
    Reply closed = close(sid, c.counted);
    ASSERT_EQ(closed.status, 200) << closed.body.dump();
    EXPECT_NEAR(closed.body["difference"].get<double>(), c.counted - c.expected, 1e-9);
    EXPECT_EQ(closed.body["posting"]["over_short"]["kind"], c.kind);
    EXPECT_EQ(closed.body["posting"]["status"], "posted");
    // Rounding matters here: 53.499 - 53.5 times 1000 may come out slightly above -1, and a bare
    // cast would cut that to 0.
    const std::int64_t diff = static_cast<std::int64_t>(std::llround((c.counted - c.expected) * 1000));
    EXPECT_EQ(booked("5300") - shortage, diff < 0 ? -diff : 0);
    // An overage is a credit, so the debit-positive balance falls: 0.500 over moves 4300 by -500,
    // while a shortage raises 5300.
    EXPECT_EQ(booked("4300") - overage, diff > 0 ? -diff : 0);
  }
}

TEST_F(Sessions, SummaryModePostsOneEntryPerAmmanDayAndReceiptModeOnePerReceipt) {
  // Summary mode: a sale before Amman midnight and one after it make two days.
  const std::string sid = open(50);
  Reply late = sell(sid, 2);
  Reply early = sell(sid, 3, "card");
  // The cash sale goes to the earlier day and the card sale keeps the day the server gave it, so
  // one session spans two business days.
  move_to_day(late.body["id"], "2026-12-30");
  Reply ledger = get("pos/sessions/" + sid + "/ledger");
  ASSERT_EQ(ledger.body["days"].size(), 2u);
  // In summary mode a sale alone books nothing; entries come from post-pending or from the close.
  EXPECT_EQ(entries_of("pos_session"), 0);
  // Only finished days post while the session is open.
  Reply pend = post("pos/sessions/" + sid + "/post-pending", Json{{"request_id", uuid_v4()}});
  ASSERT_EQ(pend.status, 200) << pend.body.dump();
  ASSERT_EQ(pend.body["entries"].size(), 1u);
  EXPECT_EQ(pend.body["entries"][0]["business_day"], "2026-12-30");
  EXPECT_EQ(pend.body["pending_days"].size(), 1u);
  // 50 plus the cash sale of 3.50 is 53.50, so there is no difference and the close has just the
  // remaining day to post.
  Reply closed = close(sid, 53.5);
  ASSERT_EQ(closed.status, 200);
  ASSERT_EQ(closed.body["posting"]["entries"].size(), 1u);
  EXPECT_EQ(closed.body["posting"]["entries"][0]["kind"], "close");
  EXPECT_EQ(entries_of("pos_session"), 2);
  Reply after = get("pos/sessions/" + sid + "/ledger");
  EXPECT_EQ(after.body["status"], "posted");
  EXPECT_EQ(after.body["postings"].size(), 2u);
  EXPECT_EQ(after.body["receipts_without_entry"], 0);
  // The card receipt has no entry of its own; it reports the closing entry that covers its day.
  Reply txn = get("pos/transactions/" + early.body["id"].get<std::string>());
  EXPECT_EQ(txn.body["posting"]["kind"], "close");

  // Receipt mode: every sale and refund carries its own entry at once.
  const std::string rid = open(20, "receipt");
  // A baseline is taken so that only this session's two sales are counted below.
  const std::int64_t sales_before = entries_of("pos_sale");
  Reply a = sell(rid, 1);
  sell(rid, 2, "cliq");
  ASSERT_EQ(refund(a.body["id"], 1).status, 201);
  EXPECT_EQ(entries_of("pos_sale") - sales_before, 2);
  EXPECT_EQ(entries_of("pos_refund"), 1);
  // The cash sale of 1.75 was refunded in full and cliq stays out of the drawer, so 20 is expected
  // and 19.5 is 0.500 short.
  Reply rclosed = close(rid, 19.5);
  EXPECT_EQ(rclosed.body["posting"]["over_short"]["kind"], "shortage");
  EXPECT_EQ(rclosed.body["posting"]["over_short"]["posted"], false);  // not booked automatically in this mode
  EXPECT_EQ(get("pos/sessions/" + rid + "/ledger").body["receipts_without_entry"], 0);
}

TEST_F(Sessions, CloseIsRecordedOnceAndALockedPeriodBlocksUntilPostedOnAnOpenDate) {
  const std::string sid = open(50);
  Reply s1 = sell(sid, 2);
  // Puts the only receipt inside the period that the next statement locks, so the day cannot be
  // posted on its own date.
  move_to_day(s1.body["id"], "2026-01-15");
  db().run("INSERT INTO fiscal_settings (company_id, closed_through) VALUES (?, '2026-06-30') "
           "ON CONFLICT (company_id) DO UPDATE SET closed_through = excluded.closed_through",
           {kDemoCompany});
  const std::string close_id = uuid_v4();
  // The close itself succeeds although posting is blocked: the count is saved and the books wait.
  // 50 + 3.50 is expected, so 53.4 is 0.100 short.
  Reply first = close(sid, 53.4, close_id);
  ASSERT_EQ(first.status, 200);
  // The close_id decides the outcome. The same id with the same body returns the saved result, a
  // new id finds the session closed, and the same id with another count is a conflict.
  Reply again = close(sid, 53.4, close_id);
  EXPECT_EQ(again.body["posting"], first.body["posting"]);
  EXPECT_EQ(close(sid, 53.4).body["code"], "session_closed");
  EXPECT_EQ(close(sid, 40, close_id).status, 409);  // same key, changed body
  EXPECT_EQ(first.body["posting"]["status"], "blocked");
  ASSERT_EQ(first.body["posting"]["pending_days"].size(), 1u);
  Reply ledger = get("pos/sessions/" + sid + "/ledger");
  EXPECT_EQ(ledger.body["blocked_code"], "PERIOD_LOCKED");
  // The year close waits for this session.
  Json pending = ledger::pending_pos_sessions(db(), kDemoCompany, "2026-12-31");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["state"], "blocked");

  // 2026-07-01 is the first day after the lock. The body is kept in a constant so the second post
  // carries the same request_id and counts as a repeat.
  const Json body = {{"request_id", uuid_v4()}, {"post_on", "2026-07-01"}};
  Reply posted = post("pos/sessions/" + sid + "/post-pending", body);
  ASSERT_EQ(posted.status, 200) << posted.body.dump();
  EXPECT_EQ(posted.body["entries"][0]["entry_date"], "2026-07-01");
  EXPECT_EQ(posted.body["already_saved"], false);
  EXPECT_EQ(post("pos/sessions/" + sid + "/post-pending", body).body["already_saved"], true);
  EXPECT_EQ(get("pos/sessions/" + sid + "/ledger").body["status"], "posted");
  // 100 fils is the shortage booked once; the repeated request added nothing.
  EXPECT_EQ(booked("5300"), 100);
  EXPECT_TRUE(ledger::pending_pos_sessions(db(), kDemoCompany, "2026-12-31").empty());
}

TEST_F(Sessions, RecountBooksOnlyTheChangeOfTheDifference) {
  const std::string sid = open(10);
  sell(sid, 2);
  // Expected is 10 + 3.50 = 13.50.
  ASSERT_EQ(close(sid, 13.0).status, 200);  // 0.500 short
  EXPECT_EQ(booked("5300"), 500);
  const Json body = {{"request_id", uuid_v4()}, {"actual_balance", 13.3}, {"reason", "عُثر على ورقة"}};
  Reply r = post("pos/sessions/" + sid + "/recount", body);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_NEAR(r.body["previous_difference"].get<double>(), -0.5, 1e-9);
  EXPECT_NEAR(r.body["difference"].get<double>(), -0.2, 1e-9);
  EXPECT_TRUE(r.body["entry"]["journal_entry_id"].is_string());
  // The new difference is 200 fils, so the recount takes 300 off the 500 already booked instead of
  // adding a second shortage.
  EXPECT_EQ(booked("5300"), 200);
  EXPECT_EQ(post("pos/sessions/" + sid + "/recount", body).body["already_saved"], true);
  Reply same = post("pos/sessions/" + sid + "/recount",
                    Json{{"request_id", uuid_v4()}, {"actual_balance", 13.3}, {"reason", "مرة ثانية"}});
  // A new request_id with the same count is accepted, but the difference has not changed, so there
  // is nothing to book.
  EXPECT_TRUE(same.body["entry"].is_null());
  const std::string cashier = server_->token_of("cashier@kestrim.local");
  // The body was already saved under its request_id, yet the cashier gets 403 and not the stored
  // answer.
  EXPECT_EQ(post("pos/sessions/" + sid + "/recount", body, cashier).status, 403);
}

TEST_F(Sessions, RefundRoomIsKeptPerSaleAcrossSessions) {
  const std::string first = open(50);
  Reply sold = sell(first, 3);
  ASSERT_EQ(refund(sold.body["id"], 1).status, 201);
  // Three sold and one refunded leave 3.50 in cash, so 53.5 closes without a difference and two
  // pieces can still be refunded.
  ASSERT_EQ(close(first, 53.5).status, 200);
  open(50);
  Reply over = refund(sold.body["id"], 3);
  EXPECT_EQ(over.status, 409);
  EXPECT_EQ(over.body["code"], "refund_exceeds_sold");
  // The message must name the quantity still refundable, 2, and not the 3 that were sold.
  EXPECT_NE(over.body["detail_ar"].get<std::string>().find("(2)"), std::string::npos);
  EXPECT_EQ(refund(sold.body["id"], 2).status, 201);
  // The sale is now fully refunded and the request lists no items, so there is nothing left to
  // give back.
  EXPECT_EQ(post("pos/transactions/" + sold.body["id"].get<std::string>() + "/refund", Json{{"id", uuid_v4()}}).body["code"],
            "nothing_to_refund");
  Reply txn = get("pos/transactions/" + sold.body["id"].get<std::string>());
  // Two refunds went through, one in each session; the refused attempts left no record on the
  // sale.
  EXPECT_EQ(txn.body["refunds"].size(), 2u);
  // Refunding gives money back: a plain cashier may not.
  const std::string cashier = server_->token_of("cashier@kestrim.local");
  Reply denied = post("pos/transactions/" + sold.body["id"].get<std::string>() + "/refund", Json{{"id", uuid_v4()}}, cashier);
  EXPECT_EQ(denied.status, 403);
}

TEST_F(Sessions, AReceiptWhoseEntryIsRefusedWaitsAndPostsLater) {
  const std::string sid = open(0, "receipt");
  // Switching off the drawer's account makes the entry fail while the sale itself can still be
  // saved.
  db().run("UPDATE accounts SET is_active = 0 WHERE company_id = ? AND code = '1110'", {kDemoCompany});
  Reply sold = sell(sid, 2);
  ASSERT_EQ(sold.status, 201);  // the sale stands without its entry
  Reply ledger = get("pos/sessions/" + sid + "/ledger");
  EXPECT_EQ(ledger.body["status"], "blocked");
  EXPECT_EQ(ledger.body["receipts_without_entry"], 1);
  db().run("UPDATE accounts SET is_active = 1 WHERE company_id = ? AND code = '1110'", {kDemoCompany});
  // Closing also retries the waiting receipt. The opening is 0, so 3.5 matches the sale and no
  // difference clouds the balance checked below.
  Reply closed = close(sid, 3.5);
  ASSERT_EQ(closed.status, 200);
  EXPECT_EQ(closed.body["posting"]["status"], "posted");
  // Exactly 3500 shows that the late entry was posted, and only once.
  EXPECT_EQ(booked("1110"), 3500);
}

TEST_F(Sessions, BatchReceiptsPostOnTheirDateOnceUnderTheirId) {
  const std::string tea = ids_["P-002"];
  // The id is a parameter so that a test can repeat a receipt under the same id or change its
  // quantity.
  auto body = [&](const std::string& id, const std::string& date, double qty) {
    return Json{{"id", id}, {"issue_date", date}, {"payment_method", "card"},
                {"items", Json::array({Json{{"product_id", tea}, {"quantity", qty}, {"unit_price", 2.0}}})}};
  };
  const std::string id = uuid_v4();
  Reply first = post("pos/batch-sales", body(id, "2026-12-01", 3));
  ASSERT_EQ(first.status, 201) << first.body.dump();
  EXPECT_NEAR(first.body["total"].get<double>(), 6.0, 1e-9);
  EXPECT_EQ(booked("1120"), 6000);  // card: to the bank, on its own date
  // The query has no filter on the receipt, so it relies on this being the only sale entry at this
  // point.
  EXPECT_EQ((*db().row("SELECT entry_date FROM journal_entries WHERE source_type = 'pos_sale'"))["entry_date"], "2026-12-01");
  Reply again = post("pos/batch-sales", body(id, "2026-12-01", 3));
  EXPECT_EQ(again.body["receipt_number"], first.body["receipt_number"]);
  // The same id with another quantity is a conflict, not a second receipt and not a change to the
  // first.
  EXPECT_EQ(post("pos/batch-sales", body(id, "2026-12-01", 4)).status, 409);
  EXPECT_EQ(booked("1120"), 6000);
  // Batch receipts stay out of the session list and the drawer.
  EXPECT_EQ(get("pos/sessions").body["data"].size(), 0u);

  struct Refusal {
    const char* name;
    Json body;
    std::string token;
    int status;
  };
  // The lock ends in June, so it stops the March row only; the rows dated 2026-12-01 must fail for
  // their own reasons.
  db().run("INSERT INTO fiscal_settings (company_id, closed_through) VALUES (?, '2026-06-30') "
           "ON CONFLICT (company_id) DO UPDATE SET closed_through = excluded.closed_through",
           {kDemoCompany});
  const std::vector<Refusal> refusals = {
      {"future date", body(uuid_v4(), "2099-01-01", 1), "", 422},
      {"locked period", body(uuid_v4(), "2026-03-01", 1), "", 422},
      {"no quantity", body(uuid_v4(), "2026-12-01", 0), "", 422},
      {"cashier without the create permission", body(uuid_v4(), "2026-12-01", 1),
       server_->token_of("cashier@kestrim.local"), 403},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(post("pos/batch-sales", r.body, r.token).status, r.status);
  }
  // Only the first receipt exists: neither the repeat, the conflict nor the refusals stored a row.
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM pos_transactions").value(), 1);
}

// Whatever the mix of sales, refunds and counts, the drawer's account moves by
// cash sales − cash refunds + the count difference, and every receipt is posted.
TEST_F(Sessions, PropertyCashInTheBooksFollowsTheDrawer) {
  // The fixed seed repeats the same shifts on each run with the same standard library;
  // distributions may differ between libraries. Adding or removing a draw changes all later ones.
  std::mt19937 rng(20261231);
  const char* methods[] = {"cash", "card", "cliq", "mixed"};
  for (int round = 0; round < 6; ++round) {
    const std::int64_t cash_before = booked("1110");
    const std::string sid = open(std::uniform_int_distribution<int>(0, 100)(rng));
    std::vector<std::pair<std::string, int>> sold;
    const int n = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < n; ++i) {
      const int qty = std::uniform_int_distribution<int>(1, 4)(rng);
      Reply r = sell(sid, qty, methods[rng() % 4]);
      sold.emplace_back(r.body["id"], qty);
      // Picks a day from 2026-12-20 to 2026-12-28, so one session may spread over several business
      // days.
      if (rng() % 3 == 0) move_to_day(r.body["id"], "2026-12-2" + std::to_string(rng() % 9));
      // A sale is refunded at most once and by no more than its quantity, so the refund stays
      // within what was sold.
      if (rng() % 4 == 0) refund(sold.back().first, std::uniform_int_distribution<int>(1, qty)(rng));
    }
    Reply preview = get("pos/sessions/" + sid + "/close-preview");
    const double expected = preview.body["expected_cash"];
    const double opening = preview.body["opening_balance"];
    const double counted = expected + std::uniform_int_distribution<int>(-300, 300)(rng) / 1000.0;
    // The count may not be negative. With an opening of 0 and card sales only, expected is 0 and a
    // draw of -200 would give -0.2, so it is raised to 0.
    Reply closed = close(sid, std::max(0.0, counted));
    ASSERT_EQ(closed.status, 200);
    // Read from the reply and not from counted - expected, because the limit at zero may have
    // changed the count.
    const std::int64_t diff = std::llround(closed.body["difference"].get<double>() * 1000);
    const std::int64_t drawer_moves = std::llround((expected - opening) * 1000);
    // The opening balance is not part of the movement. With an opening of 20, cash sales of 3.50
    // and a count 0.200 short, the account must rise by 3500 - 200 = 3300 fils.
    EXPECT_EQ(booked("1110") - cash_before, drawer_moves + diff) << "round " << round;
    EXPECT_EQ(get("pos/sessions/" + sid + "/ledger").body["receipts_without_entry"], 0);
  }
  // After all rounds no session may be left waiting, or the year close would be held up.
  EXPECT_TRUE(ledger::pending_pos_sessions(db(), kDemoCompany, "2026-12-31").empty());
}

}  // namespace
}  // namespace kestrim::server
