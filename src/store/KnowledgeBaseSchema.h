// The SQL scripts that build a knowledge base's schema. Creation runs them in a fixed order and
// migration runs the ones an older file lacks; each is one text of CREATE statements, never built
// from outside input.
#pragma once

namespace KbSchema {

// metadata, revisions, blobs, the old revision order list and the derived document tables.
extern const char* const kBaseScript;
// Folder records, the old folder order list and the derived folder tables.
extern const char* const kFolderScript;
// The index that finds a folder's siblings by name without reading every folder; added to older files
// when they are opened for writing.
extern const char* const kFolderIndexScript;
// The record log, profiles, successions, personal marks, partners and rejected records.
extern const char* const kLogScript;
extern const char* const kReadMarksScript;
extern const char* const kLocalSettingsScript;
extern const char* const kNamesScript;
extern const char* const kFieldValuesScript;
// The index that serves every read of field values by name, covering what they read, so a view's
// values for 100,000 documents come in order without a sort or a visit to the table; it replaces the
// narrower index of older files when they are opened for writing.
extern const char* const kFieldValuesIndexScript;
extern const char* const kPurgeScript;
extern const char* const kKeysScript;
extern const char* const kWaitingPurgesScript;
// Replaces the category table of the very first schema by document_tags.
extern const char* const kTagsConversion;

} // namespace KbSchema
