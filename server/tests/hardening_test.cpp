// Attacks against the running server: account takeover through reset codes,
// sign-in floods, copied refresh tokens, oversized, slow and idle connections,
// creates retried under another spelling or for another target, and the data
// files' modes and concurrency.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "auth/auth_service.h"
#include "auth/limits.h"
#include "core/crypto.h"
#include "http/idempotency.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::kDemoCompany;
using testing::kDemoPassword;
using testing::Reply;
using testing::TestServer;

constexpr const char* kDemo = "demo@kestrim.local";
constexpr const char* kCashier = "cashier@kestrim.local";

// A raw loopback connection, for requests no client library would send.
class Conn {
 public:
  explicit Conn(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Conn() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, possibly after it had been given to
  // another connection.
  Conn(const Conn&) = delete;
  bool connected() const { return connected_; }

  // Repeats until all bytes are handed over, since one call may take only part of them. With
  // MSG_NOSIGNAL a connection closed by the server gives false here; without it SIGPIPE would end
  // the whole test process.
  bool send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One whole answer (headers and a Content-Length body) within `ms`; "" when
  // none came in time or the connection closed first.
  std::string answer(int ms) {
    // Fixed once for the whole answer, so bytes that trickle in cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto head_end = buffer_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t length = 0;
        // Header names may come in any case, so the search runs on a lower-case copy. Lowering
        // keeps the length, and the position found also holds in the buffer; the 15 skips the name
        // with its colon, and stoul passes over the blank that follows. Without the header the
        // body counts as empty.
        const auto at = lower(buffer_.substr(0, head_end)).find("content-length:");
        if (at != std::string::npos) length = std::stoul(buffer_.substr(at + 15));
        if (buffer_.size() >= head_end + 4 + length) {
          std::string out = buffer_.substr(0, head_end + 4 + length);
          // Removes just this answer and keeps what was read beyond it, which is the start of the
          // next answer on a connection that stays open.
          buffer_.erase(0, out.size());
          return out;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[16384];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // In "HTTP/1.1 200 OK" the code stands at positions 9 to 11. An answer too short to hold it,
  // such as the empty one from a time-out, gives 0.
  static int status_of(const std::string& answer) { return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0; }

 private:
  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// Memory now held in RAM by this process, in KiB, from Linux's /proc. The server runs in the same
// process, so its buffers are included. Gives 0 where the line is missing.
std::size_t resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  return 0;
}

std::string get_request(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
}

Reply sign_in_as(const TestServer& s, const std::string& email, const std::string& password) {
  return s.request("POST", "/auth/v1/token?grant_type=password", Json{{"email", email}, {"password", password}});
}

// --- limiters and identifiers, without HTTP --------------------------------

TEST(RateLimiter, BurstThenOnePerIntervalAndNeverForGood) {
  RateLimiter limit(3, 1000);
  struct Step {
    std::int64_t at;
    std::optional<int> wait;
  };
  constexpr std::int64_t t0 = 1'000'000;
  // With a burst of 3 and an interval of 1000 ms, the first three hits pass and the one at +20 is
  // told to wait 1 second. At +1000 one place is free again and is taken at once, so +1001 is
  // refused. After a long rest the key passes again.
  const Step steps[] = {{t0, {}},        {t0, {}},       {t0 + 10, {}},   {t0 + 20, 1},
                        {t0 + 999, 1},   {t0 + 1000, {}}, {t0 + 1001, 1}, {t0 + 60'000, {}}};
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(limit.hit("k", step.at), step.wait);
  }
  // A refused attempt is not counted, so waiting out the time always frees the key.
  for (int n = 0; n < 100; ++n) limit.hit("busy", t0);
  // Of the hundred hits at t0 three pass and 97 are refused; had the refusals counted, the key
  // would still be blocked here.
  EXPECT_EQ(limit.hit("busy", t0 + 1000), std::nullopt);
  EXPECT_EQ(limit.blocked("other", t0), std::nullopt);
  // The hit just above used the one free place, so the key would be blocked at this same moment
  // without the clear.
  limit.clear("busy");
  EXPECT_EQ(limit.blocked("busy", t0 + 1000), std::nullopt);
}

TEST(RateLimiter, WaitIsInWholeSecondsRoundedUp) {
  RateLimiter limit(1, 90'000);
  EXPECT_EQ(limit.hit("k", 0), std::nullopt);
  EXPECT_EQ(limit.hit("k", 0), 90);
  // 500 ms remain of the 90 seconds, and they are reported as 1 and not 0, which would invite a
  // retry that fails.
  EXPECT_EQ(limit.hit("k", 89'500), 1);
}

TEST(Identifiers, EveryWritingOfOneIdentifierIsOneKey) {
  const std::pair<const char*, const char*> emails[] = {
      {"Demo@Kestrim.Local", "demo@kestrim.local"}, {"  DEMO@KESTRIM.LOCAL\t", "demo@kestrim.local"}};
  for (const auto& [given, want] : emails) EXPECT_EQ(normalise_email(given), want) << given;
  // Separators, a 00 prefix, the trunk zero after the country code, a doubled country code and
  // Arabic-Indic digits all lead to one form. An empty result means refused: a local number
  // without its country code, letters or too few digits.
  const std::pair<const char*, const char*> phones[] = {
      {"+962791234567", "+962791234567"},   {"+962 79 123 4567", "+962791234567"},
      {"00962791234567", "+962791234567"},  {"+9620791234567", "+962791234567"},
      {"+962962791234567", "+962791234567"}, {"+٩٦٢٧٩١٢٣٤٥٦٧", "+962791234567"},
      {"+966-(50)-1234567", "+966501234567"}, {"0791234567", ""}, {"+96279abc", ""}, {"+12", ""}};
  for (const auto& [given, want] : phones) EXPECT_EQ(normalise_phone(given).value_or(""), want) << given;
}

TEST(HashGate, RefusesOnceTheRunningAndQueuedPlacesAreTaken) {
  // One place to run and none to queue, so a second caller is refused at once while the first
  // holds its pass. The pass is given back when the inner block ends, and the gate lets the next
  // one in.
  HashGate gate(1, 0);
  {
    auto first = gate.enter();
    ASSERT_TRUE(first);
    EXPECT_FALSE(gate.enter());
  }
  EXPECT_TRUE(gate.enter());
}

// --- account security over HTTP ---------------------------------------------

TEST(AccountSecurity, ResetCodesByCaseVariantsEndInRefusalsNotATakeover) {
  TestServer s;
  const std::string victim = "victim@kestrim.local";
  ASSERT_TRUE(create_user(s.services(), victim, "Victim-pass-1", "", ""));
  int codes = 0, refused = 0, guesses = 0;
  std::string code_sent;
  for (int i = 0; i < 30; ++i) {
    std::string variant = victim;
    for (std::size_t b = 0; b < variant.size() && b < 8; ++b)
      if ((i >> b) & 1) variant[b] = static_cast<char>(std::toupper(static_cast<unsigned char>(variant[b])));
    if (i % 3 == 0) variant = " " + variant + " ";
    Reply r = s.request("POST", "/v1/public/password-reset/request", Json{{"channel", "email"}, {"identifier", variant}});
    if (r.status == 429) {
      ++refused;
      EXPECT_FALSE(r.header("Retry-After").empty());
      continue;
    }
    ASSERT_EQ(r.status, 200);
    ++codes;
    // Guess every code the attacker was given, far more often than allowed.
    const std::string real = s.last_code(victim);
    for (int g = 0; g < 20; ++g) {
      const std::string guess = std::to_string(100000 + g);
      if (guess == real) continue;
      Reply v = s.request("POST", "/v1/public/password-reset/verify",
                          Json{{"token", r.body["token"]}, {"code", guess}, {"new_password", "Taken-over-1"}, {"hint", ""}});
      if (v.status == 429) ++refused;
      else ++guesses;
    }
    code_sent = real;
  }
  EXPECT_EQ(codes, 1);  // one code for the account, whatever the spelling
  EXPECT_GT(refused, 0);
  // Guesses that were looked at, as opposed to refused with 429; about twenty are tried for the
  // code, and at most ten may get through.
  EXPECT_LE(guesses, 10);
  EXPECT_EQ(sign_in_as(s, victim, "Victim-pass-1").status, 200);
  EXPECT_EQ(sign_in_as(s, victim, "Taken-over-1").status, 400);
  // A copied database does not give the code away: it is kept as a MAC under the server secret.
  auto row = s.db().row("SELECT id, code_hash FROM otp_sessions WHERE identifier = ?", {victim});
  ASSERT_TRUE(row);
  // A plain hash of id and code could be matched by trying the possible codes one after another;
  // this shows that the stored value is not that hash.
  EXPECT_NE((*row)["code_hash"], sha256_hex((*row)["id"].get<std::string>() + ":" + code_sent));
}

TEST(AccountSecurity, SuccessfulResetEndsEveryOtherSessionAndCode) {
  TestServer s;
  const std::string email = "forgot@kestrim.local";
  ASSERT_TRUE(create_user(s.services(), email, "Old-password-1", "", ""));
  const std::string thief = s.token_of(email, "Old-password-1");
  Reply a = s.request("POST", "/v1/public/password-reset/request", Json{{"channel", "email"}, {"identifier", email}});
  ASSERT_EQ(a.status, 200);
  const std::string code = s.last_code(email);
  Reply done = s.request("POST", "/v1/public/password-reset/verify",
                         Json{{"token", a.body["token"]}, {"code", code}, {"new_password", "New-password-2"}, {"hint", email}});
  ASSERT_EQ(done.status, 200);
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, thief).status, 401);
  EXPECT_EQ(s.db().scalar_int("SELECT COUNT(*) FROM otp_sessions WHERE identifier = ? AND used_at IS NULL", {email}), 0);
}

TEST(AccountSecurity, WrongPasswordsAreLimitedPerAccountWithRetryAfterAndOthersStillSignIn) {
  TestServer s;
  int refusals = 0;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(sign_in_as(s, kDemo, "wrong-password").status, 400);
  // The limit holds whatever the spelling of the address, and for the right password too.
  for (const char* email : {"demo@kestrim.local", "DEMO@kestrim.local", " Demo@Kestrim.Local"}) {
    Reply r = sign_in_as(s, email, kDemoPassword);
    EXPECT_EQ(r.status, 429) << email;
    EXPECT_EQ(r.body["code"], "over_request_rate_limit");
    const std::string wait = r.header("Retry-After");
    ASSERT_FALSE(wait.empty());
    EXPECT_GE(std::stoi(wait), 1);
    EXPECT_LE(std::stoi(wait), 60);
    refusals += r.status == 429;
  }
  EXPECT_EQ(refusals, 3);
  EXPECT_EQ(sign_in_as(s, kCashier, kDemoPassword).status, 200);
  // Nothing is locked for good: once the interval has passed one more try is let through.
  s.services().limits->signin_failures_account.clear("demo@kestrim.local");
  // The clear above removes the count under the normalised address, in place of waiting, and the
  // sign-in then passes with another spelling.
  EXPECT_EQ(sign_in_as(s, " DEMO@kestrim.local ", kDemoPassword).status, 200);
}

TEST(AccountSecurity, WrongPasswordsAreLimitedPerAddressAcrossAccounts) {
  TestServer s;
  // Stays at -1 if no attempt is refused, which fails the lower bound. A new account each time
  // keeps the limit per account out of play, so the refusal has to come from the limit per
  // address.
  int first_refused = -1;
  for (int i = 0; i < 80 && first_refused < 0; ++i)
    if (sign_in_as(s, "nobody" + std::to_string(i) + "@x.test", "wrong-password").status == 429) first_refused = i;
  EXPECT_GE(first_refused, 40);
  EXPECT_LE(first_refused, 60);
}

class Sessions_ : public ::testing::Test {
 protected:
  TestServer s;
  Reply refresh(const std::string& token) {
    return s.request("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", token}});
  }
};
using RefreshTokens = Sessions_;

TEST_F(RefreshTokens, AUsedTokenComingBackEndsTheWholeSession) {
  const Json session = s.sign_in(kDemo);
  // Using the refresh token spends it and hands out a new pair. When the spent one comes back, the
  // server cannot tell which holder is the rightful one, so the new pair is ended as well.
  Reply next = refresh(session["refresh_token"]);
  ASSERT_EQ(next.status, 200);
  Reply replay = refresh(session["refresh_token"]);  // the copy an attacker kept
  EXPECT_EQ(replay.status, 400);
  EXPECT_EQ(replay.body["code"], "refresh_token_not_found");
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, next.body["access_token"]).status, 401);
  EXPECT_EQ(refresh(next.body["refresh_token"]).status, 400);
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, s.token_of(kDemo)).status, 200);
}

