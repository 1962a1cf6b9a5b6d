// E-invoicing: the UBL document of each kind checked by xmllint against the
// official schema and field by field, the checks the system applies, the
// meaning of each kind of answer, and issue/resend through the simulator
// (accepted, rejected, no answer with the guarded retry, 429, 5xx, refused
// credentials, credit notes on an accepted original).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/clock.h"
#include "core/crypto.h"
#include "einvoicing/einvoicing.h"
#include "einvoicing/exchange.h"
#include "einvoicing/ubl.h"
#include "einvoicing/ubl_check.h"
#include "sales/invoices.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using namespace einvoicing;
using testing::kDemoCompany;
using testing::TempDir;
using testing::Reply;
using testing::TestServer;

// Builds a document whose figures are fixed by hand in fils, so the tests can expect exact
// results: the first line nets 20000 - 2000 = 18000 with 16 % tax of 2880, the second adds 4500
// untaxed, and 22500 + 2880 gives 25380. With taxpayer '1' the line taxes are zeroed and the total
// is 22500.
UblDocument sample(DocKind kind, bool cash, char taxpayer = '2') {
  UblDocument d;
  d.kind = kind;
  d.number = kind == DocKind::Invoice ? "INV-2026-000001" : kind == DocKind::CreditNote ? "CN-2026-000001" : "DN-2026-000001";
  d.uuid = "3f2c9d1e-8a7b-4c6d-9e0f-1a2b3c4d5e6f";
  d.issue_date = "2026-03-10";
  d.icv = 7;
  d.cash = cash;
  d.taxpayer = taxpayer;
  d.income_source_sequence = "1234567";
  d.seller = {"شركة الاختبار & أولاده", "123456789"};
  d.buyer.name = "عميل <مهم>";
  d.buyer.tax_number = "987654321";
  // 2 × 10.000 less 2.000 at 16 %, 1 × 4.500 at 0 %.
  d.lines.push_back({"بند أول", 2, 10, 20000, 2000, 18000, 16, 2880});
  d.lines.push_back({"بند ثانٍ", 1, 4.5, 4500, 0, 4500, 0, 0});
  if (taxpayer == '1')
    for (auto& l : d.lines) l.tax = 0;
  if (kind != DocKind::Invoice) {
    d.original = UblReference{"INV-2026-000001", "11111111-2222-4333-8444-555555555555", 30000};
    d.reason = "مرتجع";
  }
  return d;
}

