// The floor of a storage benchmark: the very rows the program wrote, written again with plain prepared
// INSERTs into a new file of the same schema, on a connection with the program's own settings, with the
// same commit pattern. Nothing the program does on top of writing its rows (reading the source,
// parsing, deriving) is in it, so a program at the floor's speed writes no row it need not write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "core/Identity.h"
#include "store/KnowledgeBase.h"

#include "StoreBenchSupport.h"

// One column value as SQLite gave it.
struct FloorValue
{
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

struct FloorTable
{
    std::string name;
    std::string insert;
    int columns = 0;
    // Every row the program added, in the order it added them (rowid order), with their rowids.
    std::vector<std::vector<FloorValue>> rows;
    std::vector<std::int64_t> rowids;
};

// The rowid of the last row of every table, taken after each transaction of a measured run: which
// of the rows went into which transaction.
using FloorBoundaries = std::vector<std::map<std::string, std::int64_t>>;

// Reads the boundaries off a second connection to the file a measured run writes; the run calls
// take() after each of its transactions.
class FloorBoundaryReader
{
public:
    explicit FloorBoundaryReader(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            throw std::runtime_error(path + ": " + sqlite3_errmsg(db));
        }
    }
    ~FloorBoundaryReader() { close(); }
    // Before the measured run closes its own connection, so that the last one to close folds the
    // write-ahead log into the file.
    void close()
    {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    FloorBoundaryReader(const FloorBoundaryReader&) = delete;
    FloorBoundaryReader& operator=(const FloorBoundaryReader&) = delete;

    void take()
    {
        std::vector<std::string> names;
        sqlite3_stmt* stmt = BenchPrepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                              "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'search_index_%'");
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        std::map<std::string, std::int64_t> last;
        for (const std::string& name : names) {
            sqlite3_stmt* max = BenchPrepare(db, ("SELECT COALESCE(max(rowid), 0) FROM \"" + name + "\"").c_str());
            sqlite3_step(max);
            last[name] = sqlite3_column_int64(max, 0);
            sqlite3_finalize(max);
        }
        boundaries.push_back(std::move(last));
    }

    FloorBoundaries boundaries;

private:
    sqlite3* db = nullptr;
};

// The rows a finished file holds beyond those of a new file of the same schema, table by table, and
// the writing of them into a new file in units (a document, a batch), each in its own transaction.
class FloorRows
{
public:
    // Reads `finished` against `fresh`, a file that KnowledgeBase::create made and nothing else wrote.
    FloorRows(const std::string& finished, const std::string& fresh)
    {
        sqlite3* done = Open(finished);
        sqlite3* empty = Open(fresh);
        sqlite3_stmt* names =
            BenchPrepare(done, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "AND name NOT LIKE 'search_index_%' "
                               // Rows that others refer to go first, so that every reference finds its row.
                               "ORDER BY name NOT IN ('revisions', 'blobs'), name");
        while (sqlite3_step(names) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
            tables.push_back(read(done, empty, name));
        }
        sqlite3_finalize(names);
        sqlite3_close_v2(empty);
        sqlite3_close_v2(done);
    }

    std::int64_t rowCount() const
    {
        std::int64_t count = 0;
        for (const FloorTable& table : tables) {
            count += static_cast<std::int64_t>(table.rows.size());
        }
        return count;
    }

    // Writes every row into `target` (a copy of the fresh file) in `units` transactions; each table's
    // rows are spread evenly over them in their order. Before each commit, beforeCommit(unit) does the
    // unit's own work (signing, verifying). The connection is set up as the program sets up its own.
    template <typename Work> void write(const std::string& target, std::size_t units, const Work& beforeCommit) const
    {
        write(target, units, beforeCommit,
              [&](const FloorTable& table, std::size_t unit) { return table.rows.size() * (unit + 1) / units; });
    }

