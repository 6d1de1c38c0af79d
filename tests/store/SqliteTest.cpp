// The statement and transaction guards: rollback when a transaction is left uncommitted, error
// texts that name the failing statement, and exact bytes from text and blob columns.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "store/Sqlite.h"

namespace {

// Checks the SQLite wrappers against an in-memory database that the fixture opens anew for each
// test, with one table t. Tests work through the wrappers and use plain sqlite3_exec for extra
// tables. The inner braces carry meaning: a transaction or statement ends at its closing brace,
// and the checks after it rely on that.
class SqliteGuards : public ::testing::Test
{
protected:
    SqliteGuards()
    {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        db.reset(raw);
        sqlite3_exec(db.get(), "CREATE TABLE t (a TEXT, b BLOB, n INTEGER)", nullptr, nullptr, nullptr);
    }

    std::int64_t rowCount()
    {
        // COUNT(*) yields a row even for an empty table, so the column can be read after a single
        // step.
        Stmt stmt(db.get(), "SELECT COUNT(*) FROM t");
        stmt.step();
        return stmt.columnInt64(0);
    }

    void insertRow(const std::string& text)
    {
        // Parameters count from 1, columns from 0. The columns b and n are not named and stay
        // NULL.
        Stmt stmt(db.get(), "INSERT INTO t (a) VALUES (?)");
        stmt.bindText(1, text);
        stmt.run();
    }

    SqliteConnection db;
};

TEST_F(SqliteGuards, UncommittedTransactionRollsBackAndCommittedOneStays)
{
    {
        // No commit before the brace, so the destructor has to undo the insert and the count stays
        // 0.
        Transaction transaction(db.get());
        insertRow("weg");
    }
    EXPECT_EQ(rowCount(), 0);
    {
        Transaction transaction(db.get());
        insertRow("bleibt");
        transaction.commit();
    }
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqliteGuards, SecondTransactionOnOneConnectionThrowsBegin)
{
    Transaction outer(db.get());
    try {
        // SQLite has no nested BEGIN. The outer guard must still be alive here, or the inner one
        // would simply start.
        Transaction inner(db.get());
        FAIL() << "nested transaction accepted";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "SQLite (BEGIN): cannot start a transaction within a transaction");
    }
}

TEST_F(SqliteGuards, FailedCommitRollsBackAndNextTransactionStarts)
{
    sqlite3_exec(db.get(),
                 "PRAGMA foreign_keys = ON; CREATE TABLE parent (id TEXT PRIMARY KEY); "
                 "CREATE TABLE child (p TEXT REFERENCES parent DEFERRABLE INITIALLY DEFERRED)",
                 nullptr, nullptr, nullptr);
    {
        Transaction transaction(db.get());
        Stmt(db.get(), "INSERT INTO child (p) VALUES ('fehlt')").run();
        // SQLite keeps the transaction open after such a failed COMMIT. Without a rollback the
        // BEGIN of the next guard would fail.
        EXPECT_THROW(transaction.commit(), std::runtime_error);
    }
    Transaction next(db.get());
    Stmt stmt(db.get(), "SELECT COUNT(*) FROM child");
    stmt.step();
    EXPECT_EQ(stmt.columnInt64(0), 0);
}

TEST_F(SqliteGuards, ErrorsNameTheStatement)
{
    try {
        // The missing table already fails while the statement is prepared, so no step is needed to
        // get the error.
        Stmt stmt(db.get(), "SELECT * FROM fehlt");
        FAIL();
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "SQLite (SELECT * FROM fehlt): no such table: fehlt");
    }
    sqlite3_exec(db.get(), "CREATE TABLE u (k TEXT PRIMARY KEY)", nullptr, nullptr, nullptr);
    Stmt insert(db.get(), "INSERT INTO u (k) VALUES (?)");
    insert.bindText(1, "a");
    insert.run();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    insert.reset();
    insert.bindText(1, "a");
    try {
        insert.run();
        FAIL();
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "SQLite (INSERT INTO u (k) VALUES (?)): UNIQUE constraint failed: u.k");
    }
}

TEST_F(SqliteGuards, ColumnsReturnExactBytes)
{
    // The explicit length keeps all three bytes; without it the string would end at the zero byte.
    const std::string withZero("a\0b", 3);
    {
        Stmt insert(db.get(), "INSERT INTO t (a, b, n) VALUES (?, ?, ?)");
        insert.bindText(1, withZero);
        insert.bindBlob(2, std::string("\0\xff", 2));
        insert.bindInt64(3, -7);
        insert.run();
        insert.reset();
        insert.bindText(1, "");
        insert.bindNull(2);
        insert.bindNull(3);
        insert.run();
    }
    Stmt stmt(db.get(), "SELECT a, b, n FROM t ORDER BY rowid");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.columnText(0), withZero);
    EXPECT_EQ(stmt.columnBlob(1), std::string("\0\xff", 2));
    EXPECT_EQ(stmt.columnInt64(2), -7);
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.columnText(0), "");
    EXPECT_FALSE(stmt.columnIsNull(0));
    // A NULL blob and an empty one both read as "", so only columnIsNull tells them apart.
    EXPECT_EQ(stmt.columnBlob(1), "");
    EXPECT_TRUE(stmt.columnIsNull(1));
    EXPECT_FALSE(stmt.step());
}

} // namespace
