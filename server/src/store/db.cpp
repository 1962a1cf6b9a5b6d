#include "store/db.h"

#include "store/migrations.h"

namespace kestrim::server {

namespace {

// Statements are cached by the connection: done with one, it is reset for the next use.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

DbError error_of(sqlite3* db, const std::string& what) {
  DbError e(what + ": " + sqlite3_errmsg(db));
  e.code = sqlite3_extended_errcode(db);
  return e;
}

Json column_value(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT: return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    default: return nullptr;
  }
}

}  // namespace

DbValue db_opt(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  return *v;
}

std::expected<std::unique_ptr<Db>, std::string> Db::open(const std::string& path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    return std::unexpected("cannot open " + path + ": " + msg);
  }
  std::unique_ptr<Db> db(new Db(handle));
  try {
    sqlite3_busy_timeout(handle, 5000);
    db->exec("PRAGMA journal_mode=WAL");
    db->exec("PRAGMA synchronous=NORMAL");
    db->exec("PRAGMA foreign_keys=ON");
    db->migrate();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return db;
}

Db::~Db() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    DbError e(std::string("sql failed: ") + msg);
    e.code = sqlite3_extended_errcode(db_);
    throw e;
  }
}

void Db::exec_noexcept(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

sqlite3_stmt* Db::prepare(const std::string& sql, std::initializer_list<DbValue> params) {
  sqlite3_stmt* s = nullptr;
  if (auto it = statements_.find(sql); it != statements_.end()) {
    s = it->second;
  } else {
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK)
      throw error_of(db_, "prepare");
    statements_.emplace(sql, s);
  }
  int i = 1;
  for (const DbValue& v : params) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) rc = sqlite3_bind_null(s, i);
    else if (auto p = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(s, i, *p);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(s, i, *d);
    else {
      const auto& t = std::get<std::string>(v);
      rc = sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      throw error_of(db_, "bind");
    }
    ++i;
  }
  return s;
}

std::vector<Json> Db::rows(const std::string& sql, std::initializer_list<DbValue> params) {
  std::lock_guard lock(mutex_);
  StmtPtr s(prepare(sql, params));
  std::vector<Json> out;
  const int n = sqlite3_column_count(s.get());
  for (;;) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw error_of(db_, "step");
    Json r = Json::object();
    for (int i = 0; i < n; ++i) r[sqlite3_column_name(s.get(), i)] = column_value(s.get(), i);
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<Json> Db::row(const std::string& sql, std::initializer_list<DbValue> params) {
  auto all = rows(sql, params);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

int Db::run(const std::string& sql, std::initializer_list<DbValue> params) {
  std::lock_guard lock(mutex_);
  StmtPtr s(prepare(sql, params));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw error_of(db_, "step");
  return sqlite3_changes(db_);
}

std::optional<std::int64_t> Db::scalar_int(const std::string& sql,
                                           std::initializer_list<DbValue> params) {
  std::lock_guard lock(mutex_);
  StmtPtr s(prepare(sql, params));
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) throw error_of(db_, "step");
  if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

int Db::schema_version() {
  return static_cast<int>(scalar_int("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").value_or(0));
}

void Db::migrate() {
  exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  const int current = schema_version();
  const auto& all = migrations();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int version = static_cast<int>(i) + 1;
    if (version <= current) continue;
    transaction([&] {
      exec(all[i]);
      run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, datetime('now'))",
          {std::int64_t{version}});
    });
  }
}

}  // namespace kestrim::server
