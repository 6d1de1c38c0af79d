// Erasing what earlier contents left in the file. Superseded bodies are emptied when a revision is
// written, but the full-text index keeps deleted words in its segments until they are merged, and
// freed pages and the write-ahead log keep old bytes until the file is rewritten. A document that has
// just been encrypted must leave none of its readable text behind in an unencrypted file.
#include "store/KnowledgeBase.h"

bool KnowledgeBase::eraseOldTraces(std::string& error)
{
    const bool merged = inWriteTransaction(error, [&] {
        // Merging every segment into one drops the entries of deleted rows together with their words.
        exec("INSERT INTO search_index (search_index) VALUES ('optimize')");
    });
    if (!merged) {
        return false;
    }
    try {
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        exec("VACUUM");
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}
