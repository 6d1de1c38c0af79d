// Set-up shared by the storage benchmarks: a scratch folder that goes with the fixture, the ID that
// signs, and thin SQLite calls that fill a fixture file with raw rows far faster than the storage
// code would. Each failure throws, so a broken fixture stops the run instead of measuring nothing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

#include "core/Identity.h"
#include "core/Uuid.h"

class BenchFolder
{
public:
    BenchFolder() { std::filesystem::create_directories(root); }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string path(const std::string& name) const { return (root / name).string(); }

private:
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("tovix-bench-" + Uuid::random().toString());
};

// How many documents or records a benchmark works on: TOVIX_BENCH_N, default 100,000, so that a
// short run is possible.
inline int BenchCount()
{
    const char* given = std::getenv("TOVIX_BENCH_N");
    const int count = given ? std::atoi(given) : 0;
    return count > 0 ? count : 100000;
}

inline Identity BenchIdentity()
{
    Identity owner;
    std::string error;
    if (!Identity::create("Bank", owner, error)) {
        throw std::runtime_error(error);
    }
    return owner;
}

inline sqlite3_stmt* BenchPrepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    return stmt;
}

// Binds the texts to the parameters in order, runs the statement once and readies it for the next row.
inline void BenchRun(sqlite3* db, sqlite3_stmt* stmt, std::initializer_list<std::string> values)
{
    int index = 1;
    for (const std::string& value : values) {
        sqlite3_bind_text(stmt, index++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

inline void BenchExec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}
