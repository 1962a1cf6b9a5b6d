/*
 * Runs SQL against one SQLite database through a single writing connection and, for a database
 * file, a pool of reading ones in WAL mode, so that reads need not wait for a write transaction.
 * Db::read picks the connection for a query, while run and WriterHold use the writer under mutex_.
 * A thread-local list records the transaction depth and pinned reader of the current thread, so a
 * WriterHold or Snapshot must end on the thread that began it. Db::open applies the connection
 * settings and the migrations before it hands out the object.
 */
#include "store/db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "store/migrations.h"

namespace kestrim::server {

// One SQLite connection and its prepared statements (reused, reset after each use).
struct Db::Conn {
  sqlite3* db = nullptr;
  // Keyed by the exact SQL text and kept until the connection closes: values belong in the
  // parameters, as pasting them into the text would add an entry per value.
  std::unordered_map<std::string, sqlite3_stmt*> statements;
  ~Conn() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

namespace {

// Up to this many reader connections are opened; more readers at once wait.
constexpr std::size_t kMaxReaders = 16;

// Resets instead of finalizing, because the statement belongs to the connection's map. The reset
// also ends the implicit read transaction, which would otherwise keep a pooled reader on an old
// state of the data.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Copies the message and code at once, since later calls on the same connection overwrite them.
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
    // NULL lands here, and so does a blob: both become a JSON null.
    default: return nullptr;
  }
}

// What this thread holds of which database: the writer (transaction depth) and
// a pinned reader (snapshot depth).
struct Held {
  const Db* db;
  int writer_depth = 0;
  Db::Conn* reader = nullptr;
  int snapshot_depth = 0;
};
thread_local std::vector<Held> t_held;

// Finds or adds this thread's entry. The reference is good only until the list changes, through
// another held() that adds an entry or through forget_if_empty.
Held& held(const Db* db) {
  for (auto& h : t_held)
    if (h.db == db) return h;
  t_held.push_back(Held{db});
  return t_held.back();
}

// Called wherever a depth may have returned to zero, so the list does not keep addresses of
// databases the thread no longer uses.
void forget_if_empty(const Db* db) {
  std::erase_if(t_held, [&](const Held& h) { return h.db == db && h.writer_depth == 0 && h.snapshot_depth == 0; });
}

// A statement that only reads, by its first word: it may run on a reader.
bool is_read(const std::string& sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  auto word = [&](const char* w) {
    const std::size_t n = std::char_traits<char>::length(w);
    if (sql.size() - i < n) return false;
    for (std::size_t k = 0; k < n; ++k)
      if (std::toupper(static_cast<unsigned char>(sql[i + k])) != w[k]) return false;
    // The word must end here: "SELECT*" matches, "SELECTED" does not.
    return sql.size() - i == n || !std::isalnum(static_cast<unsigned char>(sql[i + n]));
  };
  return word("SELECT") || word("VALUES");
}

// Takes no parameters and caches nothing, but runs several statements from one string, which
// migrate relies on.
void exec_plain(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    DbError e(std::string("sql failed: ") + msg);
    e.code = sqlite3_extended_errcode(db);
    throw e;
  }
}

// The data file and SQLite's -wal and -shm beside it hold password hashes and
// the books: owner only, whatever the umask. Once SQLite has the file open this
// only changes modes by name: closing any descriptor of the file would drop
// every POSIX lock the process holds on it, and the next program that opened
// and closed the data file would then take itself for the last user and
// delete the write-ahead log under the running server (its later commits lost).
std::expected<void, std::string> make_private(const std::string& path, bool before_open) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return {};
  if (before_open && ::access(path.c_str(), F_OK) != 0) {
    // Creating the file here with mode 0600 leaves no moment in which SQLite's own, wider default
    // mode applies.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("cannot open " + path);
    ::close(fd);
  }
  if (::chmod(path.c_str(), 0600) != 0 && before_open) return std::unexpected("cannot open " + path);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string side = path + suffix;
    if (::access(side.c_str(), F_OK) == 0) ::chmod(side.c_str(), 0600);
  }
  return {};
}

}  // namespace