TEST_F(RefreshTokens, ASessionEndsAtItsAbsoluteLifetimeHoweverOftenRefreshed) {
  const Json session = s.sign_in(kDemo);
  Reply next = refresh(session["refresh_token"]);
  ASSERT_EQ(next.status, 200);
  // Puts the start of the session back by the full lifetime. The refresh before it had worked, so
  // the refusal comes from the session's age, which refreshing does not reset.
  s.db().run("UPDATE auth_sessions SET created_at = created_at - ?", {s.services().settings.refresh_lifetime});
  EXPECT_EQ(refresh(next.body["refresh_token"]).status, 400);
}

TEST_F(RefreshTokens, PasswordChangeEndsTheOtherSessionsOnly) {
  // Two sessions of one user: the one that makes the change stays signed in, and the other loses
  // both its access and its refresh token.
  const std::string mine = s.token_of(kCashier);
  const Json other = s.sign_in(kCashier);
  ASSERT_EQ(s.request("PUT", "/auth/v1/user", Json{{"password", "Changed-pass-9"}}, mine).status, 200);
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, mine).status, 200);
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, other["access_token"]).status, 401);
  EXPECT_EQ(refresh(other["refresh_token"]).status, 400);
}

TEST(AccountSecurity, UserMetadataIsCappedSoTheAccountStaysUsable) {
  TestServer s;
  const std::string token = s.token_of(kCashier);
  const std::string big(9000, 'x');
  Reply once = s.request("PUT", "/auth/v1/user", Json{{"data", Json{{"note", big}}}}, token);
  EXPECT_EQ(once.status, 422);
  // Many small pieces add up to the same refusal.
  int refused_at = -1;
  // Each round adds a new key of about 1000 bytes to what is already stored, so the cap has to
  // look at the merged total. Six to eight pieces fit before the refusal.
  for (int i = 0; i < 20 && refused_at < 0; ++i) {
    Reply r = s.request("PUT", "/auth/v1/user", Json{{"data", Json{{"k" + std::to_string(i), std::string(1000, 'y')}}}}, token);
    if (r.status == 422) refused_at = i;
  }
  EXPECT_GE(refused_at, 6);
  EXPECT_LE(refused_at, 8);
  Reply sign_up = s.request("POST", "/auth/v1/signup",
                            Json{{"email", "big@kestrim.local"}, {"password", "Big-pass-12"}, {"data", Json{{"note", big}}}});
  EXPECT_EQ(sign_up.status, 422);
  EXPECT_EQ(sign_in_as(s, kCashier, kDemoPassword).status, 200);
}

