// Records from another replica are untrusted: a well-formed record of every kind passes, and each
// row of the table below breaks one rule and must be refused with that rule's reason.

#include <functional>

#include "StoreTestSupport.h"
#include "core/Uuid.h"

namespace {

// Exercises KnowledgeBase::validateRecord against a real knowledge base in a scratch folder. The
// fixture prepares the few rows that some checks look up, and good() builds an acceptable record
// of a given kind from the fixture's shared IDs. One test feeds those records and some permitted
// variants through the check. The other takes a new record from good() for each table row, applies
// that row's single mutation and compares the returned reason text exactly. The table therefore
// depends on good() staying valid: a flaw there would surface as the wrong reason in many rows.
std::string NewUuid()
{
    return Uuid::random().toString();
}

class Validation : public ::testing::Test
{
protected:
    // Runs after all member initializers, so kb, document, replica and entryUuid are ready when
    // good() and WriteRevision() use them.
    Validation()
    {
        // A folder entry for the removal to refer to, and a revision of another document for the
        // purge-list rule.
        KbRecord entry = good("fent");
        // Replaces the random UUID from good() with the one that good("frem") reuses; without this
        // stored entry a well-formed removal would be refused with "Ordnereintrag fehlt".
        entry.uuid = entryUuid;
        foreignRevision = WriteRevision(*kb, NewUuid(), {}, "Fremd", kTime);
        KnowledgeBaseTestAccess::inTransaction(*kb, [&] { KnowledgeBaseTestAccess::storeRecord(*kb, entry); });
    }

    // A record of `kind` that passes every check.
    KbRecord good(const std::string& kind) const
    {
        // No key produced these 64 equal bytes, so the passing test holds only while
        // validateRecord checks a signature's form and leaves cryptographic verification out. The
        // table shows 63 bytes being refused.
        const std::string signature(64, 's');
        KbRecord rec{kind, NewUuid(), {}, {}};
        if (kind == "rev") {
            rec.fields = {{"document_uuid", document}, {"author", "Erika"},     {"replica_uuid", replica},
                          {"created_at", kTime},       {"deleted", "0"},        {"body", KbdBody("Brief")},
                          {"author_id", owner.id},     {"signature", signature}};
            // This predecessor exists nowhere in kb; a revision whose parent has not arrived yet
            // must still pass.
            rec.parents = {NewUuid()};
        } else if (kind == "frev") {
            // Leaves out parent_folder, which makes that column optional; once present it has to
            // be a UUID, as a table row shows.
            rec.fields = {{"folder_uuid", NewUuid()}, {"name", "Akten"},       {"author", "Erika"},
                          {"replica_uuid", replica},  {"created_at", kTime},   {"deleted", "0"},
                          {"author_id", owner.id},    {"signature", signature}};
        } else if (kind == "fent") {
            rec.fields = {{"folder_uuid", NewUuid()},
                          {"document_uuid", document},
                          {"author", "Erika"},
                          {"replica_uuid", replica},
                          {"created_at", kTime}};
        } else if (kind == "frem") {
            // A removal carries the UUID of the entry it removes, not one of its own.
            rec.uuid = entryUuid;
            rec.fields = {{"author", "Erika"}, {"replica_uuid", replica}, {"created_at", kTime}};
        } else if (kind == "prof") {
            // ID and key must come from the same identity: the table swaps in another 32-byte key
            // and expects "Schlüssel passt nicht zur Identität".
            rec.fields = {{"identity_uuid", owner.id}, {"public_key", owner.publicKey}, {"name", "Erika"},
                          {"has_password", "0"},       {"created_at", kTime},           {"signature", signature}};
        } else if (kind == "succ") {
            rec.fields = {{"old_identity", NewUuid()},
                          {"new_identity", owner.id},
                          {"created_at", kTime},
                          {"signature_old", signature},
                          {"signature_new", signature}};
        } else if (kind == "kbnm") {
            rec.fields = {{"name", "Akten"},
                          {"identity_uuid", owner.id},
                          {"replica_uuid", replica},
                          {"created_at", kTime},
                          {"signature", signature}};
        } else if (kind == "purg") {
            rec.fields = {{"document_uuid", document},
                          {"identity_uuid", owner.id},
                          {"replica_uuid", replica},
                          {"created_at", kTime},
                          {"signature", signature}};
        } else if (kind == "ekey") {
            // Unlike the key in "prof", this one is unrelated to the owner's and only its length
            // is tested: 32 bytes pass, 31 are refused.
            rec.fields = {{"identity_uuid", owner.id},
                          {"public_key", std::string(32, 'k')},
                          {"created_at", kTime},
                          {"signature", signature}};
        } else if (kind == "prge") {
            // The list is comma-separated and strictly ascending, so low must precede high; the
            // reverse order and a repeated UUID are both refused. Neither UUID is stored in kb, so
            // unknown revisions are accepted, while one known to belong to another document is
            // not.
            rec.fields = {{"document_uuid", document}, {"revisions", kLowUuid + "," + kHighUuid},
                          {"identity_uuid", owner.id}, {"replica_uuid", replica},
                          {"created_at", kTime},       {"signature", signature}};
        } else if (kind == "mark") {
            rec.fields = {
                {"identity_uuid", owner.id}, {"document_uuid", document}, {"kind", "read"},        {"value", ""},
                {"created_at", kTime},       {"replica_uuid", replica},   {"signature", signature}};
        }
        return rec;
    }

