#pragma once
// SQLite access in WAL mode with foreign keys on, numbered migrations applied
// at open, and statements that take bound parameters only. One connection
// writes (one transaction at a time, each commit synced to disk before it is
// acknowledged); reads outside a transaction run on a pool of read-only
// connections, so a long report never waits for, or holds up, a sale.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/json.h"

namespace kestrim::server {

using DbValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Helpers that turn optional and boolean values into bindable ones.
DbValue db_opt(const std::optional<std::string>& v);
inline DbValue db_bool(bool v) { return std::int64_t{v ? 1 : 0}; }

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  int code = 0;
};

class Db {
 public:
  static std::expected<std::unique_ptr<Db>, std::string> open(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Rows as JSON objects keyed by column name (INTEGER, REAL, TEXT, NULL).
  // SELECT statements outside a transaction read on a reader connection.
  std::vector<Json> rows(const std::string& sql, std::initializer_list<DbValue> params = {});
  std::optional<Json> row(const std::string& sql, std::initializer_list<DbValue> params = {});
  // Runs a statement on the writing connection; returns the number of changed rows.
  int run(const std::string& sql, std::initializer_list<DbValue> params = {});
  std::optional<std::int64_t> scalar_int(const std::string& sql,
                                         std::initializer_list<DbValue> params = {});

  // One row of a streamed read, its columns by position (NULL reads as 0 or "").
  class Row {
   public:
    explicit Row(sqlite3_stmt* s) : s_(s) {}
    std::int64_t int64(int i) const { return sqlite3_column_int64(s_, i); }
    std::string_view text(int i) const;

   private:
    sqlite3_stmt* s_;
  };
  // Reads like rows(), handing each row to `f` in turn instead of making a
  // JSON object of it: for answers of tens of thousands of rows.
  void each(const std::string& sql, std::initializer_list<DbValue> params, const std::function<void(const Row&)>& f);

  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT on the writing connection
  // (a nested call is a savepoint); an exception rolls back and passes on.
  // Reads inside see the transaction's own writes.
  template <typename F>
  auto transaction(F&& work) -> decltype(work()) {
    WriterHold hold(*this);
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        hold.commit();
      } else {
        auto result = work();
        hold.commit();
        return result;
      }
    } catch (...) {
      hold.rollback();
      throw;
    }
  }

  // A group of reads that must see one state: until the returned value is
  // destroyed, this thread's reads share one read transaction (a snapshot)
  // and never block writers. Inside a transaction it changes nothing.
  class Snapshot {
   public:
    Snapshot(Snapshot&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Snapshot& operator=(Snapshot&&) = delete;
    ~Snapshot();
    void unlock();  // ends the snapshot early

   private:
    friend class Db;
    explicit Snapshot(Db* db) : db_(db) {}
    Db* db_;
  };
  Snapshot lock();

  int schema_version();
  // Reader connections open right now (for tests and the benchmark).
  std::size_t reader_count();

  struct Conn;

 private:
  // The writing connection held by this thread for one (possibly nested) transaction.
  class WriterHold {
   public:
    explicit WriterHold(Db& db);
    ~WriterHold();
    void commit();
    void rollback();

   private:
    Db& db_;
    int depth_;
    bool done_ = false;
  };

  Db() = default;
  void exec(Conn& c, const char* sql);
  sqlite3_stmt* prepare(Conn& c, const std::string& sql, std::initializer_list<DbValue> params);
  std::vector<Json> rows_on(Conn& c, const std::string& sql, std::initializer_list<DbValue> params);
  std::optional<std::int64_t> scalar_on(Conn& c, const std::string& sql, std::initializer_list<DbValue> params);
  template <typename F>
  auto read(const std::string& sql, F&& f) -> decltype(f(std::declval<Conn&>()));
  Conn* borrow_reader();
  void give_back(Conn* c);
  void migrate();

  std::string path_;
  std::unique_ptr<Conn> writer_;
  std::recursive_mutex mutex_;  // the writer connection
  std::mutex readers_mutex_;
  std::condition_variable readers_cv_;
  std::vector<std::unique_ptr<Conn>> readers_;  // every reader connection
  std::vector<Conn*> free_readers_;
};

}  // namespace kestrim::server