// Writes the document to a temporary file and returns the status of the xmllint command, which is
// 0 only when the file is valid. A missing tool or schema also gives a non-zero status. Notes are
// held against the Invoice schema too, because they are told apart by type code and not by another
// root element.
int xmllint_valid(const std::string& xml) {
  TempDir dir;
  const std::string file = dir.file("doc.xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint opens it. A named stream could still hold buffered text when the command
  // runs.
  std::ofstream(file) << xml;
  const std::string cmd = "xmllint --noout --nonet --schema '" + ubl_schema_dir() + "/maindoc/UBL-Invoice-2.1.xsd' '" +
                          file + "' >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(EInvoicingXml, EachKindIsValidUblWithItsCodesCounterAndReference) {
  struct Case {
    const char* what;
    UblDocument doc;
    const char* type_code;
    const char* type_name;
    std::int64_t total;
  } cases[] = {
      {"invoice on account", sample(DocKind::Invoice, false), "388", "022", 25380},
      {"cash invoice", sample(DocKind::Invoice, true), "388", "012", 25380},
      {"debit note", sample(DocKind::DebitNote, false), "383", "022", 25380},
      {"credit note", sample(DocKind::CreditNote, true), "381", "012", 25380},
      {"income-tax-only seller", sample(DocKind::Invoice, true, '1'), "388", "011", 22500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = build_ubl(c.doc);
    EXPECT_EQ(xmllint_valid(xml), 0) << xml;
    auto checked = check_ubl(xml);
    ASSERT_TRUE(checked.has_value()) << checked.error()[0].message;
    EXPECT_EQ(checked->type_code, c.type_code);
    EXPECT_EQ(checked->type_name, c.type_name);
    EXPECT_EQ(checked->uuid, c.doc.uuid);
    EXPECT_EQ(checked->number, c.doc.number);
    EXPECT_EQ(checked->total, c.total);
    EXPECT_NE(xml.find("<cbc:ID>ICV</cbc:ID><cbc:UUID>7</cbc:UUID>"), std::string::npos);
    EXPECT_NE(xml.find("شركة الاختبار &amp; أولاده"), std::string::npos);  // escaped, never raw
    EXPECT_NE(xml.find("عميل &lt;مهم&gt;"), std::string::npos);
    // Kinds other than an invoice carry a reference. The original's total is written as dinars in
    // the description, 30000 fils becoming 30.000, and check_ubl turns it back into fils.
    if (c.doc.original) {
      EXPECT_EQ(checked->original_uuid, c.doc.original->uuid);
      EXPECT_EQ(checked->original_total, 30000);
      EXPECT_NE(xml.find("<cbc:DocumentDescription>30.000</cbc:DocumentDescription>"), std::string::npos);
    } else {
      EXPECT_FALSE(checked->original_uuid.has_value());
    }
  }
}

// Starts from a document that passes and spoils one thing per case, so the expected code can be
// put down to that change alone.
TEST(EInvoicingXml, TheSystemsChecksRefuseWhatDoesNotAddUp) {
  const std::string good = build_ubl(sample(DocKind::Invoice, false));
  // Works on its own copy of the text and changes only the first match. A text that is not found
  // fails the test, otherwise a change in the builder's output would leave the document intact and
  // the case would no longer test what its name says.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  UblDocument no_ref = sample(DocKind::CreditNote, false);
  no_ref.original.reset();
  UblDocument bad_tax = sample(DocKind::Invoice, false);
  bad_tax.lines[0].tax += 1;  // one fil off
  struct Case {
    const char* what;
    std::string xml;
    const char* code;
  } cases[] = {
      {"not XML", "<Invoice", "XML"},
      {"out of schema order", "", "XSD"},  // made below
      {"line tax one fil off", build_ubl(bad_tax), "TAX"},
      {"payable not the total", replace(good, "<cbc:PayableAmount currencyID=\"JOD\">25.380", "<cbc:PayableAmount currencyID=\"JOD\">25.381"), "TOTALS"},
      {"credit note without its original", build_ubl(no_ref), "TYPE"},
      {"unknown type name", replace(good, "name=\"022\"", "name=\"092\""), "TYPE"},
      {"line amount not quantity × price", replace(good, "<cbc:LineExtensionAmount currencyID=\"JOD\">4.500", "<cbc:LineExtensionAmount currencyID=\"JOD\">4.000"), "TOTALS"},
  };
  // Schema order: the UUID after the issue date is not UBL.
  cases[1].xml = replace(replace(good, "<cbc:UUID>3f2c9d1e-8a7b-4c6d-9e0f-1a2b3c4d5e6f</cbc:UUID>", ""),
                         "<cbc:InvoiceTypeCode", "<cbc:UUID>3f2c9d1e-8a7b-4c6d-9e0f-1a2b3c4d5e6f</cbc:UUID><cbc:InvoiceTypeCode");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto checked = check_ubl(c.xml);
    ASSERT_FALSE(checked.has_value());
    bool found = false;
    // One mistake can break several rules, so the expected code may stand anywhere in the list of
    // errors.
    for (const auto& e : checked.error()) found = found || e.code == c.code;
    EXPECT_TRUE(found) << checked.error()[0].code << " " << checked.error()[0].message;
  }
}

// One dinar is 1000 fils, so amounts have three decimals and are kept as integers. The cases run
// both ways and cover padding (5 is 0.005), a sign in front of a zero whole part (-5 is -0.005)
// and a value beyond 32 bits.
TEST(EInvoicingXml, FilsAreWrittenAndReadExactly) {
  struct Case {
    std::int64_t fils;
    const char* text;
  } cases[] = {{0, "0.000"}, {5, "0.005"}, {-5, "-0.005"}, {25380, "25.380"}, {1'000'000'000'001, "1000000000.001"}};
  for (const auto& c : cases) {
    EXPECT_EQ(fils_text(c.fils), c.text);
    EXPECT_EQ(parse_fils(c.text), c.fils);
  }
  // A fourth decimal is refused and not rounded, and exponents are refused too, while a number
  // without decimals is read as whole dinars, 12 giving 12000 fils.
  EXPECT_EQ(parse_fils("1.2345"), std::nullopt);
  EXPECT_EQ(parse_fils("1e3"), std::nullopt);
  EXPECT_EQ(parse_fils("12"), 12000);
}

// Separates the answers by what may be done next. A refusal with reasons settles that attempt, but
// a 5xx or a time-out leaves open whether the document was taken, so it becomes Unknown, while a
// connection that was never made counts as NotSent.
TEST(EInvoicingAnswer, EachAnswerMeansOneOutcome) {
  using T = HttpAnswer::Transport;
  const std::string accepted = R"({"EINV_RESULTS":{"status":"PASS","ERRORS":[]},"EINV_STATUS":"SUBMITTED","EINV_QR":"QR"})";
  const std::string refused =
      R"({"EINV_RESULTS":{"status":"ERROR","ERRORS":[{"EINV_CODE":"A","EINV_MESSAGE":"سبب أول"},{"EINV_MESSAGE":"سبب | ثانٍ"}]},"EINV_STATUS":"NOT_SUBMITTED"})";
  struct Case {
    const char* what;
    HttpAnswer a;
    OutcomeKind kind;
    // In the order of the answer's error list. A bar inside a reason is replaced by a blank,
    // because problem_of uses the bar to separate the reasons.
    std::vector<std::string> reasons;
    // Seconds to wait, compared for Backoff alone: 7 from the header, or 60 when there is none.
    int retry_after;
  } cases[] = {
      {"accepted with QR", {T::Answered, 200, accepted, {}, ""}, OutcomeKind::Approved, {}, 0},
      {"taken, no QR yet", {T::Answered, 202, R"({"EINV_STATUS":"PENDING"})", {}, ""}, OutcomeKind::Submitted, {}, 0},
      {"refused with reasons", {T::Answered, 400, refused, {}, ""}, OutcomeKind::Rejected, {"سبب أول", "سبب   ثانٍ"}, 0},
      {"credentials", {T::Answered, 403, "", {}, ""}, OutcomeKind::CredentialsRejected, {}, 0},
      {"too many", {T::Answered, 429, "", 7, ""}, OutcomeKind::Backoff, {}, 7},
      {"too many, no header", {T::Answered, 429, "", std::nullopt, ""}, OutcomeKind::Backoff, {}, 60},
      {"5xx without a body", {T::Answered, 503, "", {}, ""}, OutcomeKind::Unknown, {}, 0},
      {"time-out", {T::NoAnswer, 0, "", {}, "timeout"}, OutcomeKind::Unknown, {}, 0},
      {"never connected", {T::NotSent, 0, "", {}, "refused"}, OutcomeKind::NotSent, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = interpret(c.a);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.reasons, c.reasons);
    if (c.kind == OutcomeKind::Backoff) EXPECT_EQ(o.retry_after, c.retry_after);
  }
  EXPECT_EQ(interpret({T::Answered, 200, accepted, {}, ""}).qr, "QR");
}

TEST(EInvoicingAnswer, RejectionProblemPutsTheReasonsOnTheFirstLine) {
  Outcome o;
  o.kind = OutcomeKind::Rejected;
  o.reasons = {"أ", "ب"};
  const auto p = problem_of(o);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, "jofotara_rejected");
  EXPECT_EQ(p->detail_ar, "أ | ب");
}