    // Has exactly the accepted shape, with "T", milliseconds and "Z"; table rows drop the
    // milliseconds or replace the "T" with a space to get "ungültiger Zeitpunkt".
    static inline const std::string kTime = "2024-05-01T12:30:00.125Z";
    // Fixed rather than random because the purge list depends on order: the first digits, 1 and 2,
    // guarantee that this one sorts before kHighUuid.
    static inline const std::string kLowUuid = "11111111-0000-4000-8000-000000000000";
    static inline const std::string kHighUuid = "22222222-0000-4000-8000-000000000000";

    // Declaration order matters: kb is created from folder and owner, so both must come first, and
    // kb is then destroyed before the folder holding its file.
    ScratchFolder folder;
    Identity owner = MakeIdentity("Erika");
    std::unique_ptr<KnowledgeBase> kb = CreateKb(folder.path("v.kb"), owner);
    const std::string document = NewUuid();
    const std::string replica = NewUuid();
    const std::string entryUuid = NewUuid();
    // Not initialized here because it is the result of writing a revision, which the constructor
    // does once kb exists.
    std::string foreignRevision;
};

TEST_F(Validation, WellFormedRecordsPass)
{
    std::vector<KbRecord> records;
    // Walks the program's own list of kinds, so a newly registered kind is tested without editing
    // this test.
    for (const KbRecordKind& kind : KbRecordKinds()) {
        records.push_back(good(kind.kind));
    }
    KbRecord tombstone = good("rev");
    // Body and flag have to change together: deleted "1" with a body is refused as "Tombstone mit
    // Inhalt", and deleted "0" without one as "Revision ohne Inhalt".
    tombstone.fields.erase("body");
    tombstone.fields["deleted"] = "1";
    tombstone.parents.clear();
    KbRecord manyParents = good("rev");
    // 1000 is the largest permitted count; the table refuses 1001. NewUuid() is evaluated once, so
    // all entries are equal and repeated predecessors are accepted too.
    manyParents.parents.assign(1000, NewUuid());
    KbRecord unsignedRevision = good("rev");
    // ID and signature are only optional as a pair; removing just one is a failing case in the
    // table.
    unsignedRevision.fields.erase("author_id");
    unsignedRevision.fields.erase("signature");
    KbRecord readMark = good("mark");
    readMark.fields["value"] = NewUuid();
    KbRecord favorite = good("mark");
    favorite.fields["kind"] = "favorite";
    favorite.fields["value"] = "1";
    KbRecord upperCase = good("fent");
    // Uppercase hex digits must count as a valid UUID.
    upperCase.fields["folder_uuid"] = "ABCDEF01-0000-4000-8000-000000000000";
    for (const KbRecord& rec : {tombstone, manyParents, unsignedRevision, readMark, favorite, upperCase}) {
        records.push_back(rec);
    }
    for (const KbRecord& rec : records) {
        SCOPED_TRACE(rec.kind);
        std::string reason;
        EXPECT_TRUE(kb->validateRecord(rec, reason)) << reason;
    }
}

TEST_F(Validation, EachBrokenRuleGivesItsReason)
{
    struct Case
    {
        const char* label;
        const char* kind;
        std::function<void(KbRecord&)> breakIt;
        std::string reason;
    };
    // The returned lambda outlives this call, so it captures by copy; column may stay a bare
    // pointer because callers pass string literals. Assigning through fields[column] overwrites an
    // existing column or adds a new one, which is how the rows introduce record_uuid or
    // encryption.
    const auto set = [](const char* column, std::string value) {
        return [column, value](KbRecord& rec) { rec.fields[column] = value; };
    };
    const auto drop = [](const char* column) { return [column](KbRecord& rec) { rec.fields.erase(column); }; };
    // Some rows also pin the order of checks: a name of 201 characters must report "zu lang: name"
    // before the rule for names is consulted.
    const std::vector<Case> cases = {
        {"Art unbekannt", "fent", [](KbRecord& rec) { rec.kind = "xyz"; }, "unbekannte Art"},
        {"UUID kaputt", "fent", [](KbRecord& rec) { rec.uuid = "keine-uuid"; }, "ungültige UUID"},
        {"eigene Schlüsselspalte", "kbnm", set("record_uuid", NewUuid()), "unbekannte Spalte record_uuid"},
        {"erste fremde Spalte nach Namen", "fent",
         [](KbRecord& rec) {
             // Inserted in reverse on purpose: the reason must name "aaa", the first unknown
             // column by name, not the first one added.
             rec.fields["zzz"] = "1";
             rec.fields["aaa"] = "1";
         },
         "unbekannte Spalte aaa"},
        {"Zeit ohne Millisekunden", "fent", set("created_at", "2024-05-01T12:30:00Z"), "ungültiger Zeitpunkt"},
        {"Zeit mit Leerzeichen", "fent", set("created_at", "2024-05-01 12:30:00.125Z"), "ungültiger Zeitpunkt"},
        {"Autor zu lang", "fent", set("author", std::string(201, 'a')), "zu lang: author"},
        {"Name zu lang vor der Namensregel", "kbnm", set("name", std::string(201, 'n')), "zu lang: name"},
        {"Signatur zu kurz", "kbnm", set("signature", std::string(63, 's')), "ungültige Signatur"},
        {"Signatur ohne ID", "rev", drop("author_id"), "Signatur ohne ID oder ID ohne Signatur"},
        {"ID ohne Signatur", "frem", set("author_id", NewUuid()), "Signatur ohne ID oder ID ohne Signatur"},
        {"Replik keine UUID", "fent", set("replica_uuid", "x"), "ungültige UUID in replica_uuid"},
        {"Elternordner keine UUID", "frev", set("parent_folder", ""), "ungültige UUID in parent_folder"},
        {"Pflichtspalte fehlt", "rev", drop("deleted"), "Spalte deleted fehlt"},
        {"Flag keine 0 oder 1", "rev", set("deleted", "2"), "ungültiger Wert in deleted"},
        {"Verfahren unbekannt", "rev", set("encryption", "rot13"), "unbekanntes Verfahren der Verschlüsselung"},
        {"Tombstone mit Inhalt", "rev", set("deleted", "1"), "Tombstone mit Inhalt"},
        {"Revision ohne Inhalt", "rev", drop("body"), "Revision ohne Inhalt"},
        {"zu viele Vorgänger", "rev", [](KbRecord& rec) { rec.parents.assign(1001, NewUuid()); }, "zu viele Vorgänger"},
        {"Vorgänger ist sie selbst", "rev", [](KbRecord& rec) { rec.parents = {rec.uuid}; }, "ungültiger Vorgänger"},
        {"Vorgänger keine UUID", "rev", [](KbRecord& rec) { rec.parents = {"p"}; }, "ungültiger Vorgänger"},
        {"Inhalt kein KBD", "rev", set("body", "{}"),
         "Inhalt ungültig: kein KBD-Dokument (format fehlt oder ist nicht \"KBD\")"},
        {"Inhalt zu groß", "rev", set("body", std::string(16 * 1024 * 1024 + 1, ' ')), "Inhalt ungültig: "},
        {"Ordnername mit Schrägstrich", "frev", set("name", "a/b"), "ungültiger Ordnername"},
        {"Ordnername leer", "frev", set("name", ""), "ungültiger Ordnername"},
        {"Entfernung ohne Eintrag", "frem", [](KbRecord& rec) { rec.uuid = NewUuid(); }, "Ordnereintrag fehlt"},
        {"Schlüssel einer anderen ID", "prof", set("public_key", std::string(32, 'x')),
         "Schlüssel passt nicht zur Identität"},
        {"Passwort-Flag kaputt", "prof", set("has_password", "ja"), "ungültiger Wert in has_password"},
        {"Übergang mit kurzer Signatur", "succ", set("signature_new", "kurz"), "ungültige Signatur"},
        {"Name mit Zeilenumbruch", "kbnm", set("name", "a\nb"), "Name mit Zeilenumbruch"},
        {"Name aus Leerzeichen", "kbnm", set("name", "  "), "Name fehlt"},
        {"Schlüssel zu kurz", "ekey", set("public_key", std::string(31, 'k')), "ungültiger Schlüssel"},
        {"Liste absteigend", "prge", set("revisions", kHighUuid + "," + kLowUuid), "ungültige Liste der Fassungen"},
        {"Liste doppelt", "prge", set("revisions", kLowUuid + "," + kLowUuid), "ungültige Liste der Fassungen"},
        {"Liste leer", "prge", set("revisions", ""), "ungültige Liste der Fassungen"},
        {"Liste mit leerem Eintrag", "prge", set("revisions", "," + kLowUuid), "ungültige Liste der Fassungen"},
        {"Fassung eines anderen Dokuments", "prge",
         [this](KbRecord& rec) { rec.fields["revisions"] = foreignRevision; },
         "Fassung gehört zu einem anderen Dokument"},
        {"Favorit ohne Wert", "mark",
         [](KbRecord& rec) {
             rec.fields["kind"] = "favorite";
             rec.fields["value"] = "";
         },
         "ungültige Marke"},
        {"Marke unbekannter Art", "mark", set("kind", "stern"), "ungültige Marke"},
        {"Lesemarke keine UUID", "mark", set("value", "gelesen"), "ungültige Marke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, so mutations never add up and exactly one row's change is under
        // test.
        KbRecord rec = good(c.kind);
        c.breakIt(rec);
        std::string reason;
        EXPECT_FALSE(kb->validateRecord(rec, reason));
        // Refusal alone is not enough; a record turned away by a different rule fails here, which
        // reveals a check that is hidden behind another.
        EXPECT_EQ(reason, c.reason);
    }
}

} // namespace