TEST(AccountSecurity, RequestsWithoutCredentialsAreLimitedPerAddress) {
  TestServer s;
  const std::string token = s.token_of(kDemo);
  Reply limited;
  // Stops at the first refusal; 600 is a bound so that a missing limit ends in a failed check and
  // not an endless loop.
  for (int i = 0; i < 600 && limited.status != 429; ++i) limited = s.request("GET", "/v1/public/signup/config");
  ASSERT_EQ(limited.status, 429);
  EXPECT_EQ(limited.body["code"], "rate_limited");
  EXPECT_FALSE(limited.header("Retry-After").empty());
  EXPECT_EQ(s.request("GET", "/v1/me", std::nullopt, token).status, 200);
}

// --- connections ------------------------------------------------------------

TEST(Connections, ChunkedBodiesAreCappedWhileReadWithFlatMemory) {
  TestServer s;  // 64 KiB body limit
  const std::size_t before = resident_kib();
  const std::string chunk(64 * 1024, 'a');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
  for (int round = 0; round < 4; ++round) {
    Conn c(s.port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send("POST /v1/public/signup/otp/send HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n"));
    // The sender offers up to 10 MiB per round without ever ending the body, and stops early once
    // the server closes the connection and send fails. A server that read to the end first would
    // never answer.
    std::size_t sent = 0;
    while (sent < 10u * 1024 * 1024 && c.send(std::string(size_line) + chunk + "\r\n")) sent += chunk.size();
    const std::string answer = c.answer(2000);
    // The answer can be lost when the server closes while data is still arriving, so none is
    // accepted too, but one that arrives has to be 413.
    if (!answer.empty()) EXPECT_EQ(Conn::status_of(answer), 413);
  }
  // Up to 40 MiB are offered over the four rounds, so growth under 16 MiB shows that the bodies
  // were not kept.
  EXPECT_LT(resident_kib(), before + 16 * 1024);
  EXPECT_EQ(s.request("GET", "/v1/public/signup/config").status, 200);
}

