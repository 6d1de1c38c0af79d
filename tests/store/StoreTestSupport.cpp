// Helpers of the storage tests.

#include "StoreTestSupport.h"

#include "core/Uuid.h"

// Builds what the storage tests start from: identities, knowledge bases, raw SQL access and
// hand-made revisions. Failures are reported as non-fatal GoogleTest failures, so a helper still
// returns and the test runs on. RawDb works on the file through its own connection, beside any
// KnowledgeBase that has it open, while WriteRevision goes through the knowledge base's own
// private helpers.
Identity MakeIdentity(const std::string& name, bool password)
{
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::create(name, identity, error)) << error;
    if (password) {
        EXPECT_TRUE(identity.setPassword("geheim", error, Argon2Params{8, 1, 1})) << error;
    }
    return identity;
}

Identity Locked(const Identity& identity)
{
    // Locks a copy, so the caller's identity stays usable.
    Identity locked = identity;
    locked.lock();
    return locked;
}

// Returns null after a failure, so a caller that may meet one must check before using it.
std::unique_ptr<KnowledgeBase> CreateKb(const std::string& path, const Identity& identity, const std::string& name)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(path, name, identity, error);
    EXPECT_TRUE(kb) << error;
    return kb;
}

std::unique_ptr<KnowledgeBase> OpenKb(const std::string& path, const Identity& identity)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    EXPECT_TRUE(kb) << error;
    return kb;
}

RawDb::RawDb(const std::string& path)
{
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // Waits up to five seconds for a lock held by another connection to the same file instead of
    // failing at once.
    sqlite3_busy_timeout(db, 5000);
}

RawDb::~RawDb()
{
    sqlite3_close_v2(db);
}

std::string RawDb::tryExec(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
        return {};
    }
    // The text is copied before SQLite's buffer is freed.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    // Empty means success to the callers, so a failure without a message still needs some text.
    return text.empty() ? "Fehler" : text;
}

void RawDb::exec(const std::string& sql)
{
    const std::string failure = tryExec(sql);
    EXPECT_EQ(failure, "") << sql;
}

std::vector<std::string> RawDb::rows(const std::string& sql)
{
    std::vector<std::string> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* value = sqlite3_column_text(stmt, i);
            // NULL becomes an empty field: 1, NULL, x gives "1||x". Taking the length from SQLite
            // keeps text with zero bytes whole.
            row += (i ? "|" : "") + (value ? std::string(reinterpret_cast<const char*>(value),
                                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                                           : std::string());
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    return result;
}

std::string RawDb::text(const std::string& sql)
{
    const std::vector<std::string> found = rows(sql);
    // This is the whole first row, so several selected columns come back joined by "|".
    return found.empty() ? std::string() : found.front();
}

std::int64_t RawDb::integer(const std::string& sql)
{
    // The leading zero turns an empty result into 0, where stoll would throw; "42" becomes "042"
    // and still reads as 42.
    return std::stoll("0" + text(sql));
}

std::string KbdBody(const std::string& title)
{
    // The title goes in unescaped, so it must hold no quotes, backslashes or control characters.
    return R"({"body":[],"format":"KBD","title":")" + title + R"(","version":1})";
}

std::string WriteRevision(KnowledgeBase& kb, const std::string& document, const std::vector<std::string>& parents,
                          const std::string& title, const std::string& createdAt)
{
    KbRecord rec;
    rec.kind = "rev";
    rec.uuid = Uuid::random().toString();
    rec.parents = parents;
    const std::string body = KbdBody(title);
    const std::string& author = kb.identity().id;
    rec.fields = {{"document_uuid", document},
                  {"author", kb.identity().name},
                  {"replica_uuid", kb.replicaUuid()},
                  {"created_at", createdAt},
                  {"deleted", "0"},
                  {"body", body},
                  {"author_id", author}};
    // Signed once the other fields are filled in, because the signature is made from the record as
    // it stands.
    rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(kb, rec);
    // Record and log row share one transaction, so neither is committed without the other.
    KnowledgeBaseTestAccess::inTransaction(kb, [&] {
        KnowledgeBaseTestAccess::storeRecord(kb, rec);
        KnowledgeBaseTestAccess::appendLog(kb, "rev", rec.uuid);
    });
    return rec.uuid;
}