// --- through the server and the simulator --------------------------------------

class EInvoicing : public ::testing::Test {
 protected:
  // One server and one token serve the whole suite, so settings, documents and simulator counts
  // carry over from test to test. The time-out is set before the server is made so that it is in
  // place from the start; its 700 ms must stay below the delay the no-answer test asks for, 1500
  // ms.
  static void SetUpTestSuite() {
    ::setenv("KESTRIM_JOFOTARA_TIMEOUT_MS", "700", 1);
    server_ = new TestServer();
    token_ = new std::string(server_->token_of("demo@kestrim.local"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete token_;
    ::unsetenv("KESTRIM_JOFOTARA_TIMEOUT_MS");
  }
  TestServer& s() { return *server_; }
  Services& sv() { return s().services(); }
  Simulator& sim() { return *gateway_of(sv()).simulator(); }
  std::string path(const std::string& rest) { return testing::company_path(kDemoCompany, rest); }

  SalesActor owner() {
    auto id = s().db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'");
    return SalesActor{(*id)["id"], Membership{kDemoCompany, "owner", std::nullopt}};
  }
  // Each test on this server links the company first, so none depends on another having run. The
  // blanks around the secret are not part of the text that the secrecy test searches for.
  void link() {
    auto r = s().request("PUT", path("settings/jofotara"),
                         Json{{"client_id", "client-1"}, {"secret_key", "  the-secret  "}, {"environment", "testing"},
                              {"income_source_sequence", "4070001"}},
                         *token_);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  // Makes a draft of 2 × 10.000 at 16 %, which is 20.000 + 3.200 = 23.200 or 23200 fils. It calls
  // create_invoice directly and returns the id that the test itself chose.
  std::string draft(const std::string& payment = "credit", const std::string& date = "2026-03-10") {
    auto product = (*s().db().row("SELECT id FROM products WHERE company_id = ? AND code = 'P-001'", {kDemoCompany}))["id"];
    Json b{{"id", uuid_v4()}, {"type", "standard"}, {"payment_type", payment}, {"invoice_locale", "local"},
           {"issue_date", date}, {"is_draft", true}, {"invoice_discount", nullptr},
           {"lines", {{{"product_id", product}, {"description", "بند"}, {"quantity", 2}, {"unit_price", 10}, {"tax_rate", 16}}}}};
    if (payment == "credit") {
      b["customer_id"] = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";
      b["due_date"] = "2099-01-01";
    } else {
      b["cash_account_id"] = "1110";
    }
    auto r = create_invoice(sv(), kDemoCompany, owner(), b);
    // Not an ASSERT, because gtest's fatal assertions work only in functions that return void.
    EXPECT_TRUE(r.has_value());
    return b["id"];
  }
  // A new request id on each call makes each issue a request of its own; reusing one would get the
  // earlier answer replayed.
  Reply issue(const std::string& id, Json extra = Json::object()) {
    extra["request_id"] = uuid_v4();
    return s().request("POST", path("invoices/" + id + "/issue"), extra, *token_);
  }
  Reply resend(const std::string& id, Json extra = Json::object()) {
    extra["request_id"] = uuid_v4();
    return s().request("POST", path("invoices/" + id + "/jofotara/resend"), extra, *token_);
  }
  Json record(const std::string& id) { return s().request("GET", path("invoices/" + id + "?include=journal"), std::nullopt, *token_).body; }
  // Journal entries posted for the document. The tests expect 0 until the system accepts it and
  // exactly 1 afterwards, however many attempts it took.
  std::int64_t entries_of(const std::string& id) {
    return s().db().scalar_int("SELECT COUNT(*) FROM journal_entries WHERE source_id = ?", {id}).value();
  }
  // How often the simulator was sent this document, by its UUID. The key is missing before the
  // first time, and reading it then would throw on the conversion of null to int.
  int received(const std::string& uuid) {
    auto st = sim().stats();
    return st["received"].contains(uuid) ? st["received"][uuid].get<int>() : 0;
  }

  static TestServer* server_;
  static std::string* token_;
};

TestServer* EInvoicing::server_ = nullptr;
std::string* EInvoicing::token_ = nullptr;

TEST_F(EInvoicing, LinkSettingsKeepTheSecretSealedAndNeverAnswerIt) {
  link();
  auto state = s().request("GET", path("settings/jofotara/state"), std::nullopt, *token_);
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.body["linked"], true);
  EXPECT_EQ(state.body["has_secret"], true);
  EXPECT_EQ(state.body.dump().find("the-secret"), std::string::npos);
  auto row = s().db().row("SELECT secret_sealed FROM jofotara_links WHERE company_id = ?", {kDemoCompany});
  EXPECT_EQ((*row)["secret_sealed"].get<std::string>().find("the-secret"), std::string::npos);
  // A new environment needs its own secret.
  auto moved = s().request("PUT", path("settings/jofotara"), Json{{"client_id", "client-1"}, {"environment", "production"}}, *token_);
  // The request names no secret, and the stored one belongs to the testing environment, so the
  // change is refused.
  EXPECT_EQ(moved.status, 422);
  // A cashier has no access to the settings.
  auto cashier = s().token_of("cashier@kestrim.local");
  if (!cashier.empty())
    EXPECT_EQ(s().request("GET", path("settings/jofotara/state"), std::nullopt, cashier).status, 403);
}

TEST_F(EInvoicing, AcceptedRejectedAndResentWithTheSameNumber) {
  link();
  const auto ok_id = draft();
  auto accepted = issue(ok_id);
  ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
  EXPECT_EQ(accepted.body["jofotara"]["status"], "approved");
  EXPECT_FALSE(accepted.body["jofotara"]["qr_code"].get<std::string>().empty());
  EXPECT_EQ(entries_of(ok_id), 1);

  // Scripts the answer to one submission. The list is used up by the issue below, so the later
  // resend meets the simulator's normal behaviour and is accepted.
  sim().control(Json{{"next", {"reject"}}});
  const auto id = draft();
  auto rejected = issue(id);
  EXPECT_EQ(rejected.status, 422);
  EXPECT_EQ(rejected.body["code"], "jofotara_rejected");
  EXPECT_EQ(rejected.body["detail_ar"], "رفض تجريبي طلبه الاختبار.");
  auto rec = record(id);
  const std::string number = rec["invoice_reference"];
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(rec["jofotara"]["status"], "rejected");
  EXPECT_EQ(entries_of(id), 0);  // no entry and no balance until accepted

  auto again = resend(id);
  ASSERT_EQ(again.status, 200) << again.body.dump();
  EXPECT_EQ(again.body["invoice_reference"], number);
  EXPECT_EQ(again.body["jofotara"]["status"], "approved");
  EXPECT_EQ(entries_of(id), 1);
}

TEST_F(EInvoicing, NoAnswerNeedsTheGuardedRetryWhichAsksBeforeSendingAgain) {
  link();
  // The simulator delays its answer by 1500 ms while the server gives up after 700 ms, so the
  // document arrives but its outcome stays unknown.
  sim().control(Json{{"next", {"timeout"}}, {"timeout_ms", 1500}});
  const auto id = draft();
  auto unknown = issue(id);
  EXPECT_EQ(unknown.status, 502) << unknown.body.dump();
  EXPECT_EQ(unknown.body["code"], "jofotara_unknown");
  auto rec = record(id);
  EXPECT_EQ(rec["jofotara"]["unknown"], true);
  const std::string uuid = rec["uuid"];
  EXPECT_EQ(received(uuid), 1);

  // It may be at the system already: no edit until the guarded retry settles it.
  EXPECT_EQ(rec["can_edit"], false);
  // An otherwise complete edit that would raise the quantity from 2 to 5, and the total from
  // 23.200 to 58.000, so an edit let through by mistake would show in total_fils below.
  const Json body{{"payment_type", "credit"}, {"invoice_locale", "local"}, {"issue_date", "2026-03-10"},
                  {"customer_id", "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1"}, {"due_date", "2099-01-01"},
                  {"invoice_discount", nullptr},
                  {"lines", {{{"product_id", rec["lines"][0]["product_id"]}, {"description", "بند"}, {"quantity", 5},
                              {"unit_price", 10}, {"tax_rate", 16}}}}};
  auto refused = s().request("PATCH", path("invoices/" + id), body, *token_);
  EXPECT_EQ(refused.status, 409) << refused.body.dump();
  EXPECT_EQ(refused.body["code"], "not_editable");
  EXPECT_EQ(refused.body["reason"], "jofotara_unknown");
  EXPECT_NE(refused.body["detail_ar"].get<std::string>().find("إعادة الإرسال المحمية"), std::string::npos);
  EXPECT_EQ(s().db().scalar_int("SELECT total_fils FROM invoices WHERE id = ?", {id}).value(), 23200);

  auto plain = resend(id);
  EXPECT_EQ(plain.status, 409);
  EXPECT_EQ(plain.body["reason"], "retry_forbidden");
  // One letter between blanks does not count as a reason, so the flag alone cannot open the retry.
  auto no_reason = resend(id, Json{{"retry_unknown", true}, {"retry_reason", " x "}});
  EXPECT_EQ(no_reason.body["reason"], "retry_reason_required");
  auto too_soon = resend(id, Json{{"retry_unknown", true}, {"retry_reason", "بحثت في البوابة فلم أجده"}});
  EXPECT_EQ(too_soon.status, 429);
  EXPECT_EQ(too_soon.body["reason"], "retry_too_soon");
  EXPECT_GT(too_soon.body["fields"]["retry_after_seconds"].get<int>(), 200);

  // Moves the time of the lost answer far into the past, which lets the waiting period end without
  // the test having to sleep.
  s().db().run("UPDATE invoices SET jofotara_unknown_at = '2020-01-01T00:00:00.000Z' WHERE id = ?", {id});
  auto retried = resend(id, Json{{"retry_unknown", true}, {"retry_reason", "بحثت في البوابة فلم أجده"}});
  ASSERT_EQ(retried.status, 200) << retried.body.dump();
  EXPECT_EQ(retried.body["jofotara"]["status"], "approved");
  EXPECT_EQ(received(uuid), 1);  // it had arrived: asked, not sent twice
  EXPECT_EQ(entries_of(id), 1);
  // The issue and the successful retry are the two attempts; the three refused resends left no
  // record here.
  EXPECT_EQ(s().db().scalar_int("SELECT COUNT(*) FROM jofotara_attempts WHERE invoice_id = ?", {id}).value(), 2);
}

// In these three cases the document was not accepted, so nothing is posted, but the invoice number
// has already been given and stays with the draft.
TEST_F(EInvoicing, BusyServiceAndRefusedCredentialsLeaveANumberedDraft) {
  link();
  struct Case {
    const char* mode;
    int status;
    const char* code;
    const char* reason;
  } cases[] = {
      {"429", 429, "jofotara_rate_limited", "backoff"},
      {"503", 502, "jofotara_unknown", ""},
      {"credentials", 422, "jofotara_credentials", "credentials_rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    sim().control(Json{{"next", {c.mode}}, {"retry_after", 9}});
    const auto id = draft();
    auto r = issue(id);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
    EXPECT_EQ(r.body["code"], c.code);
    if (*c.reason) EXPECT_EQ(r.body["reason"], c.reason);
    if (std::string(c.mode) == "429") EXPECT_EQ(r.body["fields"]["retry_after_seconds"], 9);
    EXPECT_EQ(entries_of(id), 0);
    EXPECT_FALSE(record(id)["invoice_reference"].is_null());
  }
}

TEST_F(EInvoicing, ARepeatedRequestIdIsAnsweredAgainWithoutSending) {
  link();
  const auto id = draft();
  // Both calls send this same body, so the request id is equal; the issue helper cannot be used
  // here because it makes a new one.
  const Json body{{"request_id", uuid_v4()}};
  auto first = s().request("POST", path("invoices/" + id + "/issue"), body, *token_);
  ASSERT_EQ(first.status, 200);
  const int before = sim().stats()["submissions"].get<int>();
  auto second = s().request("POST", path("invoices/" + id + "/issue"), body, *token_);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body["replayed"], true);
  EXPECT_EQ(sim().stats()["submissions"].get<int>(), before);
  EXPECT_EQ(entries_of(id), 1);
}

TEST_F(EInvoicing, CreditNoteNeedsAnAcceptedOriginal) {
  link();
  sim().control(Json{{"next", {"reject"}}});
  const auto refused = draft();
  issue(refused);  // a numbered draft, not accepted
  const auto id = draft();
  ASSERT_EQ(issue(id).status, 200);
  auto rec = record(id);
  // With is_draft false the note is created and issued in one call, and its line points at the
  // original's line by id, returning 1 of the 2 units.
  auto note = create_credit_note(sv(), kDemoCompany, owner(), id,
                                 Json{{"id", uuid_v4()}, {"is_draft", false}, {"issue_date", "2026-03-12"},
                                      {"invoice_discount", nullptr},
                                      {"lines", {{{"original_item_id", rec["lines"][0]["id"]}, {"description", "مرتجع"},
                                                  {"quantity", 1}, {"unit_price", 10}, {"tax_rate", 16}}}}});
  ASSERT_TRUE(note.has_value()) << note.error().code << " " << note.error().detail_ar;
  EXPECT_EQ(note->body["jofotara"]["status"], "approved") << note->body.dump();
  EXPECT_EQ(note->body["type"], "credit_note");
}

TEST_F(EInvoicing, OutsideInvoiceCreditNoteIsSentOncePerFormAndPostedOnAcceptance) {
  link();
  // The outside original must be one the system accepted: send one through the simulator first.
  UblDocument outside = sample(DocKind::Invoice, true);
  outside.uuid = "a1b2c3d4-0000-4000-8000-00000000abcd";
  outside.number = "OLD-77";
  // Goes straight to the simulator, so the system knows the invoice while the server has no record
  // of it, as with one issued by other software.
  const auto accepted = sim().submit("c", "s", request_body(build_ubl(outside)));
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  // The form's id becomes the note's id, which is why a second sending of the same form can be
  // recognised and answered without another submission.
  const std::string form = uuid_v4();
  // The UUID is in capitals although the invoice was sent in lower case; the two spellings have to
  // meet as one identifier.
  const Json body{{"client_request_id", form}, {"original_invoice_reference", "OLD-77"},
                  {"original_invoice_uuid", "A1B2C3D4-0000-4000-8000-00000000ABCD"}, {"credit_note_type", "invoice"},
                  {"ref_mode", "auto"}, {"issue_date", "2026-03-12"}, {"customer_name", "عميل قديم"},
                  {"items", {{{"description", "مرتجع"}, {"quantity", 1}, {"unit_price", 10}, {"tax_rate", 16}}}}};
  auto r = s().request("POST", path("credit-notes/jofotara"), body, *token_);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["id"], form);
  EXPECT_EQ(r.body["jofotara_status"], "approved");
  EXPECT_FALSE(r.body["qr_code"].is_null());
  EXPECT_EQ(entries_of(form), 1);
  const int before = sim().stats()["submissions"].get<int>();
  auto again = s().request("POST", path("credit-notes/jofotara"), body, *token_);
  EXPECT_EQ(again.body["replayed"], true);
  EXPECT_EQ(sim().stats()["submissions"].get<int>(), before);

  struct Bad {
    const char* field;
    Json value;
  } bad[] = {{"original_invoice_uuid", "00000000-0000-0000-0000-000000000000"},
             {"original_invoice_reference", "OLD 77"},
             {"items", Json::array()}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.field);
    // Each copy differs from the accepted form in one tested field. It also needs a new
    // client_request_id, since the old one belongs to a form already answered.
    Json wrong = body;
    wrong["client_request_id"] = uuid_v4();
    wrong[b.field] = b.value;
    EXPECT_EQ(s().request("POST", path("credit-notes/jofotara"), wrong, *token_).status, 422);
  }
}

TEST_F(EInvoicing, HomeScreenCountsARefusedNumberedDraftAndNamesTheLastRefusal) {
  link();
  // The dashboard is asked for today, so the drafts must carry the current date in Amman and not
  // the fixed date the other tests use.
  const std::string today = amman_date(now_seconds());
  sim().control(Json{{"next", {"reject"}}});
  const auto refused = draft("credit", today);
  issue(refused);
  issue(draft("credit", today));
  auto r = s().request("GET", path("screens/dashboard?range=today&blocks=einvoicing"), std::nullopt, *token_);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  const Json& block = r.body["data"]["einvoicing"];
  EXPECT_EQ(block["connected"], true);
  EXPECT_GE(block["rejected"].get<int>(), 1);
  EXPECT_GE(block["approved"].get<int>(), 1);
  // The refused draft came first and an accepted one followed, so this names the last refusal and
  // not the last document.
  EXPECT_EQ(block["last_rejected"]["id"], refused);
}

}  // namespace
}  // namespace kestrim::server