TEST(Connections, OversizedHeadersGetAHeaderError) {
  TestServer s;
  Conn c(s.port());
  ASSERT_TRUE(c.send("GET /v1/public/signup/config HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(32 * 1024, 'h') +
                     "\r\n\r\n"));
  const std::string answer = c.answer(3000);
  EXPECT_EQ(Conn::status_of(answer), 431);
  EXPECT_NE(answer.find("headers_too_large"), std::string::npos);
}

TEST(Connections, SlowSendersDoNotHoldUpOtherRequests) {
  // Four threads against forty slow senders: if each unfinished request held a thread, none would
  // be left for the others.
  TestServer s([](Settings& st) { st.threads = 4; });
  std::vector<std::unique_ptr<Conn>> slow;
  for (int i = 0; i < 40; ++i) slow.push_back(std::make_unique<Conn>(s.port()));
  const std::string request = get_request("/v1/public/signup/config");
  std::atomic<bool> stop = false;
  std::thread dripper([&] {
    // Leaves off the last four characters, which close the headers, so none of the slow requests
    // is ever complete, and sends one byte to each connection every 50 ms.
    for (std::size_t at = 0; at < request.size() - 4 && !stop; ++at) {
      for (auto& c : slow) c->send(request.substr(at, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Each normal request is answered well within a second (it waited 23 s
  // behind slow senders when they held the request threads).
  httplib::Client client("127.0.0.1", s.port());
  client.set_read_timeout(1, 0);
  for (int i = 0; i < 10; ++i) {
    auto r = client.Get("/v1/public/signup/config");
    ASSERT_TRUE(r) << "request " << i << " timed out";
    EXPECT_EQ(r->status, 200);
  }
  stop = true;
  dripper.join();
}

TEST(Connections, ManyIdleKeepAliveConnectionsDoNotStarveNewOnes) {
  TestServer s([](Settings& st) {
    st.threads = 4;
    st.rate_limits = false;  // 512 requests from one address
  });
  std::vector<std::unique_ptr<Conn>> idle;
  const std::string request = get_request("/auth/v1/health");
  for (int i = 0; i < 256; ++i) {
    idle.push_back(std::make_unique<Conn>(s.port()));
    ASSERT_TRUE(idle.back()->send(request));
    ASSERT_EQ(Conn::status_of(idle.back()->answer(5000)), 200) << "connection " << i;
  }
  httplib::Client fresh("127.0.0.1", s.port());
  fresh.set_read_timeout(2, 0);
  auto r = fresh.Get("/auth/v1/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Every idle connection is still served when it speaks again.
  for (auto& c : idle) ASSERT_TRUE(c->send(request));
  for (auto& c : idle) EXPECT_EQ(Conn::status_of(c->answer(5000)), 200);
}

// --- idempotent creates -----------------------------------------------------

TEST(Idempotency, CanonicalBodiesCompareNumbersByValueAndIdsInLowerCase) {
  const std::string id = "5D0C0A1E-4B1D-4C3A-9A10-0000000000C1";
  const std::pair<Json, Json> same[] = {
      {Json{{"cash", 20}}, Json{{"cash", 20.0}}},
      {Json{{"cash", 20}}, Json::parse(R"({"cash": 2e1})")},
      {Json{{"a", 1}, {"b", 0.5}}, Json{{"b", 0.50}, {"a", 1.0}}},
      {Json{{"customer_id", id}}, Json{{"customer_id", canonical_id(id)}}},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(canonical_json(a), canonical_json(b)) << a.dump();
  EXPECT_NE(canonical_json(Json{{"cash", 20}}), canonical_json(Json{{"cash", 20.001}}));
  // Free text keeps its case; it is folded for ids only, as two notes may really differ in it.
  EXPECT_NE(canonical_json(Json{{"note", "ABC"}}), canonical_json(Json{{"note", "abc"}}));
  EXPECT_EQ(canonical_id(id), "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1");
}

TEST(Idempotency, TheSameIdForAnotherTargetIsRefused) {
  testing::TempDir dir;
  auto services = open_services(testing::test_settings(dir));
  ASSERT_TRUE(services);
  Services& s = **services;
  s.db->run("CREATE TABLE things (id TEXT PRIMARY KEY)");
  int made = 0;
  // Same kind, id and body each time, with only the target changing, so the conflict can come from
  // nothing else.
  auto create = [&](const std::string& target) {
    return idempotent(s, IdempotencyKey{"refund", target, "11111111-2222-4333-8444-555555555555"}, Json{{"x", 1}},
                      [&]() -> Result {
                        ++made;
                        return created(Json{{"target", target}});
                      });
  };
  ASSERT_TRUE(create("post /v1/companies/c/pos/transactions/sale-a/refund"));
  auto other = create("post /v1/companies/c/pos/transactions/sale-b/refund");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().status, 409);
  EXPECT_EQ(other.error().code, "idempotency_key_reused");
  EXPECT_EQ(made, 1);
}

TEST(Idempotency, ASaleRetriedWithAnUpperCaseIdOrAnotherNumberSpellingIsRecordedOnce) {
  TestServer s;
  const std::string token = s.token_of(kDemo);
  const Json boot = s.request("GET", company_path(kDemoCompany, "screens/pos-bootstrap"), std::nullopt, token).body;
  std::string product;
  for (const auto& p : boot["products"])
    if (p["code"] == "P-001") product = p["id"];
  const std::string id = uuid_v4();
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Json body = {{"id", id}, {"session_id", boot["session"]["id"]}, {"method", "cash"}, {"cash_received", 20},
               {"card_amount", 0}, {"cliq_amount", 0}, {"lines", Json::array({Json{{"product_id", product}, {"quantity", 1}}})}};
  const auto sales = [&] { return s.db().scalar_int("SELECT COUNT(*) FROM pos_transactions").value(); };
  const std::int64_t before = sales();
  const std::string path = company_path(kDemoCompany, "pos/sales");
  Reply first = s.request("POST", path, body, token);
  ASSERT_EQ(first.status, 201);
  body["id"] = upper;
  body["cash_received"] = 20.0;
  // Sent as raw text, because writing the JSON object out again would turn 20.000 back into 20.0.
  // The first search for 20.0 finds the cash amount, and 4 is its length.
  Reply again = s.raw("POST", path, std::string(body.dump()).replace(body.dump().find("20.0"), 4, "20.000"), token);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.body["receipt_number"], first.body["receipt_number"]);
  EXPECT_EQ(sales(), before + 1);
}

// --- the data file ----------------------------------------------------------

TEST(DataFile, FolderAndFilesAreOwnerOnlyAndCommitsAreSynced) {
  testing::TempDir dir;
  Settings settings = testing::test_settings(dir);
  const std::string folder = dir.file("nested/data");
  settings.data_path = folder + "/server.sqlite3";
  settings.outbox_path = folder + "/outbox.jsonl";
  auto services = open_services(settings);
  ASSERT_TRUE(services);
  (*services)->db->run("CREATE TABLE t (x INTEGER)");
  (*services)->db->run("INSERT INTO t VALUES (1)");
  const auto mode = [](const std::string& path) {
    struct stat st {};
    // -1 equals no mode, so a missing file fails the comparison; the mask below drops the bits for
    // the file type.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
  };
  EXPECT_EQ(mode(folder), 0700);
  // SQLite keeps recent writes in the -wal file and its index in -shm, so both need the same mode
  // as the database. They exist here because the database is open and has been written.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(settings.data_path + suffix), 0600) << suffix;
  EXPECT_EQ(mode(folder + "/server.secret"), 0600);
  EXPECT_EQ((*services)->db->scalar_int("PRAGMA synchronous"), 2);  // FULL: an acknowledged commit is on disk
}

TEST(DataFile, ReadsGoOnWhileAWriteTransactionIsOpen) {
  testing::TempDir dir;
  auto services = open_services(testing::test_settings(dir));
  ASSERT_TRUE(services);
  Db& db = *(*services)->db;
  db.run("CREATE TABLE t (x INTEGER)");
  db.run("INSERT INTO t VALUES (1)");
  std::promise<void> writing;
  std::atomic<bool> read_done = false;
  std::thread writer([&] {
    db.transaction([&] {
      db.run("INSERT INTO t VALUES (2)");
      // Signals only after the insert, so the read below meets a transaction that has written but
      // not committed.
      writing.set_value();
      // Holds the transaction open until the read is done, at most 500 × 10 ms = 5 s, so a read
      // that blocks ends in a wrong count and not in a deadlock.
      for (int i = 0; i < 500 && !read_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  });
  writing.get_future().wait();
  // On the writer's own connection this read would wait for the commit (up to 5 s).
  EXPECT_EQ(db.scalar_int("SELECT COUNT(*) FROM t"), 1);
  // Lets the writer leave its loop and commit; the join then makes sure that the second row is in
  // place before the last count.
  read_done = true;
  writer.join();
  EXPECT_EQ(db.scalar_int("SELECT COUNT(*) FROM t"), 2);
}

}  // namespace
}  // namespace kestrim::server
