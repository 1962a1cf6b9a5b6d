// The books: posting rules as tables, gap-free numbers under concurrent
// posts, revisions and their stale-edit guard, reversals, fiscal-year close
// and reopen, the period lock, opening balances, write permissions, amounts in
// words, and a fixed-seed property run over random sequences of all of them.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "companies/company_store.h"
#include "core/crypto.h"
#include "ledger/fiscal.h"
#include "ledger/journal.h"
#include "ledger/ledger.h"
#include "ledger/words.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::Reply;
using testing::TestServer;

constexpr const char* kCustomer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";

// Dating entries in the year before the current one gives the tests a complete past year to close,
// whatever day they run on. If today() starts with 2026, this is "2025".
std::string last_year() { return std::to_string(std::stoi(ledger::today().substr(0, 4)) - 1); }

// One server serves the whole suite, while each test works in a new company with its own chart.
// Queries and balances therefore have to be limited to company_, since the entries of earlier
// tests are still in the database.
class Books : public ::testing::Test {
 protected:
  // Runs once before the first test, so the server start and the owner's sign-in are paid for a
  // single time. The objects are held by plain static pointers and freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    owner_ = new std::string(server_->token_of("demo@kestrim.local"));
    owner_id_ = new std::string((*server_->db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'"))["id"]);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete owner_;
    delete owner_id_;
  }
  TestServer& s() { return *server_; }
  Db& db() { return s().db(); }

  // A company of its own for each test, with the default chart and the demo owner.
  void SetUp() override {
    // A new company id is what separates the tests: entry numbers, year locks and balances all
    // start afresh with it.
    company_ = uuid_v4();
    // The company and its customer are written in one transaction, so a failure leaves neither.
    // The customer's id is the company id plus "-c", which the posting rules test rebuilds to name
    // it.
    db().transaction([&] {
      insert_company(s().services(), NewCompany{company_, "دفاتر الاختبار", "Test books", "عمان"}, *owner_id_);
      db().run("INSERT INTO customers (id, company_id, name, created_at) VALUES (?, ?, 'عميل', ?)",
               {company_ + "-c", company_, std::string("2026-01-01T00:00:00Z")});
    });
  }

  // An empty token stands for the owner's, so a test passes one only when it wants to act as
  // somebody else.
  Reply call(const std::string& method, const std::string& rest, const std::optional<Json>& body = std::nullopt,
             const std::string& token = "") {
    return s().request(method, company_path(company_, rest), body, token.empty() ? *owner_ : token);
  }
  // A new id goes with each call, so two entries with the same content are two entries and never a
  // retry.
  Reply entry(const std::string& date, Json lines, const std::string& description = "قيد اختبار") {
    return call("POST", "journal-entries",
                Json{{"id", uuid_v4()}, {"entry_date", date}, {"description", description}, {"lines", std::move(lines)}});
  }
  // The account_id field carries the chart code here, not the id of the account row; the routes
  // accept it as it is.
  static Json dr(const std::string& account, double amount) { return Json{{"account_id", account}, {"debit", amount}}; }
  static Json cr(const std::string& account, double amount) { return Json{{"account_id", account}, {"credit", amount}}; }

  // In fils with debits positive: a debit of 100 dinars reads as 100'000 and the same credit as
  // -100'000. The code must exist in the company's chart, because the lookup is not checked.
  std::int64_t balance(const std::string& code) {
    auto a = ledger::account_by_code(db(), company_, code);
    return ledger::account_balance(db(), company_, a->id);
  }
  std::int64_t entry_count() {
    return db().scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ?", {company_}).value_or(0);
  }
  // Closes the year starting `start` at the previewed figures.
  Reply close(const std::string& start) {
    // The close must state the net income the user saw, so it is read from the preview just
    // before. A drawings target is sent only when there are drawings to move; the server refuses a
    // close that has drawings but no target.
    Reply preview = call("GET", "fiscal-years/close-preview?start=" + start);
    Json body{{"start", start}, {"expected_net", preview.body["net_income"]}};
    if (preview.body["drawings"].get<double>() != 0) body["drawings_target"] = "capital";
    return call("POST", "fiscal-years/close", body);
  }

  static TestServer* server_;
  static std::string* owner_;
  static std::string* owner_id_;
  std::string company_;
};

TestServer* Books::server_ = nullptr;
std::string* Books::owner_ = nullptr;
std::string* Books::owner_id_ = nullptr;

TEST_F(Books, PostingRulesRefuseWhatDoesNotBalanceToTheFilAndWriteNothing) {
  // The inactive account case below needs a postable account that has been switched off, so 1170
  // is deactivated for this company beforehand.
  db().run("UPDATE accounts SET is_active = 0 WHERE company_id = ? AND code = '1170'", {company_});
  const std::string customer = company_ + "-c";
  struct Case {
    const char* name;
    Json lines;
    int status;
    // An empty reason means that only the status is checked for that case. The smallest amount is
    // one fil, 0.001 dinar: 99.999 is a valid amount that is one fil short, while 99.9995 is not a
    // whole number of fils at all.
    std::string reason;
  } cases[] = {
      {"balanced", Json::array({dr("1110", 100), cr("4100", 100)}), 201, ""},
      {"three lines to the fil", Json::array({dr("1110", 116.001), cr("4100", 100), cr("2120", 16.001)}), 201, ""},
      {"one fil short", Json::array({dr("1110", 100), cr("4100", 99.999)}), 422, "JOURNAL_UNBALANCED"},
      {"a fraction of a fil", Json::array({dr("1110", 100), cr("4100", 99.9995)}), 422, ""},
      {"negative line", Json::array({dr("1110", -5), cr("4100", -5)}), 422, "JOURNAL_NEGATIVE_AMOUNT"},
      {"both sides on a line",
       Json::array({Json{{"account_id", "1110"}, {"debit", 5}, {"credit", 5}}, cr("4100", 0.001)}), 422,
       "JOURNAL_LINE_ONE_SIDE"},
      {"a single line", Json::array({dr("1110", 5)}), 422, "JOURNAL_TOO_FEW_LINES"},
      {"header account", Json::array({dr("1000", 5), cr("4100", 5)}), 422, "ACCOUNT_IS_HEADER"},
      {"inactive account", Json::array({dr("1170", 5), cr("4100", 5)}), 422, "ACCOUNT_INACTIVE"},
      {"unknown account", Json::array({dr("9999", 5), cr("4100", 5)}), 422, "ACCOUNT_NOT_FOUND"},
      {"customer account without its customer", Json::array({dr("1130", 5), cr("4100", 5)}), 422, "PARTY_REQUIRED"},
      {"customer account with its customer",
       Json::array({Json{{"account_id", "1130"}, {"debit", 5}, {"customer_id", customer}}, cr("4100", 5)}), 201, ""},
      {"supplier account without its supplier", Json::array({dr("5100", 5), cr("2110", 5)}), 422, "PARTY_REQUIRED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = entry_count();
    Reply r = entry(last_year() + "-05-05", c.lines);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
    if (!c.reason.empty()) EXPECT_EQ(r.body["reason"], c.reason) << r.body.dump();
    // Comparing the count around each request shows that a refused entry leaves no row behind, not
    // even a partly written one.
    EXPECT_EQ(entry_count(), before + (c.status == 201 ? 1 : 0));
  }
  // Two of the accepted cases debit 1110, with 100 and 116.001 dinars. The third accepted case
  // debits the customer account, so it does not appear in this sum.
  EXPECT_EQ(balance("1110"), 100'000 + 116'001);
}

TEST_F(Books, EntryNumbersStayGapFreePerYearUnderConcurrentPosts) {
  constexpr int kThreads = 6, kEach = 15;
  std::vector<std::thread> threads;
  // Each thread appends only to its own inner vector, and the outer one is sized before the
  // threads start, so no lock is needed.
  std::vector<std::vector<std::int64_t>> numbers(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // i = 0, 3, 6, 9 and 12 go to last year, the other ten to this year. With 6 threads that
      // makes 30 entries in one sequence and 60 in the other.
      for (int i = 0; i < kEach; ++i) {
        // Two years interleaved: each keeps its own sequence.
        const std::string date = (i % 3 == 0 ? last_year() : ledger::today().substr(0, 4)) + "-02-0" +
                                 std::to_string(1 + i % 7);
        Reply r = entry(date, Json::array({dr("1110", 1 + t), cr("4100", 1 + t)}));
        // Only this year's numbers are collected. Both sequences begin at 1, so mixing them in one
        // set would look like duplicates.
        if (r.status == 201 && i % 3 != 0) numbers[t].push_back(r.body["entry_number"]);
      }
    });
  // The threads must have finished before their vectors and the table are read.
  for (auto& th : threads) th.join();
  std::set<std::int64_t> seen;
  for (const auto& n : numbers) seen.insert(n.begin(), n.end());
  const auto per_year = db().rows(
      "SELECT number_year, COUNT(*) AS n, MIN(entry_number) AS lo, MAX(entry_number) AS hi FROM journal_entries "
      "WHERE company_id = ? GROUP BY number_year",
      {company_});
  ASSERT_EQ(per_year.size(), 2u);
  std::int64_t total = 0;
  for (const Json& y : per_year) {
    EXPECT_EQ(y["lo"], 1);
    // Starting at 1 and ending at the row count means that, say, 60 entries run from 1 to 60. A
    // skipped number would push the highest above the count.
    EXPECT_EQ(y["hi"], y["n"]) << "a gap or a duplicate in " << y["number_year"];
    total += y["n"].get<std::int64_t>();
  }
  EXPECT_EQ(total, kThreads * kEach);
  // The set drops repeated numbers, so a number handed to two requests would leave fewer than 60
  // here, as would a post that failed.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * 10));
}

TEST_F(Books, RevisionKeepsTheNumberAndAStaleOrEmptyEditIsRefused) {
  Reply made = entry(last_year() + "-04-01", Json::array({dr("5100", 10), cr("1110", 10)}));
  ASSERT_EQ(made.status, 201);
  const std::string id = made.body["entry_id"];
  // The entry is loaded first for its updated_at, the stamp an edit has to give back to prove it
  // was based on the current version.
  const Json loaded = call("GET", "journal-entries/" + id).body;
  ASSERT_TRUE(loaded["can_edit"].get<bool>());
  Json edit{{"entry_date", last_year() + "-04-02"},
            {"description", "قيد معدّل"},
            {"reason", "تصحيح المبلغ"},
            {"expected_updated_at", loaded["updated_at"]},
            {"lines", Json::array({dr("5100", 12.5), cr("1110", 12.5)})}};
  Reply ok = call("PATCH", "journal-entries/" + id, edit);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  EXPECT_EQ(ok.body["entry_number"], made.body["entry_number"]);
  EXPECT_EQ(ok.body["revision_no"], 1);
  // The revision replaces the old lines instead of adding to them: 12.5 out of 1110, not 10 +
  // 12.5.
  EXPECT_EQ(balance("1110"), -12'500);

  // The same body again carries the old stamp: someone else's edit won.
  Reply stale = call("PATCH", "journal-entries/" + id, edit);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["code"], "invalid_state");
  EXPECT_EQ(stale.body["reason"], "JOURNAL_EDIT_STALE");

  // With the current stamp the request passes the stale check and reaches the next rule: an edit
  // that changes nothing is refused, so it cannot fill the history with empty revisions.
  edit["expected_updated_at"] = ok.body["updated_at"];
  Reply same = call("PATCH", "journal-entries/" + id, edit);
  EXPECT_EQ(same.status, 409);
  EXPECT_EQ(same.body["reason"], "JOURNAL_EDIT_NO_CHANGE");

  Reply history = call("GET", "journal-entries/" + id + "/revisions");
  // Of the three PATCH requests only the accepted one left a revision.
  ASSERT_EQ(history.body["data"].size(), 1u);
  EXPECT_EQ(history.body["data"][0]["reason"], "تصحيح المبلغ");
  EXPECT_EQ(balance("1110"), -12'500);
}

TEST_F(Books, ReversalMirrorsTheEntryOnceAndAutomaticEntriesAreNotEdited) {
  Reply made = entry(last_year() + "-04-01", Json::array({dr("5100", 7.25), cr("1120", 7.25)}));
  const std::string id = made.body["entry_id"];
  // The body names no date, and the mirror entry is dated today even though the original lies in
  // last year.
  Reply rev = call("POST", "journal-entries/" + id + "/reverse", Json::object());
  ASSERT_EQ(rev.status, 200) << rev.body.dump();
  EXPECT_EQ(balance("5100"), 0);
  EXPECT_EQ(balance("1120"), 0);
  EXPECT_EQ(call("GET", "journal-entries/" + id).body["status"], "reversed");
  const Json mirror = call("GET", "journal-entries/" + rev.body["entry_id"].get<std::string>()).body;
  EXPECT_EQ(mirror["entry_date"], ledger::today());
  // The lines keep their order with the sides exchanged, so the first one, a debit of 7.25 to
  // 5100, comes back as a credit.
  EXPECT_EQ(mirror["lines"][0]["credit"], 7.25);
  // An entry is reversed once at most, and the mirror entry cannot be reversed in turn.
  EXPECT_EQ(call("POST", "journal-entries/" + id + "/reverse", Json::object()).status, 409);
  EXPECT_EQ(call("POST", "journal-entries/" + rev.body["entry_id"].get<std::string>() + "/reverse", Json::object()).status,
            409);

  // An automatic entry is corrected from its document, never here.
  ledger::EntryDraft d;
  d.company_id = company_;
  d.entry_date = last_year() + "-04-03";
  d.description = "فاتورة";
  d.source_type = "invoice";
  d.lines = {ledger::debit_code("1110", 1000), ledger::credit_code("4100", 1000)};
  // post_entry is run inside a transaction opened by the caller, and the id it returns is used to
  // try the same routes as for a manual entry.
  auto posted = db().transaction([&] { return ledger::post_entry(db(), d); });
  ASSERT_TRUE(posted);
  const Json autoe = call("GET", "journal-entries/" + posted->id).body;
  EXPECT_FALSE(autoe["can_edit"].get<bool>());
  EXPECT_EQ(call("POST", "journal-entries/" + posted->id + "/reverse", Json::object()).status, 409);
}

TEST_F(Books, ClosingAYearCarriesTheResultAndLocksThroughItsLastDay) {
  const std::string y = last_year();
  entry(y + "-03-01", Json::array({dr("1110", 500), cr("4100", 500)}));
  entry(y + "-03-02", Json::array({dr("5100", 120), cr("1110", 120)}));
  // Drawings are not an expense. They stay out of the net income, 500 - 120 = 380, and the preview
  // reports them as a separate 30.
  entry(y + "-03-03", Json::array({dr("3300", 30), cr("1110", 30)}));

  Reply preview = call("GET", "fiscal-years/close-preview?start=" + y + "-01-01");
  EXPECT_EQ(preview.body["net_income"], 380);
  EXPECT_EQ(preview.body["drawings"], 30);
  // The preview says 380, so 379 stands for a user who confirmed figures that have changed since.
  // The close is refused and has to be confirmed again with the new ones.
  Reply wrong = call("POST", "fiscal-years/close", Json{{"start", y + "-01-01"}, {"expected_net", 379}, {"drawings_target", "capital"}});
  EXPECT_EQ(wrong.status, 409);
  EXPECT_EQ(wrong.body["reason"], "figures_changed");
  // The net is right this time, but 30 of drawings have no account named to receive them.
  Reply no_target = call("POST", "fiscal-years/close", Json{{"start", y + "-01-01"}, {"expected_net", 380}});
  EXPECT_EQ(no_target.status, 422);

  Reply closed = close(y + "-01-01");
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  EXPECT_FALSE(closed.body["already_saved"].get<bool>());
  // Closing again is answered as a repeat instead of an error, and the balances below show that
  // the result was carried only once.
  EXPECT_EQ(close(y + "-01-01").body["already_saved"], true);
  // Revenue, expense and drawings accounts all end at zero. The profit of 380 becomes a credit in
  // 3400, while the 30 of drawings lower the capital in 3100 and so show as a debit.
  EXPECT_EQ(balance("4100"), 0);
  EXPECT_EQ(balance("5100"), 0);
  EXPECT_EQ(balance("3300"), 0);
  EXPECT_EQ(balance("3400"), -380'000);
  EXPECT_EQ(balance("3100"), 30'000);

  // The last day of the closed year, a day in its middle and the first day after it: the lock
  // includes December 31 and ends there.
  struct Date {
    std::string date;
    bool locked;
  } dates[] = {{y + "-12-31", true}, {y + "-06-30", true}, {ledger::today().substr(0, 4) + "-01-01", false}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.date);
    Reply lock = call("GET", "period-lock?dates=" + d.date);
    EXPECT_EQ(lock.body["locked"], d.locked);
    EXPECT_EQ(lock.body["closed_through"], y + "-12-31");
    // The unlocked date really posts one dinar to 4100, which turns up again in the balance after
    // the reopening.
    Reply posted = entry(d.date, Json::array({dr("1110", 1), cr("4100", 1)}));
    EXPECT_EQ(posted.status, d.locked ? 422 : 201);
    if (d.locked) {
      EXPECT_EQ(posted.body["code"], "PERIOD_LOCKED");
      // The message writes dates day first, so the ISO date is cut into pieces: for the -06-30
      // case it starts with 30/06 and the closed year.
      EXPECT_EQ(posted.body["detail_ar"], "التاريخ " + d.date.substr(8, 2) + "/" + d.date.substr(5, 2) + "/" + y +
                                              " داخل سنة مالية مقفلة (الدفاتر مقفلة حتى 31/12/" + y +
                                              "). اختر تاريخاً بعدها، أو اطلب من المالك إعادة فتح السنة.");
    }
  }
  // Several dates may be asked about together, and one locked date among them is enough for a
  // locked answer.
  Reply two = call("GET", "period-lock?dates=" + ledger::today() + "," + y + "-12-31");
  EXPECT_EQ(two.body["locked"], true);

  Reply reopen = call("POST", "fiscal-years/reopen", Json{{"start", y + "-01-01"}, {"reason", "تصحيح قيد"}});
  ASSERT_EQ(reopen.status, 200) << reopen.body.dump();
  // Reopening takes the closing entry back, so the 500 of revenue returns to 4100: 500'000 + 1'000
  // fils, as a credit.
  EXPECT_EQ(balance("4100"), -501'000);  // with the day posted after the lock
  EXPECT_EQ(balance("3400"), 0);
  EXPECT_EQ(call("GET", "period-lock?dates=" + y + "-06-30").body["locked"], false);
  const Json years = call("GET", "fiscal-years").body;
  bool reopened = false;
  // The list may hold other years as well, so the test looks for the one with this start and the
  // status reopened.
  for (const Json& fy : years["years"]) reopened = reopened || (fy["start"] == y + "-01-01" && fy["status"] == "reopened");
  EXPECT_TRUE(reopened);
}

TEST_F(Books, AYearWithUnpostedTillSalesIsNotClosed) {
  const std::string y = last_year();
  entry(y + "-03-01", Json::array({dr("1110", 5), cr("4100", 5)}));
  // The session and its sale are written straight to the tables: an open till session with one
  // cash sale of 1000 fils on December 30, inside the year to be closed.
  const std::string session = uuid_v4();
  db().run("INSERT INTO pos_sessions (id, company_id, session_number, user_id, cashier_name, terminal_name, "
           "opening_fils, status, opened_at) VALUES (?, ?, 7, ?, 'كاشير', 'الكاشير 1', 0, 'open', ?)",
           {session, company_, *owner_id_, y + "-12-30T08:00:00Z"});
  db().run("INSERT INTO pos_transactions (id, company_id, session_id, seq, receipt_number, transaction_type, "
           "customer_name, payment_method, subtotal_fils, discount_fils, tax_fils, total_fils, cash_received_fils, "
           "change_fils, card_fils, cliq_fils, created_by, created_at, business_date) "
           "VALUES (?, ?, ?, 1, 'R-1', 'sale', 'نقدي', 'cash', 1000, 0, 0, 1000, 1000, 0, 0, 0, ?, ?, ?)",
           {uuid_v4(), company_, session, *owner_id_, y + "-12-30T09:00:00Z", y + "-12-30"});
  Reply r = close(y + "-01-01");
  EXPECT_EQ(r.status, 409);
  // The answer lists the sessions that stand in the way, so the user can be told which till to
  // settle before trying again.
  EXPECT_EQ(r.body["reason"], "pos_session_pending");
  ASSERT_EQ(r.body["pending_pos_sessions"].size(), 1u);
  EXPECT_EQ(r.body["pending_pos_sessions"][0]["session_number"], 7);
  // The refused close must not leave a lock behind either; no closed-through date exists for the
  // company.
  EXPECT_FALSE(ledger::closed_through(db(), company_));
  // The cash box's ledger tells of the sale waiting for its session.
  const Json treasury = call("GET", "treasury-accounts").body;
  ASSERT_EQ(treasury["data"].size(), 2u) << treasury.dump();
  for (const Json& a : treasury["data"])
    if (a["code"] == "1110") EXPECT_EQ(a["unposted_open_sessions"], 1) << treasury.dump();
}

TEST_F(Books, OpeningBalancesGoAgainst3200AndACancelInALockedPeriodIsDatedToday) {
  const std::string y = last_year();
  Reply ob = call("POST", "opening-balances/entries",
                  Json{{"id", uuid_v4()}, {"account_code", "1120"}, {"amount", 2500}, {"side", "debit"},
                       {"entry_date", y + "-01-01"}, {"description", ""}});
  ASSERT_EQ(ob.status, 201) << ob.body.dump();
  EXPECT_EQ(balance("1120"), 2'500'000);
  EXPECT_EQ(balance("3200"), -2'500'000);
  // 3200 is the other side of each opening balance and cannot face itself. 1130 needs a customer
  // on its lines, and 4100 is a revenue account.
  for (const char* refused : {"3200", "1130", "4100"})
    EXPECT_EQ(call("POST", "opening-balances/entries",
                   Json{{"id", uuid_v4()}, {"account_code", refused}, {"amount", 1}, {"side", "debit"},
                        {"entry_date", y + "-01-01"}})
                  .status,
              422)
        << refused;
  // The company has no revenue, expense or drawings, so this closes at a net of 0. What matters is
  // the lock it puts over the date of the opening balance.
  ASSERT_EQ(close(y + "-01-01").status, 200);
  Reply cancel = call("POST", "opening-balances/entries/" + ob.body["entry_id"].get<std::string>() + "/cancel",
                      Json{{"reason", "رصيد مكرر"}});
  ASSERT_EQ(cancel.status, 200) << cancel.body.dump();
  // The original date is locked now, so the cancelling entry takes today's date instead of being
  // refused or written into the closed year.
  EXPECT_EQ(cancel.body["entry_date"], ledger::today());
  EXPECT_EQ(balance("1120"), 0);
  const Json listed = call("GET", "opening-balances").body;
  // A cancelled opening balance stays in the list with its mark and date; it is not removed.
  ASSERT_EQ(listed["entries"].size(), 1u);
  EXPECT_EQ(listed["entries"][0]["cancelled"], true);
  EXPECT_EQ(listed["entries"][0]["cancelled_on"], ledger::today());
}

TEST_F(Books, YearEndStockAdjustmentBooksTheDifferenceOnTheLastDay) {
  const std::string y = last_year();
  entry(y + "-02-01", Json::array({dr("1140", 900), cr("1120", 900)}));
  // In this mode one closing value is given for the whole stock. The books hold 900, so 750.5 -
  // 900 = -149.5 has to leave 1140 and become a cost in 5200.
  Reply r = call("POST", "fiscal-years/inventory-adjustment",
                 Json{{"id", uuid_v4()}, {"start", y + "-01-01"}, {"mode", "total"}, {"ending_value", 750.5}});
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["book_value"], 900);
  EXPECT_EQ(r.body["diff"], -149.5);
  EXPECT_EQ(balance("1140"), 750'500);
  EXPECT_EQ(balance("5200"), 149'500);
  // The request gives only the start of the year; the entry date of December 31 is derived from
  // it.
  EXPECT_EQ(call("GET", "journal-entries/" + r.body["entry_id"].get<std::string>()).body["entry_date"], y + "-12-31");
}

TEST_F(Books, AccountLedgerRunsFromTheOpeningBalance) {
  const std::string y = last_year();
  entry(y + "-01-10", Json::array({dr("1110", 100), cr("4100", 100)}));
  entry(y + "-02-10", Json::array({dr("5100", 30), cr("1110", 30)}));
  entry(y + "-03-10", Json::array({dr("1110", 5), cr("4100", 5)}));
  // The January entry lies before the range, so it appears as the opening 100 and not as a line.
  // The lines then run 100 - 30 = 70 and 70 + 5 = 75.
  const Json l = call("GET", "accounts/1110/ledger?from=" + y + "-02-01&to=" + y + "-12-31").body;
  EXPECT_EQ(l["opening_balance"], 100);
  EXPECT_EQ(l["total_debit"], 5);
  EXPECT_EQ(l["total_credit"], 30);
  EXPECT_EQ(l["closing_balance"], 75);
  ASSERT_EQ(l["lines"].size(), 2u);
  EXPECT_EQ(l["lines"][0]["running_balance"], 70);
  EXPECT_EQ(l["lines"][1]["running_balance"], 75);
}

TEST_F(Books, AccountLedgerListsLinesInJournalOrderWithTheirTextsIntact) {
  const std::string y = last_year();
  // Entered out of order: the later-dated entry first, and within it the larger
  // line first, so neither entry numbers nor amounts alone give the order.
  Reply a = entry(y + "-03-05",
                  Json::array({Json{{"account_id", "1110"}, {"debit", 10}, {"description", "سطر \"أ\"\tو\\ب"}},
                               dr("1110", 5), cr("4100", 15)}),
                  "قيد أ");
  Reply b = entry(y + "-03-04", Json::array({dr("1110", 1), cr("4100", 1)}), "قيد ب");
  Reply c = entry(y + "-03-05", Json::array({dr("5100", 3), cr("1110", 3)}), "قيد ج");
  // The ids and numbers in these replies are compared further down, so all three posts must have
  // succeeded first.
  for (const Reply* r : {&a, &b, &c}) ASSERT_EQ(r->status, 201) << r->body.dump();
  // Texts the forms never send, written straight into the books: a control
  // character and a byte that is not UTF-8.
  db().run("UPDATE journal_entries SET description = ? WHERE id = ?",
           {std::string("ج\x01 <\xff>"), c.body["id"].get<std::string>()});
  const Json l = call("GET", "accounts/1110/ledger?from=" + y + "-03-01&to=" + y + "-03-31").body;
  ASSERT_EQ(l["lines"].size(), 4u) << l.dump();
  struct Want {
    const Reply* entry;
    // A line without a text of its own is expected as null, not as an empty string and not as a
    // copy of the entry's text.
    Json description;
    const char* entry_description;
    double debit, credit, running;
  } want[] = {
      {&b, nullptr, "قيد ب", 1, 0, 1},
      {&a, "سطر \"أ\"\tو\\ب", "قيد أ", 10, 0, 11},
      {&a, nullptr, "قيد أ", 5, 0, 16},
      {&c, nullptr, "ج\u0001 <\uFFFD>", 0, 3, 13},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Json& line = l["lines"][i];
    EXPECT_EQ(line["entry_id"], want[i].entry->body["id"]);
    EXPECT_EQ(line["entry_number"], want[i].entry->body["entry_number"]);
    // Only b has the earlier date; a and c share one day and are told apart by their numbers.
    EXPECT_EQ(line["entry_date"], want[i].entry == &b ? y + "-03-04" : y + "-03-05");
    EXPECT_EQ(line["description"], want[i].description);
    EXPECT_EQ(line["entry_description"], want[i].entry_description);
    EXPECT_EQ(line["source_type"], "manual");
    EXPECT_EQ(line["debit"], want[i].debit);
    EXPECT_EQ(line["credit"], want[i].credit);
    EXPECT_EQ(line["running_balance"], want[i].running);
  }
  EXPECT_EQ(l["closing_balance"], 13);
}

TEST_F(Books, AccountLedgerWritesAmountsAsExactDinars) {
  const std::string y = last_year();
  // Thousandths, tenths and whole dinars, a negative running balance and a large one.
  entry(y + "-05-01", Json::array({dr("5100", 0.001), cr("1110", 0.001)}));
  entry(y + "-05-02", Json::array({dr("1110", 1234.5), cr("4100", 1234.5)}));
  entry(y + "-05-03", Json::array({dr("5100", 1234.55), cr("1110", 1234.55)}));
  entry(y + "-05-04", Json::array({dr("1110", 98765432109.876), cr("4100", 98765432109.876)}));
  const Json l = call("GET", "accounts/1110/ledger?from=" + y + "-05-01&to=" + y + "-05-31").body;
  ASSERT_EQ(l["lines"].size(), 4u) << l.dump();
  // In fils: -1, then -1 + 1'234'500 = 1'234'499, then less 1'234'550 = -51, then plus
  // 98'765'432'109'876 = 98'765'432'109'825. The comparison is exact, without a tolerance, so a
  // small error from adding up doubles would fail it.
  const double running[] = {-0.001, 1234.499, -0.051, 98765432109.825};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(l["lines"][i]["running_balance"], running[i]) << i;
  EXPECT_EQ(l["lines"][2]["credit"], 1234.55);
  // The side a line does not use is written as 0, not left out.
  EXPECT_EQ(l["lines"][0]["debit"], 0);
}

TEST_F(Books, OnlyRolesThatKeepTheBooksWrite) {
  const std::string viewer = s().token_of("viewer@kestrim.local");
  const std::string cashier = s().token_of("cashier@kestrim.local");
  const Json body{{"id", uuid_v4()}, {"entry_date", ledger::today()}, {"description", "قيد"},
                  {"lines", Json::array({dr("1110", 1), cr("4100", 1)})}};
  // These requests go to the demo company, because the company made in SetUp was given only the
  // owner as a member.
  auto demo = [&](const std::string& method, const std::string& rest, const std::optional<Json>& b, const std::string& t) {
    return s().request(method, company_path(kDemoCompany, rest), b, t);
  };
  // The viewer can read the reports, so the refusals below come from a missing right to write and
  // not from a bad token.
  EXPECT_EQ(demo("GET", "reports/trial-balance", std::nullopt, viewer).status, 200);
  for (const std::string& token : {viewer, cashier}) {
    EXPECT_EQ(demo("POST", "journal-entries", body, token).status, 403);
    EXPECT_EQ(demo("POST", "accounts", Json{{"id", uuid_v4()}, {"code", "5999"}, {"name", "س"}, {"account_type", "expense"},
                                           {"parent_id", "5000"}, {"is_header", false}},
                   token)
                  .status,
              403);
    // The role is checked before the figures: a net of 0 that may not match is still answered with
    // 403, not 409.
    EXPECT_EQ(demo("POST", "fiscal-years/close", Json{{"start", last_year() + "-01-01"}, {"expected_net", 0}}, token).status,
              403);
  }
  // Every dated form may ask about the lock.
  EXPECT_EQ(demo("GET", "period-lock?dates=" + ledger::today(), std::nullopt, cashier).status, 200);
}

TEST(BooksWords, AmountsInArabicWords) {
  struct Case {
    // The amount in the smallest unit of its currency: 1000 to the dinar but 100 to the dollar or
    // shekel, so 1050 is 10.50 USD. The unknown code in the table is divided by 1000, as 5000
    // reads as five.
    std::int64_t minor;
    const char* currency;
    const char* want;
  } cases[] = {
      {1'234'500, "JOD", "فقط ألف ومئتان وأربعة وثلاثون دينار أردني وخمسمئة فلس لا غير"},
      {250, "JOD", "فقط مئتان وخمسون فلس لا غير"},
      {200'000'000, "JOD", "فقط مئتا ألف دينار أردني لا غير"},
      {3'000'000'000, "JOD", "فقط ثلاثة ملايين دينار أردني لا غير"},
      {0, "JOD", "فقط صفر دينار أردني لا غير"},
      {11'000'000, "JOD", "فقط أحد عشر ألف دينار أردني لا غير"},
      {2'001'000, "JOD", "فقط ألفان وواحد دينار أردني لا غير"},
      {1050, "USD", "فقط عشرة دولار أمريكي وخمسون سنت لا غير"},
      {1050, "ILS", "فقط عشرة شيكل و50/100 شيكل لا غير"},
      // An unknown code is named as given, never as dinars.
      {5000, "XYZ", "فقط خمسة XYZ لا غير"},
      {1'000'000'000'000'000, "JOD", "فقط تريليون دينار أردني لا غير"},
      {5'000'000'000'000'000, "JOD", "فقط خمسة تريليونات دينار أردني لا غير"},
      {1'000'000'000'000'000'000, "JOD", "فقط ألف تريليون دينار أردني لا غير"},
  };
  // The cases cover what a simple number speller gets wrong: zero, an amount below one dinar, the
  // dual and plural forms, and values near the top of the 64-bit range, where 10^18 fils are a
  // thousand trillion dinars.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(ledger::amount_in_words(c.minor, c.currency), c.want);
  }
}

// Random manual entries, reversals, opening balances and a year close keep
// every entry balanced, the trial balance at zero difference and every
// account's balance equal to the sum of its lines.
TEST_F(Books, PropertyRandomBooksStayBalanced) {
  // A fixed seed repeats the same run, so a failure can be reproduced with the same standard
  // library. Another library may map the numbers differently, since the distribution's algorithm
  // is not prescribed.
  std::mt19937 rng(20260115);
  // 1130 and 2110 are left out because their lines need a customer or supplier. 3200 and 3400 are
  // not drawn either, but the model still tracks what opening balances and the close put there.
  const std::vector<std::string> accounts = {"1110", "1120", "1140", "1160", "2120", "3100", "3300",
                                             "4100", "4300", "5100", "5200", "5300"};
  const std::string y = last_year();
  std::map<std::string, std::int64_t> expected;  // account -> debit positive, fils
  std::map<std::string, std::int64_t> in_year;   // the part dated inside the year to close
  // The model keeps its own books next to the server's: each accepted request is repeated here as
  // signed fils and compared at the end.
  auto book = [&](const std::string& account, std::int64_t fils, bool inside) {
    expected[account] += fils;
    if (inside) in_year[account] += fils;
  };
  std::vector<std::string> posted;
  // Returns an index from 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value;
  // the reversal branch therefore checks that something has been posted.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  bool closed = false;
  for (int step = 0; step < 120; ++step) {
    // 0 to 5 post an entry, 6 and 7 reverse one, 8 adds an opening balance and 9 closes the year
    // once step 60 is past. With nothing posted yet, 6 and 7 fall through to the opening balance.
    const int action = static_cast<int>(pick(10));
    // Months 01 to 09 and days 10 to 19, which exist in any year. Once the year is closed the
    // dates move to the current one, because the old ones would be refused as locked.
    const std::string date = (closed ? ledger::today().substr(0, 4) : y) + "-0" + std::to_string(1 + pick(9)) + "-1" +
                             std::to_string(pick(10));
    const bool inside = !closed;
    if (action < 6) {
      Json lines = Json::array();
      std::int64_t sum = 0;
      // One to three debits and a single credit for their sum, so the entry balances by
      // construction. The credit may hit an account that was also debited; the model just adds
      // both.
      const std::size_t n = 1 + pick(3);
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t fils = 1 + static_cast<std::int64_t>(pick(5'000'000));
        const std::string a = accounts[pick(accounts.size())];
        // Fils become dinars for the request. The server has to arrive at the same whole fils
        // again, or the final comparison fails.
        lines.push_back(dr(a, static_cast<double>(fils) / 1000.0));
        book(a, fils, inside);
        sum += fils;
      }
      const std::string a = accounts[pick(accounts.size())];
      lines.push_back(cr(a, static_cast<double>(sum) / 1000.0));
      book(a, -sum, inside);
      Reply r = entry(date, lines);
      ASSERT_EQ(r.status, 201) << r.body.dump();
      posted.push_back(r.body["entry_id"]);
    } else if (action < 8 && !posted.empty()) {
      const std::string id = posted[pick(posted.size())];
      // Loaded before the reversal, since afterwards the status would always be reversed. The
      // state read here decides which answer is right for the request that follows.
      const Json e = call("GET", "journal-entries/" + id).body;
      Reply r = call("POST", "journal-entries/" + id + "/reverse", Json::object());
      // posted keeps ids that are already reversed, so the same entry can be drawn again. Those
      // draws test the refusal, and the model stays as it is.
      if (e["status"] == "reversed" || !e["can_reverse"].get<bool>()) {
        EXPECT_EQ(r.status, 409);
        continue;
      }
      ASSERT_EQ(r.status, 200) << r.body.dump();
      // Reversals are dated today, after the year to close.
      for (const Json& l : e["lines"])
        book(l["account_code"],
             std::llround(l["credit"].get<double>() * 1000) - std::llround(l["debit"].get<double>() * 1000), false);
    } else if (action < 9 && !closed) {
      const std::string a = std::vector<std::string>{"1110", "1120", "3100"}[pick(3)];
      const std::int64_t fils = 1 + static_cast<std::int64_t>(pick(900'000));
      const bool debit = pick(2) == 0;
      Reply r = call("POST", "opening-balances/entries",
                     Json{{"id", uuid_v4()}, {"account_code", a}, {"amount", static_cast<double>(fils) / 1000.0},
                          {"side", debit ? "debit" : "credit"}, {"entry_date", date}});
      ASSERT_EQ(r.status, 201) << r.body.dump();
      // This branch runs only while the year is open, so both sides belong to the part that the
      // close will look at.
      book(a, debit ? fils : -fils, true);
      book("3200", debit ? -fils : fils, true);
    } else if (!closed && step > 60) {
      // The year close zeroes the year's revenue, expense and drawings into equity.
      Reply r = close(y + "-01-01");
      ASSERT_EQ(r.status, 200) << r.body.dump();
      closed = true;
      std::int64_t net = 0;
      // Only amounts dated inside the year are closed. Reversals dated today are missing from
      // in_year, so they remain in the revenue and expense accounts after the close.
      for (const auto& [code, b] : std::map<std::string, std::int64_t>(in_year)) {
        const auto acc = ledger::account_by_code(db(), company_, code);
        if (acc->type == "revenue" || acc->type == "expense") {
          // Credits are negative in the model, so subtracting turns revenue into profit: -500 of
          // revenue and 120 of expense give 500 - 120 = 380. Booking -b then empties the account.
          net -= b;
          book(code, -b, false);
        }
      }
      // A profit is a credit, hence the minus. The drawings move to 3100 because close() names
      // capital as their target; an account that was never used gives 0 from the map.
      book("3400", -net, false);
      book("3100", in_year["3300"], false);
      book("3300", -in_year["3300"], false);
    }
  }
  // The close depends on drawing a 9 after step 60. A new seed, or one more or fewer call to pick,
  // changes the sequence and may need another look here.
  ASSERT_TRUE(closed);
  // Every entry balances; every balance is the sum of its lines and the model's.
  EXPECT_EQ(db().scalar_int("SELECT COUNT(*) FROM (SELECT entry_id FROM journal_lines WHERE company_id = ? "
                            "GROUP BY entry_id HAVING SUM(debit_fils) <> SUM(credit_fils)) AS t",
                            {company_})
                .value_or(-1),
            0);
  // Inactive accounts are asked for too, so a balance on one of them could not go unnoticed.
  const Json chart = call("GET", "accounts?active=all").body;
  for (const Json& a : chart["data"]) {
    // Entries cannot be posted to header accounts, so the model has no figure of its own for them.
    if (a["is_header"].get<bool>()) continue;
    const std::string code = a["code"];
    SCOPED_TRACE(code);
    // The reply is in dinars, so it is rounded back to whole fils. An account the model never
    // touched yields 0, which also catches amounts the server put in an unexpected place.
    EXPECT_EQ(std::llround(a["current_balance"].get<double>() * 1000), expected[code]);
  }
  const Json tb = call("GET", "reports/trial-balance").body;
  EXPECT_EQ(tb["total_debit"], tb["total_credit"]);
}

}  // namespace
}  // namespace kestrim::server
