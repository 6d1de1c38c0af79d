// The table of record kinds. Its order is part of the behaviour: lookups walk it from the top.

#include "store/KbRecord.h"

const std::vector<KbRecordKind>& KbRecordKinds()
{
    static const std::vector<KbRecordKind> kinds = {
        {"prof",
         "identity_profiles",
         "record_uuid",
         {{"identity_uuid", 'T'},
          {"public_key", 'B'},
          {"name", 'T'},
          {"has_password", 'I'},
          {"created_at", 'T'},
          {"signature", 'B'}}},
        {"succ",
         "identity_successions",
         "record_uuid",
         {{"old_identity", 'T'},
          {"new_identity", 'T'},
          {"created_at", 'T'},
          {"signature_old", 'B'},
          {"signature_new", 'B'}}},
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
          {"encryption", 'T'}}},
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
          {"signature", 'B'}}},
        {"fent",
         "folder_entries",
         "entry_uuid",
         {{"folder_uuid", 'T'},
          {"document_uuid", 'T'},
          {"author", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"author_id", 'T'},
          {"signature", 'B'}}},
        {"frem",
         "folder_entry_removals",
         "entry_uuid",
         {{"author", 'T'}, {"replica_uuid", 'T'}, {"created_at", 'T'}, {"author_id", 'T'}, {"signature", 'B'}}},
        {"kbnm",
         "kb_names",
         "record_uuid",
         {{"name", 'T'}, {"identity_uuid", 'T'}, {"replica_uuid", 'T'}, {"created_at", 'T'}, {"signature", 'B'}}},
        {"purg",
         "purged_documents",
         "record_uuid",
         {{"document_uuid", 'T'},
          {"identity_uuid", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"signature", 'B'}}},
        {"ekey",
         "encryption_keys",
         "record_uuid",
         {{"identity_uuid", 'T'}, {"public_key", 'B'}, {"created_at", 'T'}, {"signature", 'B'}}},
        {"prge",
         "purged_revisions",
         "record_uuid",
         {{"document_uuid", 'T'},
          {"revisions", 'T'},
          {"identity_uuid", 'T'},
          {"replica_uuid", 'T'},
          {"created_at", 'T'},
          {"signature", 'B'}}},
        {"mark",
         "personal_marks",
         "record_uuid",
         {{"identity_uuid", 'T'},
          {"document_uuid", 'T'},
          {"kind", 'T'},
          {"value", 'T'},
          {"created_at", 'T'},
          {"replica_uuid", 'T'},
          {"signature", 'B'}}},
    };
    return kinds;
}

const KbRecordKind* FindRecordKind(const std::string& kind)
{
    for (const KbRecordKind& row : KbRecordKinds()) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

std::string LogCursorText(const KbLogEntry& entry)
{
    return entry.kind + ":" + entry.recordUuid;
}
