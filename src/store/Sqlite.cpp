// The statement, transaction and error guards over the SQLite C interface.

#include "store/Sqlite.h"

#include <sqlite3.h>

// Wraps SQLite handles so that scope ends release them and failures become exceptions carrying
// SQLite's message. A Stmt either owns its prepared statement or borrows one from a StatementCache
// and gives it back on destruction; the transaction guards roll back what was not committed.
// Statements should end before their cache, as they keep a pointer into its lists. Closing with
// sqlite3_close_v2 tolerates statements still open: SQLite then delays the real close until they
// are finalized.
void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

// Call it before anything else uses the connection, since sqlite3_errmsg describes the most recent
// call.
std::runtime_error SqliteError(sqlite3* db, const std::string& context)
{
    const char* message = db ? sqlite3_errmsg(db) : "out of memory";
    return std::runtime_error("SQLite (" + context + "): " + (message ? message : ""));
}

Stmt::Stmt(sqlite3* db, const char* sql) : db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        // A throwing constructor gets no destructor call, so cleaning up happens here. After a
        // failed prepare the handle is null and finalizing it does nothing, which keeps the error
        // message intact.
        sqlite3_finalize(stmt);
        stmt = nullptr;
        throw SqliteError(db, sql);
    }
    if (!stmt) {
        // Only white space or a comment: nothing to run, which is a caller's mistake.
        throw std::runtime_error(std::string("SQLite (") + sql + "): leere Anweisung");
    }
}

namespace {

// Enough for every fixed text of the storage code; texts beyond it are prepared and finalized as usual.
constexpr std::size_t kCachedTexts = 400;
// More idle copies of one text than this would only be nesting that has since unwound.
constexpr std::size_t kIdleCopies = 4;

} // namespace

// Finalizes only the idle statements; one lent to a living Stmt is in no list.
StatementCache::~StatementCache()
{
    for (auto& [sql, statements] : idle) {
        for (sqlite3_stmt* statement : statements) {
            sqlite3_finalize(statement);
        }
    }
}

// The Stmt keeps the returned pointer for its whole life, so entries must stay in place meanwhile.
// Null means that 400 other texts are already known and this one goes uncached.
StatementCache::IdleList* StatementCache::idleFor(const std::string& sql)
{
    const auto known = idle.find(sql);
    if (known != idle.end()) {
        return &known->second;
    }
    if (idle.size() >= kCachedTexts) {
        return nullptr;
    }
    return &idle.emplace(sql, IdleList{}).first->second;
}

Stmt::Stmt(StatementCache& cache, const std::string& sql) : db(cache.connection())
{
    returnTo = cache.idleFor(sql);
    // The statement leaves the list while in use, so a nested Stmt with the same text gets another
    // one instead of disturbing this one's rows.
    if (returnTo && !returnTo->empty()) {
        stmt = returnTo->back();
        returnTo->pop_back();
        return;
    }
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        throw SqliteError(db, sql);
    }
    if (!stmt) {
        throw std::runtime_error("SQLite (" + sql + "): leere Anweisung");
    }
}

Stmt::~Stmt()
{
    // With four copies idle, a fifth is finalized. A returned one is reset, which also ends a
    // query left half read, and loses its bindings, so the next user starts fresh.
    if (returnTo && returnTo->size() < kIdleCopies) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        returnTo->push_back(stmt);
        return;
    }
    sqlite3_finalize(stmt);
}

bool Stmt::step()
{
    const int result = sqlite3_step(stmt);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw SqliteError(db, sqlite3_sql(stmt));
}

void Stmt::run()
{
    while (step()) {
    }
}

// sqlite3_reset alone would keep the old bindings. Clearing them means each parameter must be
// bound again before the next run, or it is NULL.
void Stmt::reset()
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

void Stmt::checkBind(int result)
{
    if (result != SQLITE_OK) {
        throw SqliteError(db, sqlite3_sql(stmt));
    }
}

void Stmt::bindText(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before the
    // step. An empty string is bound as empty text, not as NULL.
    checkBind(sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Stmt::bindBlob(int index, const std::string& bytes)
{
    checkBind(sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void Stmt::bindInt64(int index, std::int64_t value)
{
    checkBind(sqlite3_bind_int64(stmt, index, value));
}

void Stmt::bindDouble(int index, double value)
{
    checkBind(sqlite3_bind_double(stmt, index, value));
}

void Stmt::bindNull(int index)
{
    checkBind(sqlite3_bind_null(stmt, index));
}

std::string Stmt::columnText(int index) const
{
    return std::string(columnView(index));
}

// The view points into SQLite's memory and ends with the next step or reset; columnText makes a
// copy that lasts. NULL and empty text both give an empty view.
std::string_view Stmt::columnView(int index) const
{
    const unsigned char* text = sqlite3_column_text(stmt, index);
    const int size = sqlite3_column_bytes(stmt, index);
    if (!text || size <= 0) {
        return {};
    }
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::string Stmt::columnBlob(int index) const
{
    const void* bytes = sqlite3_column_blob(stmt, index);
    const int size = sqlite3_column_bytes(stmt, index);
    if (!bytes || size <= 0) {
        return {};
    }
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::int64_t Stmt::columnInt64(int index) const
{
    return sqlite3_column_int64(stmt, index);
}

double Stmt::columnDouble(int index) const
{
    return sqlite3_column_double(stmt, index);
}

bool Stmt::columnIsNull(int index) const
{
    return sqlite3_column_type(stmt, index) == SQLITE_NULL;
}

// Keeps NULL apart from empty text: nullopt for the former, an empty view for the latter.
std::optional<std::string_view> Stmt::columnViewOrNull(int index) const
{
    sqlite3_value* value = sqlite3_column_value(stmt, index);
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_value_text(value);
    const int size = sqlite3_value_bytes(value);
    if (!text || size <= 0) {
        return std::string_view();
    }
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

Transaction::Transaction(sqlite3* db) : db(db)
{
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
    // through the work.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SqliteError(db, "BEGIN");
    }
}

// Also rolls back after a failed COMMIT, because `committed` is set only on success.
Transaction::~Transaction()
{
    if (!committed) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SqliteError(db, "COMMIT");
    }
    committed = true;
}

ReadTransaction::ReadTransaction(sqlite3* db) : db(db)
{
    // Inside a transaction already open, a second BEGIN would fail; this guard then does nothing
    // and leaves the ending to the outer one.
    if (sqlite3_get_autocommit(db) == 0) {
        return;
    }
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SqliteError(db, "BEGIN");
    }
    began = true;
}

ReadTransaction::~ReadTransaction()
{
    // Only read: ending it cannot lose anything, and a rollback also ends it when a statement failed.
    if (began && sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