// Keeps a missing value (NULL) distinct from an empty string.
DbValue db_opt(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  return *v;
}

std::expected<std::unique_ptr<Db>, std::string> Db::open(const std::string& path) {
  if (auto priv = make_private(path, true); !priv) return std::unexpected(priv.error());
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
    // SQLite usually returns a handle even when opening fails, and it must be closed; closing a
    // null one does nothing.
    sqlite3_close(handle);
    return std::unexpected("cannot open " + path + ": " + msg);
  }
  std::unique_ptr<Db> db(new Db());
  db->path_ = path;
  db->writer_ = std::make_unique<Conn>();
  // From here the Db owns the handle, so the failure return below closes it too.
  db->writer_->db = handle;
  try {
    // Set first, so that the statements below wait up to 5000 ms for a lock held by another
    // connection.
    sqlite3_busy_timeout(handle, 5000);
    db->exec(*db->writer_, "PRAGMA journal_mode=WAL");
    // FULL: a commit is on disk (the WAL synced) before the write is answered.
    db->exec(*db->writer_, "PRAGMA synchronous=FULL");
    // SQLite applies this per connection and ignores it inside a transaction, so it has to come
    // before the migrations.
    db->exec(*db->writer_, "PRAGMA foreign_keys=ON");
    db->migrate();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // SQLite made -wal and -shm by now, with the data file's mode; make sure of it.
  make_private(path, false);
  return db;
}

Db::~Db() {
  // The writer closes after the readers.
  readers_.clear();
  writer_.reset();
}

void Db::exec(Conn& c, const char* sql) { exec_plain(c.db, sql); }

// Returns the cached or new statement with its parameters bound by position from 1. Callers wrap
// it in StmtPtr straight away, so that it is reset for the next use even when a step throws.
sqlite3_stmt* Db::prepare(Conn& c, const std::string& sql, std::initializer_list<DbValue> params) {
  sqlite3_stmt* s = nullptr;
  if (auto it = c.statements.find(sql); it != c.statements.end()) {
    s = it->second;
  } else {
    if (sqlite3_prepare_v3(c.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK)
      throw error_of(c.db, "prepare");
    c.statements.emplace(sql, s);
  }
  int i = 1;
  for (const DbValue& v : params) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) rc = sqlite3_bind_null(s, i);
    else if (auto p = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(s, i, *p);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(s, i, *d);
    else {
      const auto& t = std::get<std::string>(v);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the
      // caller's string.
      rc = sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      throw error_of(c.db, "bind");
    }
    ++i;
  }
  return s;
}

// Columns are keyed by name: if a join selects two columns called id, the later one overwrites the
// earlier, so give them aliases.
std::vector<Json> Db::rows_on(Conn& c, const std::string& sql, std::initializer_list<DbValue> params) {
  StmtPtr s(prepare(c, sql, params));
  std::vector<Json> out;
  const int n = sqlite3_column_count(s.get());
  for (;;) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw error_of(c.db, "step");
    Json r = Json::object();
    for (int i = 0; i < n; ++i) r[sqlite3_column_name(s.get(), i)] = column_value(s.get(), i);
    out.push_back(std::move(r));
  }
  return out;
}

// Reads the first column of the first row; no row and a NULL value both give nullopt.
std::optional<std::int64_t> Db::scalar_on(Conn& c, const std::string& sql, std::initializer_list<DbValue> params) {
  StmtPtr s(prepare(c, sql, params));
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) throw error_of(c.db, "step");
  if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

