// The stored values that the views' conditions test, kept from one rebuild of the navigation to the
// next. A document's values are read again only when its revision changed, so counting the views
// after a save reads that document's values, not those of every document in the base.
#pragma once

#include "core/UuidTextTable.h"
#include "model/ViewValuesByDocument.h"
#include "store/KbTypes.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class KnowledgeBase;

class ViewConditionValues
{
public:
    // The revision a document's values were read at, and whether it was in conflict then.
    struct ReadRevision
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        bool isUuid = false;
        bool conflict = false;
        // The revision's text when it is no UUID.
        std::string text;
    };

    // The values of the fields `names` for `documents`, the live documents with the revisions they have
    // now. All are read when the base object (a base opened again is read whole), the key (its file and
    // who reads it) or the names changed, when "$created" is named, or when more than a quarter of the
    // documents changed; else only the changed ones. Without a base the values are empty.
    // `listStamp`, when not 0, names `documents` as a list that never changes and whose stamp is never
    // given to another: the same stamp as the last update's, with nothing renewed since, checks nothing.
    const ViewValuesByDocument& update(KnowledgeBase* base, const std::string& key, const std::set<std::string>& names,
                                       const std::vector<KbDocumentInfo>& documents, std::uint64_t listStamp = 0);
    // The values as the last update left them, without a read.
    const ViewValuesByDocument& kept() const { return values; }
    // Reads again the values of the one document, whose revision changed since the last update, for the
    // base, key and names of that update. False, renewing nothing, when those differ, when update would
    // read all anyway or when the read fails: the caller then updates in full.
    bool renewOne(KnowledgeBase* base, const std::string& key, const std::set<std::string>& names,
                  const KbDocumentInfo& document);
    // Reads the values of `names` through `reader`, another connection of a base, on any thread: what
    // takeReadBeside then keeps as if update had read all, once markRead named the documents they were
    // read for. False when the read fails or `names` holds "$created", which update always reads
    // whole.
    bool readBeside(KnowledgeBase& reader, const std::set<std::string>& names);
    // Notes the values as read at the revisions `documents` holds. `documents` must be the list of all
    // documents as the file stood when the values were read, or before: a revision it names that the
    // values were not read at would never be read again.
    void markRead(const std::vector<KbDocumentInfo>& documents);
    // Keeps what `beside` read (readBeside) as read for the base and key, to be renewed by the next
    // update like its own reading.
    void takeReadBeside(ViewConditionValues&& beside, const KnowledgeBase* base, const std::string& key);
    // The documents whose values were read so far, so that a test can tell what a rebuild read.
    std::size_t documentsRead() const { return read; }
    // A number that changes whenever any value kept, or where one lies, may have changed.
    std::uint64_t generation() const { return changes; }

private:
    void readAll(KnowledgeBase& base, const std::vector<KbDocumentInfo>& documents);
    void noteRead(const KbDocumentInfo& document);

    // A document of the list last checked, at its place there: its id and the revision its values were
    // read at, as numbers; `asNumbers` false when either is no UUID.
    struct Placed
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint64_t revisionHigh = 0;
        std::uint64_t revisionLow = 0;
        bool conflict = false;
        bool asNumbers = false;
    };
    static Placed PlacedOf(const KbDocumentInfo& document);
    static Placed PlacedOf(const KbDocumentInfo& document, const UuidTextTable::Key& id,
                           const UuidTextTable::Key& revision);

    bool valid = false;
    const KnowledgeBase* readBase = nullptr;
    std::string readKey;
    std::set<std::string> readNames;
    ViewValuesByDocument values;
    // The stamp of the list the last update checked every document of, 0 when none or when a document
    // was renewed since.
    std::uint64_t checkedStamp = 0;
    // What each document's values were read at (readRevisions by the position readIndex gives): a rebuild
    // looks up every document, so the ids and revisions, UUIDs, are kept as numbers.
    UuidTextTable readIndex;
    std::vector<ReadRevision> readRevisions;
    // Every document of the list the last update checked, in its order: after a change the next list
    // holds nearly all of them at the same places, so walking both side by side finds the unchanged
    // ones in order, without a lookup of each in the tables above.
    std::vector<Placed> checkedOrder;
    std::size_t read = 0;
    std::uint64_t changes = 0;
};
