#pragma once
// SQLite access: one connection in WAL mode with foreign keys on, numbered
// migrations applied at open, and statements that take bound parameters only.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
  std::vector<Json> rows(const std::string& sql, std::initializer_list<DbValue> params = {});
  std::optional<Json> row(const std::string& sql, std::initializer_list<DbValue> params = {});
  // Runs a statement; returns the number of changed rows.
  int run(const std::string& sql, std::initializer_list<DbValue> params = {});
  std::optional<std::int64_t> scalar_int(const std::string& sql,
                                         std::initializer_list<DbValue> params = {});

  // Runs `work` inside BEGIN IMMEDIATE ... COMMIT holding the connection lock;
  // an exception rolls back and passes on.
  template <typename F>
  auto transaction(F&& work) -> decltype(work()) {
    std::lock_guard lock(mutex_);
    exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        exec("COMMIT");
      } else {
        auto result = work();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      exec_noexcept("ROLLBACK");
      throw;
    }
  }

  // The lock for a group of reads that must see one state.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  int schema_version();

 private:
  explicit Db(sqlite3* handle) : db_(handle) {}
  void exec(const char* sql);
  void exec_noexcept(const char* sql);
  sqlite3_stmt* prepare(const std::string& sql, std::initializer_list<DbValue> params);
  void migrate();

  sqlite3* db_;
  std::recursive_mutex mutex_;
  // Prepared statements by SQL text, reused (reset) across calls under mutex_.
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace kestrim::server