// Reuses a free reader, else opens a new one, else waits for give_back. readers_ owns the
// connections; free_readers_ only points at the idle ones.
Db::Conn* Db::borrow_reader() {
  std::unique_lock lock(readers_mutex_);
  for (;;) {
    if (!free_readers_.empty()) {
      Conn* c = free_readers_.back();
      free_readers_.pop_back();
      return c;
    }
    if (readers_.size() < kMaxReaders) {
      sqlite3* handle = nullptr;
      if (sqlite3_open_v2(path_.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw DbError("cannot open a reader on " + path_ + ": " + msg);
      }
      auto conn = std::make_unique<Conn>();
      conn->db = handle;
      sqlite3_busy_timeout(handle, 5000);
      // A write that reaches a reader by mistake fails instead of bypassing mutex_.
      exec_plain(handle, "PRAGMA query_only=ON");
      Conn* c = conn.get();
      readers_.push_back(std::move(conn));
      return c;
    }
    readers_cv_.wait(lock);
  }
}

void Db::give_back(Conn* c) {
  {
    std::lock_guard lock(readers_mutex_);
    free_readers_.push_back(c);
  }
  readers_cv_.notify_one();
}

std::size_t Db::reader_count() {
  std::lock_guard lock(readers_mutex_);
  return readers_.size();
}

// Where a read runs: the writer inside this thread's transaction (to see its
// own writes), this thread's snapshot reader, or a reader borrowed for it.
template <typename F>
auto Db::read(const std::string& sql, F&& f) -> decltype(f(std::declval<Conn&>())) {
  Held& h = held(this);
  // A second connection to an in-memory database would see a separate, empty one, so these paths
  // stay on the writer.
  const bool in_memory = path_.empty() || path_ == ":memory:" || path_.starts_with("file:");
  if (h.writer_depth > 0 || !is_read(sql) || in_memory) {
    forget_if_empty(this);
    std::lock_guard lock(mutex_);
    return f(*writer_);
  }
  if (h.reader) return f(*h.reader);
  forget_if_empty(this);
  Conn* c = borrow_reader();
  // A destructor returns the reader, so it also goes back to the pool when f throws.
  struct Return {
    Db* db;
    Conn* c;
    ~Return() { db->give_back(c); }
  } back{this, c};
  return f(*c);
}

// The view points into SQLite's buffer and lasts only until the next step or reset; NULL gives an
// empty view.
std::string_view Db::Row::text(int i) const {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
  return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(s_, i))) : std::string_view();
}

// Calls f while the statement is still open, so rows are not collected in memory. When the query
// runs on the writer, mutex_ stays held for the whole loop.
void Db::each(const std::string& sql, std::initializer_list<DbValue> params, const std::function<void(const Row&)>& f) {
  read(sql, [&](Conn& c) {
    StmtPtr s(prepare(c, sql, params));
    const Row row(s.get());
    for (;;) {
      const int rc = sqlite3_step(s.get());
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW) throw error_of(c.db, "step");
      f(row);
    }
  });
}

std::vector<Json> Db::rows(const std::string& sql, std::initializer_list<DbValue> params) {
  return read(sql, [&](Conn& c) { return rows_on(c, sql, params); });
}

