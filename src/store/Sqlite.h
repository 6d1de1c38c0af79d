// The three guards every storage operation talks to SQLite through: a prepared statement that is
// always finalized, a write transaction that rolls back unless committed, and the error text that
// names the statement that failed. Only KnowledgeBase and its helpers in this folder use them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Closes a connection with sqlite3_close_v2, so statements still open cannot keep it alive.
struct SqliteCloser
{
    void operator()(sqlite3* db) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

// "SQLite (" + context + "): " + the connection's current error message. The context is the
// statement's SQL text or one word such as "PRAGMA", "BEGIN" or "COMMIT".
std::runtime_error SqliteError(sqlite3* db, const std::string& context);

// Prepared statements of one connection kept for reuse: saving a document runs some thirty
// statements, and preparing them anew each time cost more than running them. Only statements that
// are idle (reset, bindings cleared) are kept; a text in use is prepared again for a second user, so
// nested uses of one text never share a statement. The cache must go before its connection closes.
class StatementCache
{
public:
    explicit StatementCache(sqlite3* db) : db(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3* connection() const { return db; }

private:
    friend class Stmt;
    using IdleList = std::vector<sqlite3_stmt*>;
    // The idle list for `sql`, or null when the cache holds as many texts as it keeps.
    IdleList* idleFor(const std::string& sql);

    sqlite3* db;
    std::unordered_map<std::string, IdleList> idle;
};

// A prepared statement on one connection, finalized when the guard goes (or, when it came from a
// StatementCache, made idle and handed back). Parameters count from 1,
// columns from 0. Every failure throws SqliteError with the statement's SQL text as context.
class Stmt
{
public:
    // Prepares the first statement of `sql`; any remainder of the text is ignored.
    Stmt(sqlite3* db, const char* sql);
    Stmt(sqlite3* db, const std::string& sql) : Stmt(db, sql.c_str()) {}
    Stmt(StatementCache& cache, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // True for a row, false when the statement is done.
    bool step();
    // Steps until done: the form used for writes.
    void run();
    // Makes the statement ready for the next row: reset and bindings cleared.
    void reset();

    // Values are copied by SQLite at binding time, so temporaries may be bound.
    void bindText(int index, const std::string& text);
    void bindBlob(int index, const std::string& bytes);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    void bindNull(int index);

    // Exactly the stored bytes (zero bytes included); NULL gives the empty string.
    std::string columnText(int index) const;
    // The same bytes without a copy, valid only until the next step, reset or column call on this row.
    std::string_view columnView(int index) const;
    std::string columnBlob(int index) const;
    std::int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    bool columnIsNull(int index) const;
    // Nothing for NULL, else columnView's bytes: for loops over many rows, as it asks the column once
    // under the connection's lock where columnIsNull and columnView ask three times. Sound without the
    // lock because a connection is used by one thread at a time.
    std::optional<std::string_view> columnViewOrNull(int index) const;

private:
    void checkBind(int result);

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // Where the statement goes back to; null for one that is finalized.
    StatementCache::IdleList* returnTo = nullptr;
};

// A write transaction: "BEGIN IMMEDIATE" takes the write lock at once (waiting up to the
// connection's busy time-out), so two writers never deadlock halfway. Destroyed without commit, it
// rolls back and ignores the result. Only one may be open per connection; nested units of work use
// savepoints.
class Transaction
{
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws SqliteError "COMMIT" on failure; the destructor then rolls back.
    void commit();

private:
    sqlite3* db = nullptr;
    bool committed = false;
};

// A read snapshot for a unit of work made of many statements: without it every statement, and
// every reset of a statement stepped once per row, starts and ends a read transaction of its own,
// taking the file locks each time and possibly seeing another writer's commit halfway through.
// Inside an open transaction it does nothing; the enclosing one already holds the snapshot.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3* db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db = nullptr;
    bool began = false;
};
