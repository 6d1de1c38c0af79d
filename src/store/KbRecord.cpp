// The table of record kinds. Its order is part of the behaviour: lookups walk it from the top. The
// signed fields of each kind are part of the stored signatures and must never change.

#include "store/KbRecord.h"

#include "core/CanonicalBytes.h"
#include "core/Sha256.h"

namespace {

// Describes each kind of record as one row of data and turns a record into the texts that its
// signature covers. FindRecordKind picks a row by its short tag, and SignedFieldTexts walks the
// signed fields of a row it is handed, one text per field in the row's order. The table is built
// once and only read afterwards. A kind's special cases therefore sit in its row, as a way of
// signing a field, and not in branches on the kind.
constexpr KbSignedAs kFlag = KbSignedAs::Flag;

} // namespace

// The table is a local static: the first call builds it, even when several threads arrive
// together, and it stays unchanged until the process ends. References to it and the pointers from
// FindRecordKind may therefore be kept.
const std::vector<KbRecordKind>& KbRecordKinds()
{
    // The stored columns and the signed fields of a row are separate lists with orders of their
    // own: "frev" stores deleted after created_at but signs it before author_id. Signature columns
    // appear only among the stored ones. "succ" has no signed fields, so SignedFieldTexts returns
    // an empty list for it. The empty column name in "rev" marks the parents, which are no column
    // of the record.
    static const std::vector<KbRecordKind> kinds = {
        {"prof",
         "identity_profiles",
         "record_uuid",
         {{"identity_uuid", 'T'},
          {"public_key", 'B'},
          {"name", 'T'},
          {"has_password", 'I'},
          {"created_at", 'T'},
          {"signature", 'B'}},
         {{"identity_uuid"}, {"public_key"}, {"name"}, {"has_password", kFlag}, {"created_at"}},
         "identity_uuid"},
        {"succ",
         "identity_successions",
         "record_uuid",
         {{"old_identity", 'T'},
          {"new_identity", 'T'},
          {"created_at", 'T'},
          {"signature_old", 'B'},
          {"signature_new", 'B'}},
         {},
         "new_identity"},
        {"rev",
         "revisions",
         "revision_uuid",
         {{"document_uuid", 'T'},
          {"author", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"deleted", 'I'},
          {"body", 'T'},
          {"author_id", 'T'},
          {"signature", 'B'},
          {"encryption", 'T'}},
         {{"document_uuid"},
          {"", KbSignedAs::ParentList},
          {"author_id"},
          {"author"},
          {"replica_uuid"},
          {"created_at"},
          {"deleted", kFlag},
          {"encryption"},
          {"body", KbSignedAs::Digest}},
         "author_id"},
        {"frev",
         "folder_revisions",
         "revision_uuid",
         {{"folder_uuid", 'T'},
          {"parent_folder", 'T'},
          {"name", 'T'},
          {"author", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"deleted", 'I'},
          {"author_id", 'T'},
          {"signature", 'B'}},
         {{"folder_uuid"},
          {"parent_folder"},
          {"name"},
          {"deleted", kFlag},
          {"author_id"},
          {"author"},
          {"replica_uuid"},
          {"created_at"}},
         "author_id"},
        {"fent",
         "folder_entries",
         "entry_uuid",
         {{"folder_uuid", 'T'},
          {"document_uuid", 'T'},
          {"author", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"author_id", 'T'},
          {"signature", 'B'}},
         {{"folder_uuid"}, {"document_uuid"}, {"author_id"}, {"author"}, {"replica_uuid"}, {"created_at"}},
         "author_id"},
        {"frem",
         "folder_entry_removals",
         "entry_uuid",
         {{"author", 'T'}, {"replica_uuid", 'T'}, {"created_at", 'T'}, {"author_id", 'T'}, {"signature", 'B'}},
         {{"author_id"}, {"author"}, {"replica_uuid"}, {"created_at"}},
         "author_id"},
        {"kbnm",
         "kb_names",
         "record_uuid",
         {{"name", 'T'}, {"identity_uuid", 'T'}, {"replica_uuid", 'T'}, {"created_at", 'T'}, {"signature", 'B'}},
         {{"name"}, {"identity_uuid"}, {"replica_uuid"}, {"created_at"}},
         "identity_uuid"},
        {"purg",
         "purged_documents",
         "record_uuid",
         {{"document_uuid", 'T'},
          {"identity_uuid", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"signature", 'B'}},
         {{"document_uuid"}, {"identity_uuid"}, {"replica_uuid"}, {"created_at"}},
         "identity_uuid"},
        {"ekey",
         "encryption_keys",
         "record_uuid",
         {{"identity_uuid", 'T'}, {"public_key", 'B'}, {"created_at", 'T'}, {"signature", 'B'}},
         {{"identity_uuid"}, {"public_key"}, {"created_at"}},
         "identity_uuid"},
        {"prge",
         "purged_revisions",
         "record_uuid",
         {{"document_uuid", 'T'},
          {"revisions", 'T'},
          {"identity_uuid", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"signature", 'B'}},
         {{"document_uuid"}, {"revisions"}, {"identity_uuid"}, {"replica_uuid"}, {"created_at"}},
         "identity_uuid"},
        {"mark",
         "personal_marks",
         "record_uuid",
         {{"identity_uuid", 'T'},
          {"document_uuid", 'T'},
          {"kind", 'T'},
          {"value", 'T'},
          {"created_at", 'T'},
          {"replica_uuid", 'T'},
          {"signature", 'B'}},
         {{"identity_uuid"}, {"document_uuid"}, {"kind"}, {"value"}, {"created_at"}, {"replica_uuid"}},
         "identity_uuid"},
    };
    return kinds;
}

// Compares the tag exactly and returns the first match, or null for an unknown tag, so callers
// must test the result before using it.
const KbRecordKind* FindRecordKind(const std::string& kind)
{
    for (const KbRecordKind& row : KbRecordKinds()) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::string> SignedFieldTexts(const KbRecordKind& kind, const KbRecord& rec)
{
    std::vector<std::string> texts;
    texts.reserve(kind.signedFields.size());
    for (const KbSignedField& field : kind.signedFields) {
        const auto found = rec.fields.find(field.column);
        const bool present = found != rec.fields.end();
        // Each case adds exactly one text, also for an absent column, so that later texts keep
        // their positions. A new way of signing needs its own case here; without one the field
        // would drop out and the rest would move up.
        switch (field.as) {
        case KbSignedAs::Value:
            texts.push_back(present ? found->second : std::string());
            break;
        case KbSignedAs::Flag:
            // Brings a flag to one spelling before it is signed: absent, empty and "0" give "0",
            // while anything else, such as "1" or "2", gives "1".
            texts.push_back(present && !found->second.empty() && found->second != "0" ? "1" : "0");
            break;
        case KbSignedAs::ParentList:
            // Takes the parents from the record itself; the lookup above plays no part in this
            // case.
            texts.push_back(CanonicalStringList(rec.parents));
            break;
        case KbSignedAs::Digest:
            // Signs the digest in place of the text, so a long body adds only a short hex string.
            // An absent body gives an empty text but a present, empty one gives the digest of no
            // bytes, so the two are signed differently.
            texts.push_back(present ? Sha256Hex(found->second) : std::string());
            break;
        }
    }
    return texts;
}

// Joins tag and record ID, as in "rev:" followed by the UUID. No tag in the table contains a
// colon, so the first colon ends the tag.
std::string LogCursorText(const KbLogEntry& entry)
{
    return entry.kind + ":" + entry.recordUuid;
}