// Fetches the full result before taking its first row, so a query that can match many needs its
// own LIMIT 1.
std::optional<Json> Db::row(const std::string& sql, std::initializer_list<DbValue> params) {
  auto all = rows(sql, params);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

// Inside a WriterHold this thread already has mutex_, so the mutex must allow locking again by its
// owner.
int Db::run(const std::string& sql, std::initializer_list<DbValue> params) {
  std::lock_guard lock(mutex_);
  StmtPtr s(prepare(*writer_, sql, params));
  int rc;
  // Steps past returned rows, so a statement with RETURNING runs to its end.
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw error_of(writer_->db, "step");
  // Read while mutex_ is still held, before another thread's write can change the count.
  return sqlite3_changes(writer_->db);
}

std::optional<std::int64_t> Db::scalar_int(const std::string& sql, std::initializer_list<DbValue> params) {
  return read(sql, [&](Conn& c) { return scalar_on(c, sql, params); });
}

// The outermost hold (depth 0) begins the transaction; one inside it gets depth 1 and the
// savepoint nested_1, and so on. mutex_ stays locked until the destructor.
Db::WriterHold::WriterHold(Db& db) : db_(db) {
  db_.mutex_.lock();
  Held& h = held(&db_);
  depth_ = h.writer_depth++;
  try {
    // IMMEDIATE takes the write lock now, so waiting for another process happens here and not
    // halfway through the work.
    if (depth_ == 0) db_.exec(*db_.writer_, "BEGIN IMMEDIATE");
    else db_.exec(*db_.writer_, ("SAVEPOINT nested_" + std::to_string(depth_)).c_str());
  } catch (...) {
    --h.writer_depth;
    forget_if_empty(&db_);
    db_.mutex_.unlock();
    throw;
  }
}

// If the statement throws, done_ stays false and the destructor rolls back. A nested commit only
// releases its savepoint: an outer rollback still undoes its changes.
void Db::WriterHold::commit() {
  if (depth_ == 0) db_.exec(*db_.writer_, "COMMIT");
  else db_.exec(*db_.writer_, ("RELEASE nested_" + std::to_string(depth_)).c_str());
  done_ = true;
}

void Db::WriterHold::rollback() {
  if (done_) return;
  if (depth_ == 0) {
    // Errors are ignored because this also runs from the destructor, which must not throw.
    sqlite3_exec(db_.writer_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    const std::string n = "nested_" + std::to_string(depth_);
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
    sqlite3_exec(db_.writer_->db, ("ROLLBACK TO " + n + "; RELEASE " + n).c_str(), nullptr, nullptr, nullptr);
  }
  done_ = true;
}

// Unlocks last, so no other thread gets the writer with this transaction still open.
Db::WriterHold::~WriterHold() {
  if (!done_) rollback();
  --held(&db_).writer_depth;
  forget_if_empty(&db_);
  db_.mutex_.unlock();
}

// Pins one reader to this thread, so that its reads see the same state until the snapshot ends.
// Inside a write transaction the result is an empty Snapshot, as reads already go to the writer
// there.
Db::Snapshot Db::lock() {
  Held& h = held(this);
  const bool in_memory = path_.empty() || path_ == ":memory:" || path_.starts_with("file:");
  if (h.writer_depth > 0 || in_memory) {
    forget_if_empty(this);
    return Snapshot(nullptr);
  }
  // Nested snapshots share the reader and the state taken by the outermost one.
  if (h.snapshot_depth++ == 0) {
    h.reader = borrow_reader();
    try {
      exec(*h.reader, "BEGIN");
      // The read transaction takes its snapshot at its first read: take it now.
      scalar_on(*h.reader, "SELECT COUNT(*) FROM schema_migrations", {});
    } catch (...) {
      Conn* c = h.reader;
      h.reader = nullptr;
      h.snapshot_depth = 0;
      sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      give_back(c);
      forget_if_empty(this);
      throw;
    }
  }
  return Snapshot(this);
}

void Db::Snapshot::unlock() {
  if (!db_) return;
  Db* db = db_;
  // Cleared first, so a second unlock, or the destructor after one, does nothing.
  db_ = nullptr;
  Held& h = held(db);
  // Only the outermost snapshot ends the read transaction and returns the reader.
  if (--h.snapshot_depth == 0 && h.reader) {
    Conn* c = h.reader;
    h.reader = nullptr;
    sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    db->give_back(c);
  }
  forget_if_empty(db);
}

Db::Snapshot::~Snapshot() { unlock(); }

// Gives 0 for a database with no migration applied yet.
int Db::schema_version() {
  return static_cast<int>(scalar_int("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").value_or(0));
}

void Db::migrate() {
  exec(*writer_, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  const int current = schema_version();
  const auto& all = migrations();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The version is the position in the list plus one, so new migrations go at the end. With
    // current at 3, indexes 0 to 2 are skipped and index 3 is applied as version 4.
    const int version = static_cast<int>(i) + 1;
    if (version <= current) continue;
    // The schema change and its version row commit together, so a failed migration leaves neither
    // and is tried again at the next open.
    transaction([&] {
      exec(*writer_, all[i]);
      run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, datetime('now'))", {std::int64_t{version}});
    });
  }
}

}  // namespace kestrim::server