    // The same with the rows cut into transactions where the measured run cut them.
    template <typename Work>
    void write(const std::string& target, const FloorBoundaries& boundaries, const Work& beforeCommit) const
    {
        write(target, boundaries.size(), beforeCommit, [&](const FloorTable& table, std::size_t unit) {
            const auto last = boundaries[unit].find(table.name);
            const std::int64_t limit = last == boundaries[unit].end() ? 0 : last->second;
            const auto end = std::upper_bound(table.rowids.begin(), table.rowids.end(), limit);
            return static_cast<std::size_t>(end - table.rowids.begin());
        });
    }

private:
    // unitEnd(table, unit) tells how many of the table's rows the first unit + 1 units hold.
    template <typename Work, typename UnitEnd>
    void write(const std::string& target, std::size_t units, const Work& beforeCommit, const UnitEnd& unitEnd) const
    {
        sqlite3* db = Open(target);
        KnowledgeBase::configureConnection(db);
        std::vector<sqlite3_stmt*> inserts;
        for (const FloorTable& table : tables) {
            inserts.push_back(BenchPrepare(db, table.insert.c_str()));
        }
        std::vector<std::size_t> next(tables.size(), 0);
        for (std::size_t unit = 0; unit < units; ++unit) {
            beforeCommit(unit);
            BenchExec(db, "BEGIN IMMEDIATE");
            for (std::size_t t = 0; t < tables.size(); ++t) {
                const FloorTable& table = tables[t];
                const std::size_t end = std::max(next[t], unitEnd(table, unit));
                for (; next[t] < end; ++next[t]) {
                    bind(inserts[t], table.rows[next[t]]);
                    if (sqlite3_step(inserts[t]) != SQLITE_DONE) {
                        throw std::runtime_error(table.insert + ": " + sqlite3_errmsg(db));
                    }
                    sqlite3_reset(inserts[t]);
                }
            }
            BenchExec(db, "COMMIT");
        }
        for (sqlite3_stmt* insert : inserts) {
            sqlite3_finalize(insert);
        }
        sqlite3_close_v2(db);
    }

    static sqlite3* Open(const std::string& path)
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close_v2(db);
            throw std::runtime_error(path + ": " + message);
        }
        return db;
    }

    static std::int64_t Count(sqlite3* db, const std::string& table)
    {
        sqlite3_stmt* stmt = BenchPrepare(db, ("SELECT count(*) FROM \"" + table + "\"").c_str());
        sqlite3_step(stmt);
        const std::int64_t count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }

    static FloorTable read(sqlite3* done, sqlite3* empty, const std::string& name)
    {
        FloorTable table;
        table.name = name;
        std::string columns;
        std::string marks;
        sqlite3_stmt* info = BenchPrepare(done, ("PRAGMA table_info(\"" + name + "\")").c_str());
        while (sqlite3_step(info) == SQLITE_ROW) {
            columns += std::string(table.columns ? ", " : "") + "\"" +
                       reinterpret_cast<const char*>(sqlite3_column_text(info, 1)) + "\"";
            marks += table.columns ? ", ?" : "?";
            ++table.columns;
        }
        sqlite3_finalize(info);
        table.insert = "INSERT INTO \"" + name + "\" (" + columns + ") VALUES (" + marks + ")";
        // The rows of a new file come first and are there already.
        const std::int64_t present = Count(empty, name);
        sqlite3_stmt* rows = BenchPrepare(done, ("SELECT rowid, " + columns + " FROM \"" + name +
                                                 "\" ORDER BY rowid LIMIT -1 OFFSET " + std::to_string(present))
                                                    .c_str());
        while (sqlite3_step(rows) == SQLITE_ROW) {
            table.rowids.push_back(sqlite3_column_int64(rows, 0));
            std::vector<FloorValue> row(static_cast<std::size_t>(table.columns));
            for (int c = 0; c < table.columns; ++c) {
                FloorValue& value = row[static_cast<std::size_t>(c)];
                const int column = c + 1;
                value.type = sqlite3_column_type(rows, column);
                if (value.type == SQLITE_INTEGER) {
                    value.integer = sqlite3_column_int64(rows, column);
                } else if (value.type == SQLITE_FLOAT) {
                    value.real = sqlite3_column_double(rows, column);
                } else if (value.type != SQLITE_NULL) {
                    const void* data = sqlite3_column_blob(rows, column);
                    value.bytes.assign(static_cast<const char*>(data),
                                       static_cast<std::size_t>(sqlite3_column_bytes(rows, column)));
                }
            }
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(rows);
        return table;
    }

    static void bind(sqlite3_stmt* stmt, const std::vector<FloorValue>& row)
    {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const int index = static_cast<int>(c) + 1;
            const FloorValue& value = row[c];
            const int size = static_cast<int>(value.bytes.size());
            switch (value.type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(stmt, index, value.integer);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(stmt, index, value.real);
                break;
            case SQLITE_TEXT:
                sqlite3_bind_text(stmt, index, value.bytes.data(), size, SQLITE_STATIC);
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(stmt, index, value.bytes.data(), size, SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_null(stmt, index);
            }
        }
    }

    std::vector<FloorTable> tables;
};
