// Drives the document lists with arbitrary stored rows, as a damaged or hostile base holds them: the
// input up to its first NUL byte is a tag path row, the rest a text field value. Every list must come
// back without a crash, however the rows are damaged.
#include "FuzzSupport.h"
#include "core/Identity.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Base
{
    Base() : scratch("lists")
    {
        std::string error;
        Identity identity;
        if (!Identity::create("Fuzz", identity, error)) {
            Fail("keine ID");
        }
        kb = KnowledgeBase::create(scratch.path("listen.kb"), "Listen", identity, error);
        if (!kb) {
            Fail("keine Datenbank");
        }
        KbdDocument document;
        document.title = "Akte";
        document.tags = {{"Arbeit"}};
        if (!kb->createDocument(document, uuid, error)) {
            Fail("kein Dokument");
        }
        if (sqlite3_open(scratch.path("listen.kb").c_str(), &raw) != SQLITE_OK) {
            Fail("keine zweite Verbindung");
        }
    }
    ~Base() { sqlite3_close(raw); }

    // Replaces the document's tag rows and field values with the given texts.
    void store(const std::string& tagPath, const std::string& fieldValue)
    {
        sqlite3_exec(raw, "DELETE FROM document_tags; DELETE FROM field_values", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        for (const char* sql : {"INSERT INTO document_tags VALUES (?1, ?2)",
                                "INSERT INTO field_values (document_uuid, name, name_key, position, type, "
                                "text_value) VALUES (?1, 'Status', 'status', 0, 'text', ?3)"}) {
            if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) {
                Fail("Zeile nicht vorbereitet");
            }
            sqlite3_bind_text(stmt, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, tagPath.data(), int(tagPath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 3, fieldValue.data(), int(fieldValue.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        }
    }

    Scratch scratch;
    std::unique_ptr<KnowledgeBase> kb;
    std::string uuid;
    sqlite3* raw = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Base base;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    base.store(input.substr(0, nul), nul == std::string::npos ? std::string() : input.substr(nul + 1));
    (void)base.kb->listDocuments(kKbListAll);
    (void)base.kb->tagPaths();
    (void)base.kb->documentsWithTag({"Arbeit"});
    (void)base.kb->searchDocuments("akte");
    return 0;
}
